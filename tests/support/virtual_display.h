#pragma once
// A virtual X display of its own for a test (Xvfb), ended with it, on which programs
// are started as a user starts them; and the close box of a window there, pressed as
// a window manager would press it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace qor_test {

// A virtual display of its own for the test, ended with it.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        for (int number = 100 + ::getpid() % 300; number < 1000 && name.isEmpty(); number += 7) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                                                  QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!server.waitForStarted(5000))
                return;
            // The server is up once a client can talk to it.
            for (int i = 0; i < 100 && server.state() == QProcess::Running; ++i) {
                QProcess probe;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
                probe.setProcessEnvironment(environment);
                probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
                if (probe.waitForFinished(5000) && probe.exitCode() == 0) {
                    name = QStringLiteral(":%1").arg(number);
                    break;
                }
                QThread::msleep(50);
            }
        }
    }
    ~VirtualDisplay()
    {
        server.terminate();
        server.waitForFinished(5000);
    }

    QString name; // empty when no server could be started
    QProcess server;
};

// Adds the suppressions file to the environment's LeakSanitizer options: what the
// system's libraries keep when a program runs on a display is not the program's.
inline void suppressDisplayLeaks(QProcessEnvironment& environment, const char* suppressions)
{
    const QString leaks = environment.value(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), (leaks.isEmpty() ? QString() : leaks + QLatin1Char(':')) +
                                                           QStringLiteral("suppressions=") +
                                                           QString::fromLocal8Bit(suppressions));
}

// Asks the window to close as its close box does (WM_DELETE_WINDOW); false when the
// display cannot be reached. In virtual_display.cpp (ledra_virtual_display), so that
// Xlib's macros stay out of the tests.
bool closeWindow(const QString& displayName, unsigned long window);

} // namespace qor_test
