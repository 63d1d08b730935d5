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

void StatementCache::close()
{
    statements.clear();
    kept = 0;
    closed = true;
}

} // namespace qor::vcl::detail
