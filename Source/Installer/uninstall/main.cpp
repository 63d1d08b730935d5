// Uninstall: its entry. Without a display it says so before Qt starts. Then the
// application's title and the window over the record beside the program. A failure
// that leaves the entry is shown in the exception box.
//
// Exit status: 0 after Close or Cancel; 1 without a display, when the record fails its
// tests or the engine's key cannot be written, or when a failure leaves the entry.

#include <QCoreApplication>
#include <QFileInfo>

#include "Source/Installer/uninstall/uninstall_main_form.h"
#include "frond/application.h"
#include "frond/display_check.h"
#include "frond/exception_box.h"

namespace {

constexpr int failureStatus = 1;

} // namespace

int main(int argc, char** argv)
{
    if (!frond::hasDisplay()) {
        frond::reportNoDisplay("Uninstall");
        return noDisplayStatus;
    }
    frond::GuardedApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Application Remover"));
    return frond::runEntry(
        [] {
            TUninstallMainForm form(QFileInfo(frond::programFilePath()).absolutePath());
            form.show();
            if (form.endStatus)
                return *form.endStatus;
            const int status = QCoreApplication::exec();
            return form.endStatus.value_or(status);
        },
        failureStatus);
}
