// The security statements of a schema: read from the description's security file,
// read from a live PostgreSQL database's catalog, and held against each other.

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"

namespace qor::vcl {

namespace {

using Kind = SecurityStatement::Kind;

// Each prefix ends in a space because securityDifferences appends the name or table directly to
// it.
constexpr const char* missingFunction = "Missing function ";
constexpr const char* missingView = "Missing view ";
constexpr const char* missingTrigger = "Missing trigger ";
constexpr const char* missingPolicy = "Missing policy ";
constexpr const char* missingRowSecurity = "Missing row security on ";

std::string lowered(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The statement's words up to its first '(' (a function's name stands before it).
std::vector<std::string> leadingWords(const std::string& statement)
{
    // Cutting at the parenthesis keeps an argument list from sticking to the name: "CREATE
    // FUNCTION f(a int)" gives create, function, f. Without a parenthesis, find returns npos and
    // the whole statement is split.
    std::string head = statement.substr(0, statement.find('('));
    std::replace(head.begin(), head.end(), '\n', ' ');
    std::istringstream words(head);
    std::vector<std::string> result;
    for (std::string word; words >> word;)
        result.push_back(lowered(word));
    return result;
}

// The word after the first "on" from the given position, or empty.
std::string tableAfterOn(const std::vector<std::string>& words, std::size_t from)
{
    // The bound i + 1 < size ensures that a word follows the "on" that is found. Callers start at
    // 3, past the verb, the kind and the name, so an object that is itself called "on" is not
    // mistaken for the keyword.
    for (std::size_t i = from; i + 1 < words.size(); ++i)
        if (words[i] == "on")
            return words[i + 1];
    return std::string();
}

// Fills in kind, name and table from the leading words, and leaves the statement as it was passed
// when no pattern fits. Names come out in lower case because leadingWords lowers every word.
void describe(SecurityStatement& statement, const std::string& sql)
{
    const std::vector<std::string> words = leadingWords(sql);
    // The index check makes a statement with too few words compare as false instead of reading
    // past the end of the vector.
    const auto is = [&](std::size_t i, const char* word) { return i < words.size() && words[i] == word; };
    if (is(0, "create") && is(1, "function") && words.size() > 2) {
        statement.kind = Kind::function;
        statement.name = words[2].c_str();
    } else if (is(0, "create") && is(1, "view") && words.size() > 2) {
        statement.kind = Kind::view;
        statement.name = words[2].c_str();
    } else if (is(0, "create") && is(1, "trigger") && words.size() > 2) {
        statement.kind = Kind::trigger;
        statement.name = words[2].c_str();
        // For "create trigger t before insert on orders" the search from word 3 passes before and
        // insert, finds "on" and yields orders.
        statement.table = tableAfterOn(words, 3).c_str();
    } else if (is(0, "create") && is(1, "policy") && words.size() > 2) {
        statement.kind = Kind::policy;
        statement.name = words[2].c_str();
        statement.table = tableAfterOn(words, 3).c_str();
    } else if (is(0, "alter") && is(1, "table") && words.size() > 2 && is(3, "enable") && is(4, "row") &&
               is(5, "level") && is(6, "security")) {
        // Row security has no name of its own, so the table alone identifies it: "ALTER TABLE
        // orders ENABLE ROW LEVEL SECURITY" sets table to orders.
        statement.kind = Kind::rowSecurity;
        statement.table = words[2].c_str();
    }
}

bool sameSecurity(const SecurityStatement& have, const SecurityStatement& want)
{
    // Case is ignored because the expected names were lowered while the live ones come as the
    // catalog stores them. The statement text takes no part, so a function with the same name but
    // another body counts as present.
    return have.kind == want.kind && CI_STRING(have.name) == want.name && CI_STRING(have.table) == want.table;
}

void addLive(DatabaseSchema& schema, Kind kind, const QString& name, const QString& table)
{
    // A live entry carries no sql text. Callers pass a null QString for the part that a kind
    // lacks: the table of a function or view, the name of row security.
    SecurityStatement statement;
    statement.kind = kind;
    statement.name = detail::fromQString(name);
    statement.table = detail::fromQString(table);
    schema.security.push_back(statement);
}

} // namespace

std::vector<SecurityStatement> readSecurityStatements(const std::string& text)
{
    // A line holding just "/" ends a statement. Text after the last such line is not returned, so
    // the final statement needs its terminator too.
    std::vector<SecurityStatement> statements;
    std::istringstream lines(text);
    std::string sql;
    for (std::string line; std::getline(lines, line);) {
        // With CRLF line ends getline leaves the '\r', and "/\r" would not match the terminator
        // below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "/") {
            // Two terminators in a row, or one at the start of the text, produce no statement.
            if (sql.find_first_not_of(" \t\n") != std::string::npos) {
                SecurityStatement statement;
                describe(statement, sql);
                // The text keeps its original case and line breaks; describe lowers only its own
                // copy of the words.
                statement.sql = sql.c_str();
                statements.push_back(statement);
            }
            // An empty sql also marks the start of the next statement, where leading "--" lines
            // are skipped again.
            sql.clear();
        } else if (!(sql.empty() && line.rfind("--", 0) == 0)) {
            // Blank lines ahead of a statement are dropped so that sql stays empty and a "--" line
            // after them still counts as leading. Once the statement has begun, blank lines and
            // comments are kept as part of it.
            if (!sql.empty() || line.find_first_not_of(" \t") != std::string::npos)
                sql += line + "\n";
        }
    }
    return statements;
}

namespace detail {

// The security statements of the connection's PostgreSQL database, current schema.
void readLiveSecurity(DatabaseSchema& schema, const QSqlDatabase& connection)
{
    // Cleared first so that a repeated read replaces the earlier entries instead of adding to
    // them.
    schema.security.clear();
    // Overloads share one proname and give a row each; the duplicates do no harm because the
    // comparison needs just one match.
    QSqlQuery functions = runQuery(connection, QStringLiteral("SELECT p.proname FROM pg_catalog.pg_proc p "
                                                              "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                                                              "WHERE n.nspname = pg_catalog.current_schema()"));
    while (functions.next())
        addLive(schema, Kind::function, functions.value(0).toString(), QString());
    QSqlQuery views = runQuery(connection, QStringLiteral("SELECT viewname FROM pg_catalog.pg_views "
                                                          "WHERE schemaname = pg_catalog.current_schema()"));
    while (views.next())
        addLive(schema, Kind::view, views.value(0).toString(), QString());
    // tgisinternal marks triggers that PostgreSQL makes itself, for instance for foreign keys. The
    // table is read as well because a trigger name is unique only within its table.
    QSqlQuery triggers = runQuery(connection, QStringLiteral("SELECT t.tgname, c.relname FROM pg_catalog.pg_trigger t "
                                                             "JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid "
                                                             "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                                             "WHERE NOT t.tgisinternal "
                                                             "AND n.nspname = pg_catalog.current_schema()"));
    while (triggers.next())
        addLive(schema, Kind::trigger, triggers.value(0).toString(), triggers.value(1).toString());
    // Policy names are likewise unique per table, so the table belongs to the identity.
    QSqlQuery policies = runQuery(connection, QStringLiteral("SELECT policyname, tablename FROM pg_catalog.pg_policies "
                                                             "WHERE schemaname = pg_catalog.current_schema()"));
    while (policies.next())
        addLive(schema, Kind::policy, policies.value(0).toString(), policies.value(1).toString());
    QSqlQuery secured = runQuery(connection, QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c "
                                                            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                                            "WHERE c.relrowsecurity "
                                                            "AND n.nspname = pg_catalog.current_schema()"));
    while (secured.next())
        addLive(schema, Kind::rowSecurity, QString(), secured.value(0).toString());
}

// What the live security statements lack of the expected ones, a line each.
STRING securityDifferences(const DatabaseSchema& live, const DatabaseSchema& expected)
{
    // The comparison runs one way: objects that exist only in the live database are not reported.
    // An empty result means that each expected statement of a recognised kind has a live match.
    STRING differences;
    for (const SecurityStatement& want : expected.security) {
        // A statement of this kind has no catalog entry to be held against, since readLiveSecurity
        // never adds one.
        if (want.kind == Kind::other)
            continue;
        const bool found = std::any_of(live.security.begin(), live.security.end(),
                                       [&](const SecurityStatement& have) { return sameSecurity(have, want); });
        if (found)
            continue;
        switch (want.kind) {
        case Kind::function:
            differences += STRING(missingFunction) + want.name + "\n";
            break;
        case Kind::view:
            differences += STRING(missingView) + want.name + "\n";
            break;
        case Kind::trigger:
            differences += STRING(missingTrigger) + want.name + " on " + want.table + "\n";
            break;
        case Kind::policy:
            differences += STRING(missingPolicy) + want.name + " on " + want.table + "\n";
            break;
        case Kind::rowSecurity:
            differences += STRING(missingRowSecurity) + want.table + "\n";
            break;
        // Not reached, because the loop has already skipped this kind; it keeps the switch
        // complete over the kinds handled here.
        case Kind::other:
            break;
        }
    }
    return differences;
}

} // namespace detail

} // namespace qor::vcl
