// The SQL generation: the create script (also run), the drop script and the synonym
// script of a schema, each in the order of the references between its tables.

#include <QSqlError>
#include <QSqlQuery>

#include <utility>

#include "qor/file.h"
#include "qor/number_text.h"
#include "qor/temp_dir.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/schema_transaction.h"
#include "qor/vcl/detail/table_walk.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/sql_dialect.h"

namespace qor::vcl {

namespace {

constexpr int longestIdentifier = 63; // PostgreSQL keeps no more of a name

constexpr const char* scriptEnd = "\n/\n";
constexpr const char* createScriptSuffix = ".sql";
constexpr const char* dropScriptSuffix = "_drop.sql";
constexpr const char* synonymScriptSuffix = "_synonym.sql";

bool isIdentifier(const STRING& name)
{
    const int length = name.getLength();
    if (length == 0 || length > longestIdentifier)
        return false;
    for (int i = 0; i < length; ++i) {
        const char c = name.charAt(i);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// The name as it goes into SQL; BadIdentifierError when it cannot.
STRING sqlName(const STRING& name)
{
    if (!isIdentifier(name))
        throw BadIdentifierError(name);
    return name;
}

// The table's field at a number; BadSchemaError naming the table that uses it when
// there is none.
const FieldDesc& fieldOf(const TableSchema& table, uint16_t number, const TableSchema& user)
{
    const FieldDesc* field = table.fieldAt(number);
    if (!field)
        throw BadSchemaError(user.name);
    return *field;
}

// The named fields separated by commas.
STRING fieldList(const TableSchema& table, const std::array<uint16_t, maxKeyFields>& numbers, uint16_t count,
                 const TableSchema& user)
{
    STRING list;
    for (uint16_t k = 0; k < count; ++k) {
        if (k > 0)
            list += ',';
        list += sqlName(fieldOf(table, numbers[k], user).name);
    }
    return list;
}

// The table a reference names; BadSchemaError naming the referencing table when the
// schema does not describe it.
const TableSchema& referencedTable(const DatabaseSchema& schema, const STRING& baseName, const TableSchema& user)
{
    const TableSchema* table = schema.findTable(baseName);
    if (!table)
        throw BadSchemaError(user.name);
    return *table;
}

// What every script relies on, checked before anything is written or run: the walks
// then meet no reference to a table the schema does not describe.
void checkDescription(const DatabaseSchema& schema)
{
    schema.validate();
    for (uint32_t t = 0; t < schema.tables.size(); ++t) {
        const TableSchema& table = schema.tables[t];
        for (uint32_t r = 0; r < table.references.size(); ++r)
            referencedTable(schema, tableBaseName(table.references[r].referencedTable), table);
    }
}

void append(ArrayOfStrings& statements, const STRING& statement) { statements.elementAt(statements.size()) = statement; }

STRING scriptText(const ArrayOfStrings& statements)
{
    STRING text;
    for (uint32_t i = 0; i < statements.size(); ++i) {
        text += statements[i];
        text += scriptEnd;
    }
    return text;
}

// The scripts are for a person to read: one that cannot be written is left out without
// a message, and whatever else was asked goes on. The script's path, empty when none
// was written.
STRING writeScript(const DBconnector& connector, const char* suffix, const ArrayOfStrings& statements)
{
    try {
        return writePrivateTempFile(connector.aliasName + suffix, scriptText(statements));
    } catch (const LibraryException&) {
        return STRING();
    }
}

// Removes the script that was run when its run ends, whichever way it ends.
class ScriptRun {
public:
    explicit ScriptRun(STRING path) : path(std::move(path)) {}
    ~ScriptRun()
    {
        if (!path.isEmpty())
            removeFile(path);
    }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

private:
    STRING path;
};

// The database's own words for a failure, without the line ends that some add.
STRING databaseMessage(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return detail::fromQString(text);
}

} // namespace

// ---- One table ----------------------------------------------------------------------

void TableSchema::createDDL(uint8_t dialect, const DatabaseSchema& schema, ArrayOfStrings& statements,
                            ArrayOfStrings* deferred) const
{
    const STRING tableName = sqlName(getFileName());
    const IndexDesc* primary = getPrimaryIndex();

    STRING create = "CREATE TABLE " + tableName + " (";
    for (uint32_t i = 0; i < fields.size(); ++i) {
        const uint16_t number = static_cast<uint16_t>(i + 1);
        if (i > 0)
            create += ',';
        create += sqlName(fields[i].name) + " " + columnType(fields[i], dialect);
        for (uint32_t v = 0; v < validityChecks.size(); ++v)
            if (validityChecks[v].required && validityChecks[v].fieldNumber == number)
                create += " NOT NULL";
        if (primary && primary->keyCount == 1 && primary->keyFields[0] == number)
            create += " PRIMARY KEY";
    }
    if (primary && primary->keyCount > 1) {
        const STRING keyName = primary->name.isEmpty() ? tableName + "pk" : primary->name;
        create += ", CONSTRAINT " + sqlName(keyName) + " PRIMARY KEY (" +
                  fieldList(*this, primary->keyFields, primary->keyCount, *this) + ")";
    }
    for (uint32_t r = 0; r < references.size(); ++r) {
        const ReferenceDesc& reference = references[r];
        if (reference.type != referenceDependent)
            continue;
        const STRING otherName = sqlName(tableBaseName(reference.referencedTable));
        const TableSchema& other = referencedTable(schema, otherName, *this);
        const STRING constraint = "CONSTRAINT " + sqlName(reference.name) + " FOREIGN KEY (" +
                                  fieldList(*this, reference.thisFields, reference.pairCount, *this) + ") REFERENCES " +
                                  otherName + "(" + fieldList(other, reference.otherFields, reference.pairCount, *this) + ")";
        // PostgreSQL needs the referenced table to exist; SQLite checks foreign keys
        // only when rows arrive.
        const bool notCreatedYet = &other != this && other.inProgress && !other.done;
        if (deferred && dialect == sqlDialectPostgres && notCreatedYet)
            append(*deferred, "ALTER TABLE " + tableName + " ADD " + constraint);
        else
            create += ", " + constraint;
    }
    create += ")";
    append(statements, create);

    for (uint32_t x = 0; x < indexes.size(); ++x) {
        const IndexDesc& index = indexes[x];
        if (index.primary)
            continue;
        const STRING indexName = findField(index.name) ? tableName + "_" + index.name + "_IDX" : index.name;
        append(statements, STRING("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " + sqlName(indexName) + " ON " +
                               tableName + " (" + fieldList(*this, index.keyFields, index.keyCount, *this) + ")");
    }
}

// ---- The create script ----------------------------------------------------------------

void DatabaseSchema::clearMarks()
{
    for (uint32_t t = 0; t < tables.size(); ++t) {
        tables.elementAt(t).inProgress = false;
        tables.elementAt(t).done = false;
    }
}

void DatabaseSchema::createDDLTree(TableSchema& table, uint8_t dialect, ArrayOfStrings& statements, ArrayOfStrings* deferred)
{
    table.inProgress = true;
    detail::forEachUnmarkedReferenced(*this, table, referenceDependent,
                                      [&](TableSchema& other) { createDDLTree(other, dialect, statements, deferred); });
    table.createDDL(dialect, *this, statements, deferred);
    table.done = true;
}

ArrayOfStrings DatabaseSchema::createScript(uint8_t dialect)
{
    checkDescription(*this);
    ArrayOfStrings statements;
    ArrayOfStrings deferred;
    detail::forEachUnmarkedTable(*this, [&](TableSchema& table) { createDDLTree(table, dialect, statements, &deferred); });
    for (uint32_t i = 0; i < deferred.size(); ++i)
        append(statements, deferred[i]);
    if (dialect == sqlDialectPostgres)
        for (const SecurityStatement& statement : security)
            append(statements, statement.sql);
    if (dbVersion > 0)
        append(statements, "INSERT INTO CONFIG ( ENTRY_NAME, INT_VALUE ) VALUES ('dbVersion', " + formatNumber(dbVersion) + ")");
    return statements;
}

void DatabaseSchema::createSchema(const DBconnector& connector, uint8_t dialect)
{
    const ArrayOfStrings statements = createScript(dialect);
    const ScriptRun run(writeScript(connector, createScriptSuffix, statements));

    dropConnection();
    connection = connector.connect(false);
    ownsConnection = true;

    SchemaTransaction transaction(*this);
    QSqlQuery query(connection);
    for (uint32_t i = 0; i < statements.size(); ++i) {
        if (!query.exec(detail::toQString(statements[i]))) {
            const STRING message = databaseMessage(query.lastError());
            query.clear();
            throw CreateFailedError(message, statements[i]);
        }
    }
    query.clear();
    transaction.commit();
}

// ---- The drop and synonym scripts -------------------------------------------------------

void DatabaseSchema::dropDDLTree(TableSchema& table, ArrayOfStrings& statements)
{
    table.inProgress = true;
    detail::forEachUnmarkedReferenced(*this, table, referenceMaster, [&](TableSchema& other) { dropDDLTree(other, statements); });
    append(statements, "DROP TABLE " + sqlName(table.getFileName()));
    table.done = true;
}

ArrayOfStrings DatabaseSchema::dropScript()
{
    checkDescription(*this);
    ArrayOfStrings statements;
    detail::forEachUnmarkedTable(*this, [&](TableSchema& table) { dropDDLTree(table, statements); });
    return statements;
}

void DatabaseSchema::dropSchema(const DBconnector& connector, uint8_t)
{
    writeScript(connector, dropScriptSuffix, dropScript());
}

ArrayOfStrings DatabaseSchema::synonymScript(const STRING& userName)
{
    checkDescription(*this);
    const STRING user = sqlName(userName);
    ArrayOfStrings statements;
    for (uint32_t t = 0; t < tables.size(); ++t) {
        const STRING table = sqlName(tables[t].getFileName());
        const STRING owned = user + "." + table;
        append(statements, "CREATE OR REPLACE PUBLIC SYNONYM " + table + " FOR " + owned);
        for (const char* right : {"SELECT", "INSERT", "UPDATE", "DELETE"})
            append(statements, STRING("GRANT ") + right + " ON " + owned + " TO PUBLIC");
    }
    return statements;
}

void DatabaseSchema::createSynonyms(const DBconnector& connector, uint8_t)
{
    writeScript(connector, synonymScriptSuffix, synonymScript(connector.loginUserName()));
}

} // namespace qor::vcl
