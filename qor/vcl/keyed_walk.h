#pragma once
// Walks over the rows of a table in the order of its integer key, a batch at a time:
// each batch is the rows after the key of the last row read ("ID > :lastID order by
// ID"), read whole into values of the caller's own before any of them is handed on
// (the caller may take the batch as a whole, to read what its rows need in one go).
// So a large table is never held whole, no statement is open while the caller runs
// others between the rows, and rows that the caller changes (other than their key)
// neither come round again nor are passed over.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qor/string.h"
#include "qor/vcl/query.h"

namespace qor::vcl {

// The rows read per batch.
constexpr int keyedWalkBatchRows = 256;

// Where a walk starts: below every 32-bit key.
constexpr int64_t keyedWalkStart = std::numeric_limits<int32_t>::min();

// Hands every batch of rows of the select to onBatch in key order until onBatch
// returns false. sql: the select of the rows after the key values bound to
// keyParameters (one per key column, in order), sorted by the key; " limit " and the
// batch size are appended. The first batch binds keyedWalkStart to each. read turns
// the current row of the query into a Row; keyOf gives a Row's key values in the order
// of keyParameters. A batch is never empty.
// Returns false when onBatch ended the walk. DatabaseError when a select fails; what
// read, keyOf and onBatch throw passes through and ends the walk.
template <class Row, class Read, class KeyOf, class OnBatch>
bool walkBatchesInKeyOrder(const STRING& databaseName, const std::string& sql,
                           const std::vector<const char*>& keyParameters, Read read, KeyOf keyOf, OnBatch onBatch,
                           int batchRows = keyedWalkBatchRows)
{
    const std::string select = sql + " limit " + std::to_string(batchRows);
    std::vector<int64_t> last(keyParameters.size(), keyedWalkStart);
    for (;;) {
        std::vector<Row> batch;
        {
            Query query(databaseName, select.c_str());
            for (std::size_t i = 0; i < keyParameters.size(); ++i)
                query.setLargeInteger(keyParameters[i], last[i]);
            query.open();
            while (query.next())
                batch.push_back(read(query));
        }
        if (batch.empty())
            return true;
        if (!onBatch(batch))
            return false;
        if (batch.size() < static_cast<std::size_t>(batchRows))
            return true;
        last = keyOf(batch.back());
    }
}

// The same, row by row: onRow gets each row of each batch until it returns false.
template <class Row, class Read, class KeyOf, class OnRow>
bool walkInKeyOrder(const STRING& databaseName, const std::string& sql, const std::vector<const char*>& keyParameters,
                    Read read, KeyOf keyOf, OnRow onRow, int batchRows = keyedWalkBatchRows)
{
    return walkBatchesInKeyOrder<Row>(
        databaseName, sql, keyParameters, read, keyOf,
        [&](const std::vector<Row>& batch) {
            for (const Row& row : batch)
                if (!onRow(row))
                    return false;
            return true;
        },
        batchRows);
}

} // namespace qor::vcl
