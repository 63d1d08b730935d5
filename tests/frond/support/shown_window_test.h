#pragma once
// The fixture of the control and tool-tip tests: the application's strings in its
// .gui file (string 5 is "Five's tip") and a recording window, shown offscreen at the
// place the test names, whose children the tests make.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QRect>
#include <QTest>

#include <string>

#include "frond/application_object.h"
#include "tests/frond/support/recording_window.h"
#include "tests/qor/support.h"

namespace frond_test {

// Posted events and deferred deletes run, a few rounds deep.
inline void runEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class ShownWindowTest : public ::testing::Test {
protected:
    ShownWindowTest(const char* windowName, QRect place) : window(windowName, log), place(place) {}

    void SetUp() override
    {
        qor_test::writeBytes(tmp / "tool.gui", "<gui><strings><string id=\"5\" caption=\"Five's tip\"/>"
                                               "</strings></gui>");
        application.setProgramFile((tmp / "tool").c_str());
        window.setStyle(frond::WS_OVERLAPPEDWINDOW | frond::WS_VISIBLE);
        window.setBounds(place.x(), place.y(), place.width(), place.height());
        ASSERT_EQ(window.create(), frond::psPROCESSED);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
        runEvents();
    }

    qor_test::TempFolder tmp;
    frond::Application application{0};
    Log log;
    RecordingWindow window;

private:
    QRect place;
};

} // namespace frond_test
