#pragma once
// A virtual X display of its own for a test (Xvfb), ended with it, on which programs
// are started as a user starts them, with a window manager (openbox) where the test
// asks for one; a screenshot of the whole screen (ImageMagick's import); and what a
// test reads or does there through Xlib: the close box of a window pressed as a
// window manager would press it, the window manager's stacking order, a window's
// pixels and the clipboard's text.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qor_test {

// The window manager a display runs: none, or openbox (which stacks a transient
// window above its owner and draws the windows' frames and close boxes).
enum class WindowManager { none, openbox };

// A virtual display of its own for the test, ended with it, and its window manager.
class VirtualDisplay {
public:
    explicit VirtualDisplay(WindowManager manager = WindowManager::none)
    {
        // The server takes the first free number itself and writes it to its standard
        // output once clients can connect: tests starting at once never share one.
        // Without -noreset the server starts anew whenever its last client leaves (each
        // xdotool call is one), and a program connecting just then is refused.
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                      QStringLiteral("-noreset")});
        if (!server.waitForStarted(5000))
            return;
        QByteArray number;
        while (!number.contains('\n') && server.waitForReadyRead(60000))
            number += server.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        if (!name.isEmpty() && manager == WindowManager::openbox)
            startOpenbox();
    }
    ~VirtualDisplay()
    {
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            if (!windowManager.waitForFinished(5000)) {
                windowManager.kill();
                windowManager.waitForFinished(5000);
            }
        }
        server.terminate();
        server.waitForFinished(5000);
    }

    QString name;         // empty when no server could be started
    bool managed = false; // whether the window manager asked for runs
    QProcess server;
    QProcess windowManager;

private:
    void startOpenbox()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name);
        windowManager.setProcessEnvironment(environment);
        windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!windowManager.waitForStarted(5000))
            return;
        // It manages the screen once it has published its desktops, which a client
        // reads only from a window manager.
        for (int i = 0; i < 300 && windowManager.state() == QProcess::Running; ++i) {
            QProcess probe;
            probe.setProcessEnvironment(environment);
            probe.start(QStringLiteral("xdotool"), {QStringLiteral("get_num_desktops")});
            if (probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
                managed = true;
                return;
            }
            QThread::msleep(50);
        }
    }
};

// Runs xdotool with the arguments in the environment (its DISPLAY the virtual one);
// its standard output, trimmed. A run that hangs is killed after ten seconds.
inline QString xdotool(const QProcessEnvironment& environment, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The first visible window whose name matches the pattern, waited for up to seconds;
// empty when none came.
inline QString waitForWindow(const QProcessEnvironment& environment, const char* name, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        const QString found = xdotool(environment, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--name"), QString::fromLatin1(name)})
                                  .section(QLatin1Char('\n'), 0, 0);
        if (!found.isEmpty())
            return found;
        QThread::msleep(100);
    }
    return QString();
}

// Whether the condition holds within seconds, asked every 100 ms: a program on the
// display answers through its windows and files, not at once.
inline bool within(int seconds, const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > seconds * 1000)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// The whole screen of the display (the root window) as import shows it, written to the
// file (its suffix names the format); false when import failed.
inline bool screenshot(const QString& displayName, const QString& file)
{
    QProcess import;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    import.setProcessEnvironment(environment);
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    if (!import.waitForFinished(30000)) {
        import.kill();
        import.waitForFinished();
        return false;
    }
    return import.exitStatus() == QProcess::NormalExit && import.exitCode() == 0;
}

// Adds the suppressions file to the environment's LeakSanitizer options: what the
// system's libraries keep when a program runs on a display is not the program's.
inline void suppressDisplayLeaks(QProcessEnvironment& environment, const char* suppressions)
{
    const QString leaks = environment.value(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), (leaks.isEmpty() ? QString() : leaks + QLatin1Char(':')) +
                                                           QStringLiteral("suppressions=") +
                                                           QString::fromLocal8Bit(suppressions));
}

// ---- Through Xlib: in virtual_display.cpp (ledra_virtual_display), so that Xlib's
// macros stay out of the tests ----

// Asks the window to close as its close box does (WM_DELETE_WINDOW); false when the
// display cannot be reached.
bool closeWindow(const QString& displayName, unsigned long window);

// The window manager's client windows, bottom to top (_NET_CLIENT_LIST_STACKING);
// empty without a window manager or a display.
std::vector<unsigned long> stackingOrder(const QString& displayName);

// A window's pixels as the screen shows them (0xRRGGBB, row by row); empty when the
// window cannot be read.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};
WindowPixels windowPixels(const QString& displayName, unsigned long window);

// The text on the clipboard (CLIPBOARD as UTF8_STRING), asked of its owner once there
// is one; none when nobody owns it or no answer came within the time.
std::optional<std::string> clipboardText(const QString& displayName, int timeoutMs = 10000);

} // namespace qor_test
