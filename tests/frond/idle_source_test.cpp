// The idle source as a program chooses it on a virtual display of its own, where the
// X screen-saver extension answers and xdotool's mouse move counts as input.

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QThread>

#include "tests/frond/idle_probe.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace qor_test;

TEST(IdleSourceOnX11, TheScreenSaverExtensionCountsTheMouseMove)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Probe probe(environment);
    ASSERT_EQ(probe.kind.toStdString(), "X11");
    xdotool(environment, {QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")});
    EXPECT_LT(probe.read(), 1000);
    QThread::msleep(2000);
    EXPECT_GE(probe.read(), 1500);
}

} // namespace
