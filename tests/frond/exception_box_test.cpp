// The guard of the event handlers: what the exception box shows for each failure that
// leaves a handler, and that nothing goes further.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "frond/silent_abort.h"

namespace {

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
    const QString title = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ledra Manager"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        const frond::MessageBoxHandler previous = frond::setMessageBoxHandler([&](const frond::MessageBoxRequest& box) {
            EXPECT_EQ(box.caption.toStdString(), "Ledra Manager");
            EXPECT_EQ(box.icon, frond::BoxIcon::error);
            EXPECT_EQ(box.buttons, frond::buttonOk);
            shown.push_back(box.text.toStdString());
            return frond::mrOk;
        });
        EXPECT_NO_THROW(frond::runGuarded(c.handler));
        frond::setMessageBoxHandler(previous);
        EXPECT_EQ(shown, c.shown);
    }
    QGuiApplication::setApplicationDisplayName(title);
}

} // namespace
