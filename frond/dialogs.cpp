#include "frond/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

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
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return boxOnThisThread(request);
    int result = mrCancel;
    QMetaObject::invokeMethod(
        application, [&] { result = boxOnThisThread(request); }, Qt::BlockingQueuedConnection);
    return result;
}

bool askYesNo(const QString& text, const QString& caption, BoxIcon icon)
{
    return messageBox({text, caption, buttonYes | buttonNo, icon}) == mrYes;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(installedBoxHandler(), std::move(handler));
}

} // namespace frond
