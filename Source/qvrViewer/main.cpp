// qvrViewer, the report viewer: its entry. Without a display it says so before Qt
// starts; without arguments it says that no report is defined and ends with 255. The
// password of the login word is hidden in the process's argument memory once read.
// Then the application's title and the forms in their order: the window, then the
// progress window. A failure that escapes a handler is shown in the exception box.
//
// Exit status: 0 when the window is closed; 255 without arguments or a usable report;
// 1 without a display.

#include <QCoreApplication>
#include <QStringList>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/qvrViewer/command_line.h"
#include "Source/qvrViewer/qvr_viewer_form.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/display_check.h"
#include "frond/exception_box.h"

int main(int argc, char** argv)
{
    if (!frond::hasDisplay()) {
        frond::reportNoDisplay("qvrViewer");
        return noDisplayStatus;
    }
    frond::GuardedApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    hidePassword(argc, argv);
    const QString title = QString::fromLatin1(TqvrViewerForm::applicationTitle);
    // The exception box's caption; as the name only, which Qt adds to no window's title.
    QCoreApplication::setApplicationName(title);
    return frond::runEntry(
        [&arguments] {
            if (commandWords(arguments).isEmpty()) {
                frond::messageBox({QString::fromLatin1(TqvrViewerForm::noReportText),
                                   QString::fromLatin1(TqvrViewerForm::errorCaption), frond::buttonOk,
                                   frond::BoxIcon::error});
                return badReportStatus;
            }
            TqvrViewerForm mainForm(arguments);
            TStatusForm statusForm;
            mainForm.statusForm = &statusForm;
            mainForm.show();
            return QCoreApplication::exec();
        },
        badReportStatus);
}
