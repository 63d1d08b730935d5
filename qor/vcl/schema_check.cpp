// The comparison of a live schema with the expected one: every difference is one
// line of text, ending with a line feed. T stands for the live table's file name.

#include "qor/number_text.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/detail/catalog.h"
#include "qor/vcl/table_schema.h"

namespace qor::vcl {

namespace {

// The texts of the check, in the order the check produces them.
constexpr const char* missingTable = "Missing table ";                  // name
constexpr const char* fieldCountDiffers = "Field count differ: ";       // T
constexpr const char* fieldMissing = "Field missing: ";                 // T.field
constexpr const char* badFieldType = "Bad field type: ";                // T.field expected n found m
constexpr const char* badFieldSize = "Bad field size: ";                // T.field expected n found m
constexpr const char* badFieldScale = "Bad field scale: ";              // T.field expected n found m
constexpr const char* indexCountDiffers = "Index count differ: ";       // T
constexpr const char* indexMissing = "Index missing: ";                 // T.index
constexpr const char* indexDefinitionWrong = "Index definition is wrong: "; // T.index
constexpr const char* validationMissing = "Validation missing: ";       // T.field
constexpr const char* validationWrong = "Validation wrong: ";           // T.field
constexpr const char* referenceCountDiffers = "Reference count differ: "; // T expected n found m
constexpr const char* referenceMissing = "Reference missing: ";         // T.reference
constexpr const char* referenceWrongType = "Reference has wrong type: "; // T.reference
constexpr const char* referenceWrongFieldCount = "Reference has wrong field count: "; // T.reference
constexpr const char* referenceWrongTable = "Reference has wrong reference table: "; // T.reference expected X found Y

class Report {
public:
    explicit Report(const STRING& liveFileName) : table(liveFileName) {}

    // text T
    void line(const char* text) { append(STRING(text) + table); }
    // text T "." name
    void line(const char* text, const STRING& name) { append(STRING(text) + table + "." + name); }
    // text T "." name " expected " expected " found " found, or without the name
    void line(const char* text, const STRING* name, const STRING& expected, const STRING& found)
    {
        STRING subject = STRING(text) + table;
        if (name)
            subject += "." + *name;
        append(subject + " expected " + expected + " found " + found);
    }
    template <class Number>
    void numbers(const char* text, const STRING* name, Number expected, Number found)
    {
        line(text, name, formatNumber(expected), formatNumber(found));
    }

    STRING text;

private:
    void append(const STRING& message)
    {
        text += message;
        text += '\n';
    }

