/*
 * Holds the client's replaceable hooks, one function-local static for each service, and the
 * functions that call them or fall back. An empty hook leads to a message box for the two version
 * windows and to the Tavel program for the XML editor.
 */
#include "Source/Ledra/client/core/client_services.h"

#include <QFileInfo>
#include <QString>

#include "frond/application.h"
#include "frond/dialogs.h"
#include "qor/process.h"

namespace services {

qor::Service<TStatusForm*>& progressWindow()
{
    static qor::Service<TStatusForm*> instance;
    return instance;
}

qor::Service<std::function<QWidget*()>>& reminderWindow()
{
    static qor::Service<std::function<QWidget*()>> instance;
    return instance;
}

qor::Service<std::function<void()>>& checkReminders()
{
    static qor::Service<std::function<void()>> instance;
    return instance;
}

qor::Service<VersionWindow>& exifWindow()
{
    static qor::Service<VersionWindow> instance;
    return instance;
}

qor::Service<VersionWindow>& attributesWindow()
{
    static qor::Service<VersionWindow> instance;
    return instance;
}

qor::Service<XmlEditorStart>& xmlEditor()
{
    static qor::Service<XmlEditorStart> instance;
    return instance;
}

} // namespace services

void showExifOf(const ItemPointer& file, int32_t version)
{
    // A local copy, so the function stays alive while its window is open, even if the service is
    // given another value meanwhile.
    if (const VersionWindow window = services::exifWindow().get()) {
        window(file, version);
        return;
    }
    frond::messageBox({QStringLiteral("The EXIF window is not available."), QStringLiteral("Ledra"), frond::buttonOk,
                       frond::BoxIcon::information});
}

void showVersionAttributes(const ItemPointer& file, int32_t version)
{
    if (const VersionWindow window = services::attributesWindow().get()) {
        window(file, version);
        return;
    }
    frond::messageBox({QStringLiteral("The attributes window is not available."), QStringLiteral("Ledra"),
                       frond::buttonOk, frond::BoxIcon::information});
}

qor::STRING tavelProgramPath()
{
    // absolutePath leaves out the file name: a program at /opt/ledra/Ledra gives /opt/ledra/Tavel.
    return qor::STRING((QFileInfo(frond::programFilePath()).absolutePath() + "/Tavel").toUtf8().constData());
}

bool openInXmlEditor(const qor::STRING& path)
{
    if (const XmlEditorStart editor = services::xmlEditor().get()) {
        // The editor function returns nothing, so true says only that it was called; an exception
        // it throws passes on to the caller.
        editor(path);
        return true;
    }
    return qor::startProgram(tavelProgramPath(), {path});
}
