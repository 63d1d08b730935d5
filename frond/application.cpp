/*
 * Helps windows and handlers work with Qt's message loop: events are pumped on demand, exceptions
 * stop at notify, and the exit is posted as an event so that it runs after the current handler.
 */
#include "frond/application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include <filesystem>
#include <system_error>

#include "frond/exception_box.h"

namespace frond {

void pumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void centreOnActiveWindow(QWidget& window)
{
    const QWidget* active = QApplication::activeWindow();
    if (!active || active == window.window())
        return;
    // A 200 by 100 window has its centre at (99, 49), so over an active frame centred at (500,
    // 400) it moves to (401, 351).
    window.move(active->frameGeometry().center() - window.rect().center());
    keepOnScreen(window);
}

QString programFilePath()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? QCoreApplication::applicationFilePath() : QString::fromStdString(program.string());
}

void terminateApplication(int exitStatus)
{
    static int status = 0;
    static bool queued = false;
    // Stored ahead of the check because the queued lambda reads it when it runs: calls with 1 and
    // then 2 post one event and exit with 2.
    status = exitStatus;
    if (queued || !QCoreApplication::instance())
        return;
    queued = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            queued = false;
            QCoreApplication::exit(status);
        },
        Qt::QueuedConnection);
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt's event loop is not built for exceptions passing through it, so they end here and the
    // event counts as unhandled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showFailure(std::current_exception());
        return false;
    }
}

} // namespace frond
