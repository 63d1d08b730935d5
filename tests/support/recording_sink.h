#pragma once
// A status sink for the tests of the repository's walks: it records every call in
// order ("title text" for setStatus, "push title text", "pop") and answers that a
// stop is requested once a given number of reports (setStatus and pushStatus) was
// made. Installed for its lifetime.

#include <string>
#include <vector>

#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_services.h"
#include "tests/qor/support.h"

namespace qor_test {

class RecordingSink : public StatusSink {
public:
    RecordingSink() = default;
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    bool setStatus(const qor::STRING& title, const qor::STRING& text) override
    {
        ++reports;
        seen.push_back(bytes(title) + " " + bytes(text));
        return isStopRequested();
    }
    bool pushStatus(const qor::STRING& title, const qor::STRING& text) override
    {
        ++reports;
        seen.push_back("push " + bytes(title) + " " + bytes(text));
        return isStopRequested();
    }
    bool popStatus() override
    {
        seen.push_back("pop");
        return isStopRequested();
    }
    bool isStopRequested() override { return stopAt > 0 && reports >= stopAt; }

    std::vector<std::string> seen;
    int stopAt = 0; // 0: never; n: from the n-th report on
    int reports = 0;

private:
    const StatusSinkInstaller installed{this};
};

} // namespace qor_test
