#pragma once
// For the database layer's own use: the statements a thread has prepared on its
// SQLite connection, kept for the next Query of the same text, so that a walk that
// runs the same few statements for every file parses each once. A statement is
// taken out while a Query uses it and given back, reset, when that Query ends: two
// Queries of the same text at once get two statements. Cleared before the
// connection closes; what is given back after that is dropped. Beside the statements
// it keeps each text's form that a Query needs before it runs (the text as Qt's and
// its parameters), so that a text is parsed for its parameters once too; and the
// forward reader's statements (forward_rows.h), which step on SQLite's own handle.

#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;

namespace qor::vcl::detail {

// A statement's text as Qt takes it and its parameters, each once, in their order,
// with the placeholders that bind them (':' and the name).
struct StatementText {
    QString sql;
    QStringList parameters;
    QStringList placeholders;
};

class StatementCache {
public:
    // The text's form remembered earlier, or none.
    const StatementText* textOf(const std::string& sql) const;
    // Remembers the text's form (while there is room).
    void rememberText(const std::string& sql, const StatementText& text);

    // A statement of this text prepared earlier and not in use, or none.
    std::unique_ptr<QSqlQuery> take(const std::string& sql);
    // Keeps a prepared statement of this text for the next take, its read ended.
    void give(const std::string& sql, std::unique_ptr<QSqlQuery> statement);
    // The forward reader's statements, taken and given back the same way; one that
    // is not kept is finalized.
    sqlite3_stmt* takeForward(const std::string& sql);
    void giveForward(const std::string& sql, sqlite3_stmt* statement);

    // Drops every statement kept; later ones given back are dropped too.
    void close();

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache();

private:
    // Statements built of changing texts must not pile up.
    static constexpr std::size_t capacity = 256;

    std::unordered_map<std::string, std::vector<std::unique_ptr<QSqlQuery>>> statements;
    std::unordered_map<std::string, StatementText> texts;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> forwardStatements;
    std::size_t kept = 0;
    bool closed = false;
};

} // namespace qor::vcl::detail
