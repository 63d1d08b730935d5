#pragma once
// Tests that start a program on a virtual display managed by openbox and drive it with
// xdotool: the display, the tools' check, and the environment the program runs in (the
// display's, Qt's own platform, the leak suppressions of the system's libraries).

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "tests/support/virtual_display.h"

namespace qor_test {

class ManagedDisplayTest : public ::testing::Test {
protected:
    explicit ManagedDisplayTest(const char* leakSuppressions)
        : display(WindowManager::openbox), leakSuppressions(leakSuppressions)
    {
    }

    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "openbox", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "Xvfb, xdotool, openbox and import are needed (tools/test.sh installs them)";
        ASSERT_FALSE(display.name.isEmpty()) << "no virtual display could be started";
        ASSERT_TRUE(display.managed) << "openbox does not manage the display";
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), display.name);
        suppressDisplayLeaks(environment, leakSuppressions);
        return environment;
    }

    QString xdotool(const QStringList& arguments) const { return qor_test::xdotool(environment(), arguments); }

    VirtualDisplay display;

private:
    const char* leakSuppressions;
};

} // namespace qor_test
