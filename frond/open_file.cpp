#include "frond/open_file.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <exception>
#include <string>

#include "frond/dialogs.h"
#include "qor/file.h"

using qor::STRING;

namespace {

constexpr const char* openProgram = "xdg-open";
constexpr const char* cannotOpenText = "Cannot open ";

QString cannotOpen(const STRING& path)
{
    return QString::fromStdString((STRING(cannotOpenText) + path + ": ").utf8Bytes());
}

// The error's text as the system's names come back.
OpenFileError openFailure(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return OpenFileError(qor::nameFromSystem(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Starts the opener on this thread (the application's, whose event loop sees it
// end) and returns at once: the desktop's application may run for long. A
// start that fails is raised; an end with a non-zero status, or by a signal, is shown
// in an error box.
void startOpener(const STRING& path)
{
    const std::string name = qor::systemName(path);
    // No parent: the application's end would kill a running opener with it; one still
    // running then is left to itself, as a detached start leaves it.
    auto* opener = new QProcess;
    opener->setProgram(QString::fromLatin1(openProgram));
    opener->setArguments({QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(opener, &QProcess::finished, opener, [opener, path](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status == QProcess::NormalExit && code == 0)
            return;
        const QString reason = status == QProcess::NormalExit
                                   ? QStringLiteral("%1 ended with status %2").arg(opener->program()).arg(code)
                                   : opener->errorString();
        frond::messageBox({cannotOpen(path) + reason, QCoreApplication::applicationName(), frond::buttonOk,
                           frond::BoxIcon::error});
    });
    opener->start();
    if (!opener->waitForStarted()) {
        const QString reason = opener->errorString();
        delete opener;
        throw openFailure(cannotOpen(path) + reason);
    }
}

} // namespace

namespace frond::services {

qor::Service<OpenFileHook>& openFile()
{
    static qor::Service<OpenFileHook> service;
    return service;
}

} // namespace frond::services

OpenFileHook installOpenFileHook(OpenFileHook hook)
{
    return frond::services::openFile().install(std::move(hook));
}

void openWithDefaultApplication(const qor::STRING& path)
{
    const OpenFileHook hook = frond::services::openFile().get();
    if (hook) {
        hook(path);
        return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        // No event loop could see its end: started and left to itself.
        const std::string name = qor::systemName(path);
        QProcess opener;
        opener.setProgram(QString::fromLatin1(openProgram));
        opener.setArguments({QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
        if (!opener.startDetached())
            throw openFailure(cannotOpen(path) + opener.errorString());
        return;
    }
    if (QThread::currentThread() == application->thread()) {
        startOpener(path);
        return;
    }
    // A job's thread: the application's thread starts it while the job waits.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        application,
        [&] {
            try {
                startOpener(path);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}
