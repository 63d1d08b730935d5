#include "Source/Ledra/client/editing/edit_action.h"

#include <QFile>
#include <QFileInfo>

#include "Source/Ledra/client/editing/file_edit_forms.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/safe_save.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;

namespace {

ACTION_EDIT action;

// Read-only copies go below a folder of their own, never onto a working copy's path.
constexpr const char* readOnlyFolder = "edit";

QString qtPath(const STRING& path) { return QString::fromUtf8(path.getText(), path.getLength()); }

} // namespace

ACTION_EDIT& editAction() { return action; }

bool editsAsXml(const STRING& mimeType)
{
    for (const char* xml : {"text/xml", "text/xsl", "text/xsd", "application/xml", "text/html"})
        if (mimeType == xml)
            return true;
    return false;
}

bool ACTION_EDIT::acceptItem(THE_ITEM& item)
{
    auto* file = dynamic_cast<THE_FILE*>(&item);
    return file && ACTION_BASE::acceptItem(item) &&
           (file->mimeType.beginsWith("text/") || file->mimeType == "application/xml");
}

TFileEditForm* editFile(THE_FILE& file)
{
    const bool reservedHere = file.isReservedByMe(true);
    STRING path;
    if (reservedHere) {
        path = getLocalFilePath(file, nullptr);
        if (path.isEmpty())
            throw ItemError("No local Path");
        // writeVersionToFile keeps a working copy as it is, also a missing one. The
        // copy is the user's to write, as a written version is (no exec bits).
        if (!QFileInfo::exists(qtPath(path))) {
            qor::copyFile(getStoragePath(file, 0), path);
            QFile::setPermissions(qtPath(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                    QFile::ReadOther);
        }
    } else {
        STRING folder = getTempDirectory();
        if (!folder.endsWith("/"))
            folder += "/";
        folder += readOnlyFolder;
        // An empty target would name the item's own local file.
        const STRING copy = file.makeLocalPath(folder);
        if (copy.isEmpty())
            throw ItemError("No local Path");
        path = file.writeVersionToFile(0, true, copy);
    }
    const QString name = qor::vcl::toQString(file.getDisplayName());
    TFileEditForm* form;
    if (editsAsXml(file.mimeType)) {
        auto* xml = new TXmlFileEditForm(name, qtPath(path), !reservedHere);
        xml->startItem = ItemPointer(&file);
        form = xml;
    } else {
        form = new TTextFileEditForm(name, qtPath(path), !reservedHere);
    }
    form->show();
    return form;
}

uint8_t ACTION_EDIT::perform(ItemPointer item)
{
    if (auto* file = dynamic_cast<THE_FILE*>(item.get()))
        editFile(*file);
    return ActionResult::nothing;
}
