// Tavel, the stand-alone XML editor: its entry. Without a display it says so before Qt
// starts. Then the application with its object, the title, the forms in their order
// (the window, the viewer window, the style window) and the loop; a failure that
// escapes is shown in the exception box.
//
// Exit status: 0 when the window is closed or Exit chosen; 1 without a display.

#include <QCoreApplication>
#include <QStringList>

#include "Source/Ledra/client/xmledit/css_style_form.h"
#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "Source/Ledra/client/xmledit/xml_viewer_form.h"
#include "Source/Tavel/command_line.h"
#include "Source/Tavel/tavel_form.h"
#include "frond/application.h"
#include "frond/application_object.h"
#include "frond/display_check.h"
#include "frond/exception_box.h"

int main(int argc, char** argv)
{
    if (!frond::hasDisplay()) {
        frond::reportNoDisplay("Tavel");
        return noDisplayStatus;
    }
    frond::GuardedApplication application(argc, argv);
    // The markup viewer asks the application object; it has no icon.
    frond::Application applicationObject(0);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QCoreApplication::setApplicationName(QString::fromLatin1(TTavelForm::caption));
    return frond::runEntry(
        [&arguments] {
            TTavelForm mainForm(commandLinePath(arguments), frond::programFilePath());
            TXmlViewerForm viewerForm;
            TcssStyleForm styleForm;
            mainForm.viewerForm = &viewerForm;
            mainForm.styleForm = &styleForm;
            mainForm.TavelorFrame->viewerForm = &viewerForm;
            mainForm.TavelorFrame->styleForm = &styleForm;
            mainForm.show();
            return QCoreApplication::exec();
        },
        1);
}
