// The idle source as a program chooses it offscreen on a private session bus (the
// program runs under dbus-run-session) with fake idle monitors: GNOME's wins over the
// freedesktop screen saver, none gives the fixed time, and a monitor that goes after
// the choice gives the fixed time from then on.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <vector>

#include "tests/frond/idle_probe.h"

namespace {

using namespace qor_test;

// A fake monitor on the session bus, until it goes.
class FakeMonitor {
public:
    FakeMonitor(const QStringList& arguments)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(FROND_FAKE_IDLE_SERVICE), arguments);
        while (!process.canReadLine() && process.waitForReadyRead(20000)) {
        }
        ready = process.readLine().trimmed() == "ready";
    }
    ~FakeMonitor() { stop(); }
    void stop()
    {
        process.kill();
        process.waitForFinished(10000);
    }

    bool ready = false;

private:
    QProcess process;
};

const QStringList screenSaver = {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                 "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "u", "4242"};
const QStringList mutter = {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                            "org.gnome.Mutter.IdleMonitor", "GetIdletime", "t", "777"};

QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

TEST(IdleSourceOnTheSessionBus, TheMutterMonitorWinsOverTheScreenSaverAndWithoutEitherTheTimeIsFixed)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session";
    const struct {
        const char* what;
        std::vector<QStringList> monitors;
        const char* kind;
        long reading;
    } cases[] = {
        {"none", {}, "fixed", 60001},
        {"the screen saver", {screenSaver}, "ScreenSaver", 4242},
        {"both", {screenSaver, mutter}, "Mutter", 777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<FakeMonitor>> running;
        for (const QStringList& monitor : c.monitors) {
            running.push_back(std::make_unique<FakeMonitor>(monitor));
            ASSERT_TRUE(running.back()->ready);
        }
        Probe probe(offscreen());
        EXPECT_EQ(probe.kind.toStdString(), c.kind);
        EXPECT_EQ(probe.read(), c.reading);
    }
}

TEST(IdleSourceOnTheSessionBus, ASourceThatFailsLaterAnswersTheFixedTime)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session";
    FakeMonitor monitor(screenSaver);
    ASSERT_TRUE(monitor.ready);
    Probe probe(offscreen());
    ASSERT_EQ(probe.kind.toStdString(), "ScreenSaver");
    EXPECT_EQ(probe.read(), 4242);
    monitor.stop();
    EXPECT_EQ(probe.read(), 60001);
}

} // namespace
