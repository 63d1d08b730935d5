// The guard of the event handlers and of the program's entry: what the exception box
// shows for each failure that leaves one, and that nothing goes further.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "frond/silent_abort.h"
#include "frond/startup_window.h"

namespace {

// Runs throwing functions through the two guards, runGuarded for event handlers and runEntry for
// the program's entry, while an installed message-box handler records the boxes instead of showing
// them. The tables pair each failure with the texts expected. A silent abort gives no box even
// though it carries a message, but at the entry it still counts as a failure.
TEST(ExceptionBox, AFailureLeavingAHandlerIsShownAndGoesNoFurther)
{
    const struct {
        const char* name;
        std::function<void()> handler;
        std::vector<std::string> shown;
    } cases[] = {
        {"no failure", [] {}, {}},
        {"a std::exception", [] { throw std::runtime_error("Disk full"); }, {"Disk full"}},
        {"a logic error", [] { throw std::out_of_range("Array Index Range Error"); }, {"Array Index Range Error"}},
        {"anything else", [] { throw 42; }, {"Unkown Error"}},
        {"the silent abort", [] { throw frond::SilentAbort("Canceled"); }, {}},
    };
    // The display name is shared by the whole process and serves as the box's caption, so it is
    // saved here and put back at the end for other tests.
    const QString title = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ledra Manager"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        {
            // Lives in its own block so that it is uninstalled before shown is checked. It holds
            // shown by reference and must not outlast it.
            const frond::MessageBoxHandlerInstaller boxes([&](const frond::MessageBoxRequest& box) {
                EXPECT_EQ(box.caption.toStdString(), "Ledra Manager");
                EXPECT_EQ(box.icon, frond::BoxIcon::error);
                EXPECT_EQ(box.buttons, frond::buttonOk);
                shown.push_back(box.text.toStdString());
                // Stands in for the user's press of the single OK button, so nothing waits for
                // input.
                return frond::mrOk;
            });
            EXPECT_NO_THROW(frond::runGuarded(c.handler));
        }
        EXPECT_EQ(shown, c.shown);
    }
    QGuiApplication::setApplicationDisplayName(title);
}

// The program's entry: its status, or on a failure the box, the start-up window closed
// and the failure status.
TEST(ExceptionBox, AFailureLeavingTheEntryIsShownAndGivesTheFailureStatus)
{
    const struct {
        const char* name;
        // The throwing lambdas spell out -> int: a body that only throws would deduce void, which
        // std::function<int()> does not accept.
        std::function<int()> entry;
        int status;
        std::vector<std::string> shown;
        // Success leaves the window open, since closing it is then not the guard's work.
        bool windowOpen;
    } cases[] = {
        {"no failure", [] { return 0; }, 0, {}, true},
        {"another status", [] { return 3; }, 3, {}, true},
        {"a std::exception", []() -> int { throw std::runtime_error("Disk full"); }, 1, {"Disk full"}, false},
        {"anything else", []() -> int { throw 42; }, 1, {"Unkown Error"}, false},
        {"the silent abort", []() -> int { throw frond::SilentAbort("Canceled"); }, 1, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frond::showStartupWindow(nullptr, "TEST_BITMAP");
        // Without this, a window that never opened would pass for one closed by the failure.
        ASSERT_NE(frond::startupWindow(), nullptr);
        std::vector<std::string> shown;
        {
            const frond::MessageBoxHandlerInstaller boxes([&](const frond::MessageBoxRequest& box) {
                EXPECT_EQ(box.icon, frond::BoxIcon::error);
                shown.push_back(box.text.toStdString());
                return frond::mrOk;
            });
            // The 1 is the status for failures; an entry that returns normally keeps its own, so 3
            // stays 3.
            EXPECT_EQ(frond::runEntry(c.entry, 1), c.status);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(frond::startupWindow() != nullptr, c.windowOpen);
        // Closes the window that successful cases leave open, so the next case starts from none.
        frond::closeStartupWindow();
    }
}

} // namespace
