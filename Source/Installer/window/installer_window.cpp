/*
 * Starts the window's work from its first show event and ends the program by one path, endProgram,
 * which keeps the status before it closes the window.
 */
#include "Source/Installer/window/installer_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "Source/Installer/installer_texts.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/text.h"

namespace installer {

void InstallerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window shown again after being minimised starts nothing a second time.
    if (shown || event->spontaneous())
        return;
    // Set before FormShow, so that a show event arriving during its work cannot start it again.
    shown = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void InstallerWindow::errorBox(const qor::STRING& text)
{
    frond::messageBox({frond::toQString(text), frond::toQString(installerText(textErrorCaption)), frond::buttonOk,
                       frond::BoxIcon::error});
}

void InstallerWindow::endProgram(int exitStatus)
{
    // Uninstall's main tests this right after show(), because FormShow can end the program before
    // the event loop runs.
    endStatus = exitStatus;
    frond::terminateApplication(exitStatus);
    close();
}

} // namespace installer
