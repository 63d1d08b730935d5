#include "qor/vcl/detail/statement_cache.h"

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
    if (!closed && texts.size() < capacity)
        texts.emplace(sql, text);
}

void StatementCache::close()
{
    statements.clear();
    texts.clear();
    kept = 0;
    closed = true;
}

} // namespace qor::vcl::detail
