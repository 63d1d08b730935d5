#pragma once
// For the database layer's own use: the statements a thread has prepared on its
// SQLite connection, kept for the next Query of the same text, so that a walk that
// runs the same few statements for every file parses each once. A statement is
// taken out while a Query uses it and given back, reset, when that Query ends: two
// Queries of the same text at once get two statements. Cleared before the
// connection closes; what is given back after that is dropped.

#include <QSqlQuery>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qor::vcl::detail {

class StatementCache {
public:
    // A statement of this text prepared earlier and not in use, or none.
    std::unique_ptr<QSqlQuery> take(const std::string& sql);
    // Keeps a prepared statement of this text for the next take, its read ended.
    void give(const std::string& sql, std::unique_ptr<QSqlQuery> statement);
    // Drops every statement kept; later ones given back are dropped too.
    void close();

private:
    // Statements built of changing texts must not pile up.
    static constexpr std::size_t capacity = 256;

    std::unordered_map<std::string, std::vector<std::unique_ptr<QSqlQuery>>> statements;
    std::size_t kept = 0;
    bool closed = false;
};

} // namespace qor::vcl::detail
