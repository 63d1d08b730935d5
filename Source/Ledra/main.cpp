// Ledra, the client: its entry. The start-up window comes first, then the application
// object, the main window and the program's services (program_services.h); the other
// forms are made on first use. The start-up itself runs when the message loop first shows the
// main window (LedraMainFormCommands::FormShow).
//
// Exit status: 0 after File > Exit, the close box or SIGTERM; 1 when the start-up ends
// with the database message or without a user, or a failure leaves the entry, and
// without a display. "Ledra --create-database [alias]" opens no window
// (create_database_command.h).

#include <QGuiApplication>
#include <QSessionManager>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/client/core/session_volumes.h"
#include "Source/Ledra/client/main_form_commands.h"
#include "Source/Ledra/client/program_services.h"
#include "Source/Ledra/client/core/termination_signal.h"
#include "Source/Ledra/create_database_command.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/application.h"
#include "frond/application_object.h"
#include "frond/display_check.h"
#include "frond/exception_box.h"
#include "frond/startup_message.h"
#include "frond/startup_window.h"

namespace {

constexpr const char* applicationTitle = "Ledra Manager";
constexpr const char* splashBitmap = "SPLASH_BITMAP";

} // namespace

int main(int argc, char** argv)
{
    if (asksToCreateDatabase(argc, argv))
        return runCreateDatabase(argc, argv);
    if (!frond::hasDisplay()) {
        frond::reportNoDisplay("Ledra");
        return noDisplayStatus;
    }
    frond::GuardedApplication application(argc, argv);
    // The library's application object (no icon of its own) for the entry's life.
    const frond::Application programObject(-1);
    // The title: the exception box's caption and the About box's product line.
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationTitle));
    const int status = frond::runEntry(
        [&application] {
            frond::showStartupWindow(nullptr, splashBitmap);
            TLedraMainForm mainForm; // the main window first
            const ProgramServices services;
            const TerminationSignal termination([&mainForm] { mainForm.endProgram(); });
            QObject::connect(&application, &QGuiApplication::commitDataRequest,
                             [&mainForm](QSessionManager&) { mainForm.stopRunningJob(); });
            frond::showStartupMessage("%s", session_steps::startingApplication);
            mainForm.show();
            mainForm.queueStartUp();
            return QCoreApplication::exec();
        },
        LedraMainFormCommands::exitWithoutSession);
    frond::closeStartupWindow();
    releaseLoadedItems();
    releaseClientForms();
    return status;
}
