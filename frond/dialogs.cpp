/*
 * Passes requests for dialogs to replaceable hooks, each held in a service of its own that lives
 * as long as the program. A request takes its hook out of the service, calls it if it is set, and
 * otherwise answers as a cancelled dialog would. Message boxes, the login and password dialogs and
 * runOnGuiThread pass through onGuiThread, which blocks a worker until the GUI thread has
 * answered. The directory and file choosers do not: they run on whichever thread calls them.
 */
#include "frond/dialogs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <functional>
#include <utility>

namespace frond {

namespace {

// Runs a dialog on the GUI thread: here when this is it (or no application runs),
// else handed over while the caller waits for the modal result.
int onGuiThread(const std::function<int()>& dialog)
{
    QCoreApplication* application = QCoreApplication::instance();
    // The thread test must come first: a blocking queued call to the caller's own thread would
    // wait for itself for ever.
    if (!application || QThread::currentThread() == application->thread())
        return dialog();
    // Stays mrCancel if the call cannot be delivered.
    int result = mrCancel;
    // Capturing by reference is sound because the caller's frame stays blocked here until the
    // lambda has run.
    QMetaObject::invokeMethod(
        application, [&] { result = dialog(); }, Qt::BlockingQueuedConnection);
    return result;
}


} // namespace

namespace services {

qor::Service<DirectoryChooser>& directoryChooser()
{
    // Built at the first call, so that a static object of another source file may use the service
    // while it is being initialised.
    static qor::Service<DirectoryChooser> service;
    return service;
}

qor::Service<OpenFileChooser>& openFileChooser()
{
    static qor::Service<OpenFileChooser> service;
    return service;
}

qor::Service<SaveFileChooser>& saveFileChooser()
{
    static qor::Service<SaveFileChooser> service;
    return service;
}

qor::Service<MessageBoxHandler>& messageBoxHandler()
{
    static qor::Service<MessageBoxHandler> service;
    return service;
}

qor::Service<LoginDialog>& loginDialog()
{
    static qor::Service<LoginDialog> service;
    return service;
}

qor::Service<PasswordDialog>& passwordDialog()
{
    static qor::Service<PasswordDialog> service;
    return service;
}

} // namespace services

bool selectDirectory(QWidget* parent, const QString& startFolder, QString& chosen)
{
    // The local function object keeps the chooser alive while it runs, even if another is
    // installed meanwhile.
    const DirectoryChooser chooser = services::directoryChooser().get();
    return chooser && chooser(parent, startFolder, chosen);
}

DirectoryChooser setDirectoryChooser(DirectoryChooser chooser)
{
    return services::directoryChooser().install(std::move(chooser));
}

bool selectOpenFile(QWidget* parent, const QString& startFolder, const QString& proposedFile, QString& chosen)
{
    // Default options: no title, no filters, entry 0. The entry the user picks is dropped with
    // them.
    FileChooserOptions options;
    return selectOpenFile(parent, startFolder, proposedFile, chosen, options);
}

bool selectOpenFile(QWidget* parent, const QString& startFolder, const QString& proposedFile, QString& chosen,
                    FileChooserOptions& options)
{
    const OpenFileChooser chooser = services::openFileChooser().get();
    return chooser && chooser(parent, startFolder, proposedFile, chosen, options);
}

OpenFileChooser setOpenFileChooser(OpenFileChooser chooser)
{
    return services::openFileChooser().install(std::move(chooser));
}

bool selectSaveFile(QWidget* parent, const QString& startFolder, const QString& proposedFile, QString& chosen)
{
    FileChooserOptions options;
    return selectSaveFile(parent, startFolder, proposedFile, chosen, options);
}

bool selectSaveFile(QWidget* parent, const QString& startFolder, const QString& proposedFile, QString& chosen,
                    FileChooserOptions& options)
{
    const SaveFileChooser chooser = services::saveFileChooser().get();
    return chooser && chooser(parent, startFolder, proposedFile, chosen, options);
}

SaveFileChooser setSaveFileChooser(SaveFileChooser chooser)
{
    return services::saveFileChooser().install(std::move(chooser));
}

int messageBox(const MessageBoxRequest& request)
{
    return onGuiThread([&] {
        // Looked up on the GUI thread when the box is due, so a request that waited in the queue
        // gets the handler installed by then.
        const MessageBoxHandler handler = services::messageBoxHandler().get();
        return handler ? handler(request) : mrCancel;
    });
}

bool askYesNo(const QString& text, const QString& caption, BoxIcon icon)
{
    // Only mrYes (6) counts: mrNo (7) and mrCancel (2), from the close box or a missing handler,
    // both give false.
    return messageBox({text, caption, buttonYes | buttonNo, icon}) == mrYes;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return services::messageBoxHandler().install(std::move(handler));
}

void runOnGuiThread(const std::function<void()>& work)
{
    std::exception_ptr failure;
    onGuiThread([&] {
        try {
            work();
        } catch (...) {
            // An exception must not escape into Qt's event loop, so it is carried across in
            // failure and thrown again on the caller's thread.
            failure = std::current_exception();
        }
        return mrOk;
    });
    if (failure)
        std::rethrow_exception(failure);
}

int loginDialog(const QString& caption, Credentials& typed)
{
    return onGuiThread([&] {
        // The qualifier matters: services::loginDialog is the hook's service, plain loginDialog
        // the function that asks the user.
        const LoginDialog dialog = services::loginDialog().get();
        return dialog ? dialog(caption, typed) : mrCancel;
    });
}

int passwordDialog(QString& password)
{
    return onGuiThread([&] {
        const PasswordDialog dialog = services::passwordDialog().get();
        return dialog ? dialog(password) : mrCancel;
    });
}

LoginDialog setLoginDialog(LoginDialog dialog) { return services::loginDialog().install(std::move(dialog)); }

PasswordDialog setPasswordDialog(PasswordDialog dialog)
{
    return services::passwordDialog().install(std::move(dialog));
}

} // namespace frond
