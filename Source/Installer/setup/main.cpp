// Setup, the installer: its entry. Without a display it says so before Qt starts.
// Then the application's title and the forms in their order: the installer window
// (the description beside the program), the directory chooser (the application's
// standard one) and the configuration data module. A failure that leaves the entry is
// shown in the exception box.
//
// Exit status: 0 after an installation or Cancel; 1 without a display, when the
// description fails its tests, or when a failure leaves the entry.

#include <QCoreApplication>
#include <QFileInfo>

#include "Source/Installer/setup/installer_form.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "frond/application.h"
#include "frond/display_check.h"
#include "frond/exception_box.h"

namespace {

constexpr int failureStatus = 1;

} // namespace

int main(int argc, char** argv)
{
    if (!frond::hasDisplay()) {
        frond::reportNoDisplay("Setup");
        return noDisplayStatus;
    }
    frond::GuardedApplication application(argc, argv);
    // The exception box's caption; as the name only, which Qt adds to no window's title.
    QCoreApplication::setApplicationName(QString::fromLatin1(TInstallerForm::caption));
    return frond::runEntry(
        [] {
            TConfigDataModule configDataModule;
            TInstallerForm installerForm(configDataModule, QFileInfo(frond::programFilePath()).absolutePath());
            installerForm.show();
            if (installerForm.endStatus)
                return *installerForm.endStatus;
            const int status = QCoreApplication::exec();
            return installerForm.endStatus.value_or(status);
        },
        failureStatus);
}
