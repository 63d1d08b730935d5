#include "frond/application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <filesystem>
#include <system_error>

#include "frond/dialogs.h"
#include "frond/silent_abort.h"

namespace frond {

void pumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString programFilePath()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? QCoreApplication::applicationFilePath() : QString::fromStdString(program.string());
}

void showException(const std::exception_ptr& failure)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const SilentAbort&) {
        return;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QString::fromLatin1(unknownErrorText);
    }
    messageBox({text, QGuiApplication::applicationDisplayName(), buttonOk, BoxIcon::error});
}

void terminateApplication(int exitStatus)
{
    static int status = 0;
    static bool queued = false;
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

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception());
        return false;
    }
}

} // namespace frond
