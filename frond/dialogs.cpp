#include "frond/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <functional>
#include <utility>

namespace frond {

namespace {

constexpr const char* directorySelectorCaption = "Directory Selector";

DirectoryChooser& installedChooser()
{
    static DirectoryChooser chooser;
    return chooser;
}

bool standardChooser(QWidget* parent, const QString& startFolder, QString& chosen)
{
    const QString folder =
        QFileDialog::getExistingDirectory(parent, QString::fromLatin1(directorySelectorCaption), startFolder);
    if (folder.isEmpty())
        return false;
    chosen = folder;
    return true;
}

MessageBoxHandler& installedBoxHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon boxIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::information:
        return QMessageBox::Information;
    case BoxIcon::warning:
        return QMessageBox::Warning;
    case BoxIcon::error:
        return QMessageBox::Critical;
    case BoxIcon::question:
        return QMessageBox::Question;
    case BoxIcon::none:
        break;
    }
    return QMessageBox::NoIcon;
}

// The box's buttons and the modal result each one ends it with.
struct BoxButton {
    int flag;
    QMessageBox::StandardButton button;
    int result;
};
constexpr BoxButton boxButtons[] = {
    {buttonOk, QMessageBox::Ok, mrOk},
    {buttonYes, QMessageBox::Yes, mrYes},
    {buttonNo, QMessageBox::No, mrNo},
    {buttonCancel, QMessageBox::Cancel, mrCancel},
};

int standardBox(const MessageBoxRequest& request)
{
    QMessageBox box(boxIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    for (const BoxButton& b : boxButtons)
        if (request.buttons & b.flag)
            box.addButton(b.button);
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const BoxButton& b : boxButtons)
        if (b.button == clicked)
            return b.result;
    return mrCancel;
}

int boxOnThisThread(const MessageBoxRequest& request)
{
    const MessageBoxHandler& handler = installedBoxHandler();
    return handler ? handler(request) : standardBox(request);
}

LoginDialog& installedLoginDialog()
{
    static LoginDialog dialog;
    return dialog;
}

PasswordDialog& installedPasswordDialog()
{
    static PasswordDialog dialog;
    return dialog;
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

int showModal(QDialog& dialog) { return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel; }

bool selectDirectory(QWidget* parent, const QString& startFolder, QString& chosen)
{
    const DirectoryChooser& chooser = installedChooser();
    return chooser ? chooser(parent, startFolder, chosen) : standardChooser(parent, startFolder, chosen);
}

DirectoryChooser setDirectoryChooser(DirectoryChooser chooser)
{
    return std::exchange(installedChooser(), std::move(chooser));
}

int messageBox(const MessageBoxRequest& request)
{
    return onGuiThread([&] { return boxOnThisThread(request); });
}

bool askYesNo(const QString& text, const QString& caption, BoxIcon icon)
{
    return messageBox({text, caption, buttonYes | buttonNo, icon}) == mrYes;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(installedBoxHandler(), std::move(handler));
}

int loginDialog(const QString& caption, Credentials& typed)
{
    return onGuiThread([&] {
        const LoginDialog& dialog = installedLoginDialog();
        return dialog ? dialog(caption, typed) : mrCancel;
    });
}

int passwordDialog(QString& password)
{
    return onGuiThread([&] {
        const PasswordDialog& dialog = installedPasswordDialog();
        return dialog ? dialog(password) : mrCancel;
    });
}

LoginDialog setLoginDialog(LoginDialog dialog) { return std::exchange(installedLoginDialog(), std::move(dialog)); }

PasswordDialog setPasswordDialog(PasswordDialog dialog)
{
    return std::exchange(installedPasswordDialog(), std::move(dialog));
}

} // namespace frond
