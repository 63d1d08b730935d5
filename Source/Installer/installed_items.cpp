/*
 * Builds the record of an installation inside the caller's setup tree and reads the record of an
 * earlier one back. Entries are appended under the element filesElement points to, can be cut back
 * when a step fails, and are written together with the rest of the setup element. Reading fills a
 * list of old files, from which a path is taken out once it is installed again.
 */
#include "Source/Installer/installed_items.h"

#include "Source/Installer/setup_description.h"
#include "Source/Installer/setup_log.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/output_file_stream.h"
#include "qor/safe_save_mode.h"
#include "qor/xml/parser.h"

namespace installer {

namespace {

using qor::STRING;

qor::xml::XmlContainer* appendElement(qor::xml::XmlContainer& parent, const char* tag)
{
    auto* element = new qor::xml::Any(STRING(tag));
    parent.addObject(element, true);
    return element;
}

qor::xml::XmlContainer* childNamed(const qor::xml::Element* parent, const char* tag)
{
    return parent ? dynamic_cast<qor::xml::XmlContainer*>(parent->findElement(STRING(tag), STRING())) : nullptr;
}

} // namespace

InstalledItems::InstalledItems(qor::xml::XmlContainer& setup)
    : setup(setup), filesElement(appendElement(*appendElement(setup, "uninstall"), "files"))
{
}

void InstalledItems::startAnew()
{
    // The uninstall element is reached as the parent of filesElement. Deleting it also ends
    // filesElement, so the pointer must be set anew at once, and a reference got from files()
    // before this call must not be used after it.
    qor::xml::Element* uninstall = filesElement->parent;
    delete setup.removeObject(uninstall);
    filesElement = appendElement(*appendElement(setup, "uninstall"), "files");
}

void InstalledItems::dropAfter(uint32_t count)
{
    // Drops from the end, so the kept entries keep their places: with 5 entries and a count of 3,
    // entries 4 and 3 go. A count at or above the present number drops nothing.
    while (filesElement->getNumObjects() > count)
        delete filesElement->removeObjectAt(filesElement->getNumObjects() - 1);
}

void InstalledItems::addFile(const STRING& destination, const char* fileMode, const STRING& group)
{
    qor::xml::XmlContainer* file = appendElement(*filesElement, "file");
    file->setStringAttribute(STRING("destination"), destination);
    if (fileMode)
        file->setStringAttribute(STRING("fileMode"), STRING(fileMode));
    file->setStringAttribute(STRING("source"), group);
}

void InstalledItems::addDirectory(const STRING& path, const STRING& group)
{
    qor::xml::XmlContainer* directory = appendElement(*filesElement, "directory");
    directory->setStringAttribute(STRING("path"), path);
    directory->setStringAttribute(STRING("source"), group);
}

void InstalledItems::write(const STRING& recordPath) const
{
    // The text is complete before the stream is opened, so a failure while generating it leaves
    // the file on disk alone.
    const STRING text = setup.generateWithHeader(STRING(), STRING());
    qor::basic_ofstream<char> out(recordPath, qor::safeSaveNewFile);
    if (!out.is_open())
        throw qor::OpenWriteError(recordPath, out.getOpenError());
    out.write(text.getText(), text.getLength());
    out.close();
}

void ObsoleteFiles::remove(const STRING& path)
{
    const int at = paths.findElement(path);
    if (at >= 0)
        paths.removeElementAt(static_cast<uint32_t>(at));
}

void readInstalledItems(const STRING& recordPath, ObsoleteFiles& obsolete, SetupLog& log)
{
    if (qor::exists(recordPath) == qor::notFound)
        return;
    qor::xml::Parser parser(recordPath);
    const std::unique_ptr<qor::xml::Document> record = parser.readFile(false);
    STRING problems = parser.getErrors();
    if (!problems.isEmpty() || !holdsAnElement(*record)) {
        problems.stripTrailingChar('\n');
        problems.replaceChar('\n', ' ');
        SETUP_LOG(log, STRING("Earlier record ignored: ") + recordPath + (problems.isEmpty() ? "" : " ") + problems);
        return;
    }
    // childNamed passes a null parent on, so one test of files covers a record without setup,
    // uninstall or files.
    const qor::xml::XmlContainer* files =
        childNamed(childNamed(record->findElement(STRING("setup"), STRING()), "uninstall"), "files");
    if (!files)
        return;
    qor::xml::XmlArray entries;
    files->getChildElements(entries, STRING("file"), STRING());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const STRING source = entries[i]->getAttribute(STRING("source"));
        const STRING destination = entries[i]->getAttribute(STRING("destination"));
        if (source == dataGroup || source == bdeGroup || destination.isEmpty())
            continue;
        obsolete.add(destination);
    }
}

} // namespace installer