    STRING table;
};

bool sameName(const STRING& a, const STRING& b) { return CI_STRING(a) == b; }

STRING fieldName(const TableSchema& table, uint32_t fieldNumber)
{
    const FieldDesc* field = table.fieldAt(fieldNumber);
    return field ? field->name : STRING();
}

// The same unique flag and, key by key, fields of the same names (each side's
// numbers read in its own table). A number that names no field matches nothing.
bool sameDefinition(const TableSchema& liveTable, const IndexDesc& live, const TableSchema& expectedTable,
                    const IndexDesc& expected)
{
    if (live.unique != expected.unique || live.keyCount != expected.keyCount)
        return false;
    for (uint16_t k = 0; k < expected.keyCount; ++k) {
        const FieldDesc* a = liveTable.fieldAt(live.keyFields[k]);
        const FieldDesc* b = expectedTable.fieldAt(expected.keyFields[k]);
        if (!a || !b || !sameName(a->name, b->name))
            return false;
    }
    return true;
}

const IndexDesc* findByDefinition(const TableSchema& live, const TableSchema& expected, const IndexDesc& index)
{
    for (uint32_t i = 0; i < live.indexes.size(); ++i)
        if (sameDefinition(live, live.indexes[i], expected, index))
            return &live.indexes[i];
    return nullptr;
}

// The live index an expected one stands for: the primary one for a primary index,
// else the one of the same name, else, when the table has a field of that name,
// the one the table creation names T_name_IDX. An unnamed index has no name to go
// by (a live unnamed index is no match for it by name).
const IndexDesc* findByName(const TableSchema& live, const STRING& liveFileName, const IndexDesc& index)
{
    if (index.primary)
        return live.getPrimaryIndex();
    if (index.name.isEmpty())
        return nullptr;
    if (const IndexDesc* named = live.findIndex(index.name))
        return named;
    if (live.findField(index.name))
        return live.findIndex(liveFileName + "_" + index.name + "_IDX");
    return nullptr;
}

void checkFields(TableSchema& live, const TableSchema& expected, Report& report)
{
    if (live.fields.size() != expected.fields.size())
        report.line(fieldCountDiffers);
    for (uint32_t i = 0; i < expected.fields.size(); ++i) {
        const FieldDesc& want = expected.fields[i];
        FieldDesc* have = live.findField(want.name);
        if (!have) {
            report.line(fieldMissing, want.name);
            continue;
        }
        if (want.type == fieldTypeInt16 && have->type == fieldTypeInt32)
            have->type = fieldTypeInt16;
        if (want.type == have->type && (want.type == fieldTypeFloat || want.type == fieldTypeBlob)) {
            have->unit1 = want.unit1;
            have->unit2 = want.unit2;
        }
        if (have->type != want.type)
            report.numbers(badFieldType, &want.name, want.type, have->type);
        if (have->unit1 != want.unit1)
            report.numbers(badFieldSize, &want.name, want.unit1, have->unit1);
        if (have->unit2 != want.unit2)
            report.numbers(badFieldScale, &want.name, want.unit2, have->unit2);
    }
}

void checkIndexes(const TableSchema& live, const TableSchema& expected, const STRING& liveFileName, Report& report)
{
    if (live.indexes.size() != expected.indexes.size())
        report.line(indexCountDiffers);
    for (uint32_t i = 0; i < expected.indexes.size(); ++i) {
        const IndexDesc& want = expected.indexes[i];
        const IndexDesc* have = findByName(live, liveFileName, want);
        if (!have && want.name.isEmpty())
            have = findByDefinition(live, expected, want);
        // The index found by name must have the expected definition itself: a second
        // live index of the same definition does not make it wrong.
        if (!have)
            report.line(indexMissing, want.name);
        else if (!sameDefinition(live, *have, expected, want))
            report.line(indexDefinitionWrong, want.name);
    }
}

void checkValidity(const TableSchema& live, const TableSchema& expected, Report& report)
{
    for (uint32_t i = 0; i < expected.validityChecks.size(); ++i) {
        const ValidityDesc& want = expected.validityChecks[i];
        const STRING name = fieldName(expected, want.fieldNumber);
        const ValidityDesc* have = live.findValidity(name);
        if (!have)
            report.line(validationMissing, name);
        else if (have->required != want.required)
            report.line(validationWrong, name);
    }
}

void checkReferences(const TableSchema& live, const TableSchema& expected, Report& report)
{
    if (live.references.size() != expected.references.size())
        report.numbers(referenceCountDiffers, nullptr, expected.references.size(), live.references.size());
    for (uint32_t i = 0; i < expected.references.size(); ++i) {
        const ReferenceDesc& want = expected.references[i];
        const ReferenceDesc* have = live.findReference(want.name);
        if (!have) {
            report.line(referenceMissing, want.name);
            continue;
        }
        if (have->type != want.type)
            report.line(referenceWrongType, want.name);
        if (have->pairCount != want.pairCount)
            report.line(referenceWrongFieldCount, want.name);
        if (!sameName(want.referencedTable, tableBaseName(have->referencedTable)))
            report.line(referenceWrongTable, &want.name, want.referencedTable, have->referencedTable);
    }
}

} // namespace

STRING TableSchema::check(TableSchema& live, const TableSchema& expected)
{
    const STRING liveFileName = live.getFileName();
    Report report(liveFileName);
    checkFields(live, expected, report);
    checkIndexes(live, expected, liveFileName, report);
    checkValidity(live, expected, report);
    checkReferences(live, expected, report);
    return report.text;
}

STRING DatabaseSchema::check(DatabaseSchema& live, const DatabaseSchema& expected)
{
    STRING differences;
    for (uint32_t i = 0; i < expected.tables.size(); ++i) {
        const TableSchema& want = expected.tables[i];
        TableSchema* have = live.findTable(want.name);
        if (!have) {
            differences += STRING(missingTable) + want.name + "\n";
            continue;
        }
        differences += TableSchema::check(*have, want);
    }
    if (live.connection.driverName() == QStringLiteral("QPSQL"))
        differences += detail::securityDifferences(live, expected);
    return differences;
}

} // namespace qor::vcl
