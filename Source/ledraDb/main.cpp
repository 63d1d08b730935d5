// ledraDb, the database administration program: its entry. The application's title,
// then the forms in their order: the window, the configuration data module, the login
// dialog and the progress window. A failure that escapes a handler is shown in the
// exception box and the window stays.
//
// Exit status: 0 when the window is closed; 1 without a display, or when a failure
// leaves the entry.

#include <QApplication>
#include <QStringList>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/forms/login_form.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/ledraDb/ledra_db_convert_form.h"
#include "frond/application.h"
#include "frond/display_check.h"
#include "frond/exception_box.h"

namespace {

constexpr const char* applicationTitle = "Ledra Database Administration";
constexpr int failureStatus = 1;

} // namespace

int main(int argc, char** argv)
{
    if (!frond::hasDisplay()) {
        frond::reportNoDisplay("ledraDb");
        return noDisplayStatus;
    }
    frond::GuardedApplication application(argc, argv);
    // The exception box's and the questions' caption.
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(applicationTitle));
    return frond::runEntry(
        [] {
            TConfigDataModule configDataModule;
            TLedraDbConvertForm mainForm(configDataModule);
            TLoginForm loginForm;
            const frond::LoginDialogInstaller loginDialogKept{frond::services::loginDialog().get()};
            useAsLoginDialog(loginForm);
            TStatusForm statusForm;
            QStringList arguments = QCoreApplication::arguments();
            arguments.removeFirst();
            mainForm.commandLine = arguments.join(QLatin1Char(' '));
            mainForm.show();
            return QCoreApplication::exec();
        },
        failureStatus);
}
