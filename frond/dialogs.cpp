#include "frond/dialogs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>
#include <utility>

namespace frond {

namespace {

// Every hook of the dialogs is stored alike: one function, empty until installed.
template <class Function>
Function& installed()
{
    static Function function;
    return function;
}

// Runs a dialog on the GUI thread: here when this is it (or no application runs),
// else handed over while the caller waits for the modal result.
int onGuiThread(const std::function<int()>& dialog)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return dialog();
    int result = mrCancel;
    QMetaObject::invokeMethod(
        application, [&] { result = dialog(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

bool selectDirectory(QWidget* parent, const QString& startFolder, QString& chosen)
{
    const DirectoryChooser& chooser = installed<DirectoryChooser>();
    return chooser && chooser(parent, startFolder, chosen);
}

DirectoryChooser setDirectoryChooser(DirectoryChooser chooser)
{
    return std::exchange(installed<DirectoryChooser>(), std::move(chooser));
}

int messageBox(const MessageBoxRequest& request)
{
    return onGuiThread([&] {
        const MessageBoxHandler& handler = installed<MessageBoxHandler>();
        return handler ? handler(request) : mrCancel;
    });
}

bool askYesNo(const QString& text, const QString& caption, BoxIcon icon)
{
    return messageBox({text, caption, buttonYes | buttonNo, icon}) == mrYes;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(installed<MessageBoxHandler>(), std::move(handler));
}

int loginDialog(const QString& caption, Credentials& typed)
{
    return onGuiThread([&] {
        const LoginDialog& dialog = installed<LoginDialog>();
        return dialog ? dialog(caption, typed) : mrCancel;
    });
}

int passwordDialog(QString& password)
{
    return onGuiThread([&] {
        const PasswordDialog& dialog = installed<PasswordDialog>();
        return dialog ? dialog(password) : mrCancel;
    });
}

LoginDialog setLoginDialog(LoginDialog dialog) { return std::exchange(installed<LoginDialog>(), std::move(dialog)); }

PasswordDialog setPasswordDialog(PasswordDialog dialog)
{
    return std::exchange(installed<PasswordDialog>(), std::move(dialog));
}

} // namespace frond
