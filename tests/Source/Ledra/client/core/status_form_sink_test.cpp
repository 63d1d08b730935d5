// The progress window as the repository's status sink: the repository's calls reach
// the window while it is installed. Any warning of Qt fails a test.

#include <gtest/gtest.h>

#include <QLabel>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "tests/support/qt_warnings.h"

namespace {

using qor_test::QtWarnings;

// Sends the repository's status calls through statusSink() and reads their effect from the labels
// of a TStatusForm. The sink lives in an inner block, and its end brings back the sink from
// before, so a later call must leave the labels as they were. The warnings object is made ahead of
// the window and checked last, which covers the whole run.
TEST(StatusFormSink, TheRepositorysStatusCallsReachTheWindowWhileItIsInstalled)
{
    const QtWarnings warnings;
    TStatusForm form;
    {
        const std::unique_ptr<StatusFormSink> sink = installStatusFormSink(form);
        EXPECT_EQ(&statusSink(), sink.get());
        // The rows share one window and depend on their order: popStatus shows "Checking row 1"
        // again only because setStatus wrote it and pushStatus then covered it.
        const struct {
            const char* name;
            std::function<bool()> call;
            const char* label;
        } cases[] = {
            {"setStatus", [] { return statusSink().setStatus("Checking", "row 1"); }, "Checking row 1"},
            {"pushStatus", [] { return statusSink().pushStatus("Refreshing", "/srv"); }, "Refreshing /srv"},
            {"popStatus", [] { return statusSink().popStatus(); }, "Checking row 1"},
            {"setIdleText", [] { return statusSink().setIdleText("Wait for system idle"); }, "Checking row 1"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(c.call()) << "a stop without a job";
            EXPECT_EQ(form.StatusLabel->text().toStdString(), c.label);
        }
        EXPECT_EQ(form.IdleLabel->text().toStdString(), "Wait for system idle");
    }
    EXPECT_EQ(installStatusSink(nullptr), nullptr) << "the sink before it is back";
    statusSink().setStatus("After", "it went");
    EXPECT_EQ(form.StatusLabel->text().toStdString(), "Checking row 1");
    EXPECT_EQ(warnings.all(), std::vector<std::string>());
}

} // namespace
