// LedraBG, the background program: its entry. Without a display it says so before Qt
// starts. The start-up window comes first, then the application object, the
// services and the main window, which is never shown: its start-up runs once the
// message loop runs (TLedraBgMainForm::FormShow) and ends the loop with the exit
// status. SIGTERM and the session manager's commit request stop the worker.

#include <QApplication>
#include <QIcon>
#include <QSessionManager>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/termination_signal.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/LedraBG/background_services.h"
#include "Source/Ledra/client/core/session_volumes.h"
#include "Source/LedraBG/ledra_bg_main_form.h"
#include "frond/application.h"
#include "frond/application_object.h"
#include "frond/display_check.h"
#include "frond/exception_box.h"
#include "frond/idle_source.h"
#include "frond/startup_message.h"
#include "frond/startup_window.h"

namespace {

constexpr const char* applicationTitle = "Ledra Manager";
constexpr const char* splashBitmap = "SPLASH_BITMAP";

} // namespace

int main(int argc, char** argv)
{
    if (!frond::hasDisplay()) {
        frond::reportNoDisplay("LedraBG");
        return noDisplayStatus;
    }
    frond::GuardedApplication application(argc, argv);
    const frond::Application programObject(-1);
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationTitle));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/LEDRA_BG_ICON")));
    // The icon and the progress window stay when the last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    const int status = frond::runEntry(
        [&application] {
            frond::showStartupWindow(nullptr, splashBitmap);
            const frond::IdleSourceInstaller idleSource;
            BackgroundServices services;
            TLedraBgMainForm mainForm(services.progressWindow);
            const TerminationSignal termination([&mainForm] { mainForm.stopWorker(); });
            QObject::connect(&application, &QGuiApplication::commitDataRequest,
                             [&mainForm](QSessionManager&) { mainForm.stopWorker(); });
            frond::showStartupMessage("%s", session_steps::startingApplication);
            mainForm.queueStartUp();
            const int ended = QCoreApplication::exec();
            mainForm.FormClose();
            return ended;
        },
        TLedraBgMainForm::exitWithFailure);
    frond::closeStartupWindow();
    releaseLoadedItems();
    releaseClientForms();
    return status;
}
