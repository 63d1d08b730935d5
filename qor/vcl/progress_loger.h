#pragma once
// The logger of a copy: the stream that receives its log, the table being copied and
// the counts, and the one operation that shows them (a status window in the
// administration program).

#include <cstdint>
#include <ostream>

#include "qor/string.h"

namespace qor::vcl {

class ProgressLoger {
public:
    explicit ProgressLoger(std::ostream& stream) : stream(stream) {}
    virtual ~ProgressLoger() = default;
    ProgressLoger(const ProgressLoger&) = delete;
    ProgressLoger& operator=(const ProgressLoger&) = delete;

    // Called when a table starts and after every 1000th record of a table.
    virtual void showProgress() = 0;

    std::ostream& stream;
    STRING tableName;
    int64_t tableCount = 0; // records copied of the table
    int64_t totalCount = 0; // records copied in all
};

} // namespace qor::vcl
