/*
 * Keeps idle prepared statements in lists under their SQL text, for Qt queries and raw SQLite
 * handles alike, and the parsed forms of texts beside them. Taking removes a statement from its
 * list and hands over its ownership; giving back resets it first. Both kinds of statement share
 * one count against the capacity, while the texts are limited by their own number.
 */
#include "qor/vcl/detail/statement_cache.h"

#include <sqlite3.h>

#include <utility>

namespace qor::vcl::detail {

std::unique_ptr<QSqlQuery> StatementCache::take(const std::string& sql)
{
    const auto found = statements.find(sql);
    if (found == statements.end() || found->second.empty())
        return nullptr;
    std::unique_ptr<QSqlQuery> statement = std::move(found->second.back());
    found->second.pop_back();
    --kept;
    return statement;
}

void StatementCache::give(const std::string& sql, std::unique_ptr<QSqlQuery> statement)
{
    // A statement not kept is destroyed on return, as the parameter owns it.
    if (closed || kept >= capacity)
        return;
    // Reset: a statement left stepping would hold the connection's read open.
    statement->finish();
    statements[sql].push_back(std::move(statement));
    ++kept;
}

const StatementText* StatementCache::textOf(const std::string& sql) const
{
    const auto found = texts.find(sql);
    return found == texts.end() ? nullptr : &found->second;
}

void StatementCache::rememberText(const std::string& sql, const StatementText& text)
{
    // A text already remembered keeps its first form, since emplace does not overwrite.
    if (!closed && texts.size() < capacity)
        texts.emplace(sql, text);
}

sqlite3_stmt* StatementCache::takeForward(const std::string& sql)
{
    const auto found = forwardStatements.find(sql);
    if (found == forwardStatements.end() || found->second.empty())
        return nullptr;
    sqlite3_stmt* statement = found->second.back();
    found->second.pop_back();
    --kept;
    return statement;
}

// Takes over the statement in either case: the caller must not use or finalize it afterwards.
void StatementCache::giveForward(const std::string& sql, sqlite3_stmt* statement)
{
    if (closed || kept >= capacity) {
        sqlite3_finalize(statement);
        return;
    }
    // Reset, and without the last reader's values: the next one binds its own.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    forwardStatements[sql].push_back(statement);
    ++kept;
}

StatementCache::~StatementCache() { close(); }

void StatementCache::close()
{
    // These are raw handles that clearing the map would not finalize.
    for (auto& entry : forwardStatements)
        for (sqlite3_stmt* statement : entry.second)
            sqlite3_finalize(statement);
    forwardStatements.clear();
    statements.clear();
    texts.clear();
    kept = 0;
    closed = true;
}

} // namespace qor::vcl::detail
