/*
 * Turns the description file into a SetupDescription and throws at the first test that fails, so a
 * returned description has passed them all. readSetupDescription parses the file, looks up the
 * elements below setup and gives source to readSourceGroups, which fills the group map through
 * readGroupFiles and sourcePath. The collected sources are looked up on the disk last. The element
 * pointers used on the way point into the parsed document, which the description owns.
 */
#include "Source/Installer/setup_description.h"

#include "Source/Installer/installer_error.h"
#include "Source/Installer/installer_texts.h"
#include "qor/file.h"
#include "qor/number_text.h"
#include "qor/xml/parser.h"

namespace installer {

namespace {

using qor::STRING;
using qor::xml::Element;
using qor::xml::XmlArray;

// The first child element of the name (case-sensitive), or null.
qor::xml::XmlContainer* firstChild(const Element& parent, const char* name)
{
    // A null from findElement stays null through the cast, and a node of another type becomes null
    // too, so callers need one test.
    return dynamic_cast<qor::xml::XmlContainer*>(parent.findElement(STRING(name), STRING()));
}

} // namespace

bool holdsAnElement(const Element& node)
{
    // Only direct children are looked at, which is enough for a document: its root element is one
    // of them.
    for (uint32_t i = 0; i < node.getNumObjects(); ++i)
        if (dynamic_cast<const qor::xml::XmlContainer*>(node.getElement(i)))
            return true;
    return false;
}

STRING sourcePath(const STRING& descriptionPath, const STRING& source)
{
    STRING path = source;
    // The separators are turned before the test for '/', so \data\a counts as absolute and gives
    // /data/a, while app\a becomes app/a and is resolved against descriptionPath.
    path.replaceChar('\\', '/');
    if (path.beginsWith("/"))
        return path;
    return qor::makeFullPath(descriptionPath, path);
}

void readGroupFiles(GroupMap& groups, const STRING& descriptionPath, const Element& element, const STRING& group)
{
    XmlArray files;
    element.getChildElements(files, STRING("file"), STRING());
    for (uint32_t i = 0; i < files.size(); ++i) {
        const STRING source = files[i]->getAttribute(STRING("source"));
        if (source.isEmpty())
            continue;
        GroupInfo& info = groups.getOrCreateElement(group).value;
        // Writing at index size() appends: with two files held, the new one goes to index 2.
        info.files.elementAt(info.files.size()) = qor::CI_STRING(sourcePath(descriptionPath, source));
    }
}

void readSourceGroups(GroupMap& groups, const Element& source, const STRING& descriptionPath)
{
    readGroupFiles(groups, descriptionPath, source, STRING(programGroup));
    XmlArray named;
    source.getChildElements(named, STRING("group"), STRING());
    for (uint32_t i = 0; i < named.size(); ++i) {
        const STRING name = named[i]->getAttribute(STRING("name"));
        // Creates the group even when none of its file elements has a source, so its destination
        // is known in any case.
        groups.getOrCreateElement(name).value.destination = named[i]->getAttribute(STRING("destination"));
        readGroupFiles(groups, descriptionPath, *named[i], name);
    }
}

STRING appRegistryKey(const AppInfo& app) { return STRING("SOFTWARE\\") + app.author + "\\" + app.title; }

SetupDescription readSetupDescription(const STRING& path)
{
    SetupDescription description;
    qor::xml::Parser parser(path);
    description.document = parser.readFile(false);
    // Tested before the parser's problems, so that a file without elements gets this text and not
    // a parser message.
    if (!holdsAnElement(*description.document))
        throw InstallerError(installerText(textCannotReadDescription));
    const STRING problems = parser.getErrors();
    if (!problems.isEmpty()) {
        // The first problem: a file in another encoding has one on every line.
        const int end = problems.searchChar('\n');
        // For problems "ab\ncd" the break is at 2 and "ab" is shown; a negative end means a single
        // line, which is shown whole.
        throw InstallerError(end < 0 ? problems : problems.leftString(end));
    }
    // A plain pointer into the document. It stays valid when the description is moved, because
    // only the unique_ptr changes hands and the document keeps its place.
    description.setup =
        dynamic_cast<qor::xml::XmlContainer*>(description.document->findElement(STRING("setup"), STRING()));
    if (!description.setup)
        throw InstallerError(installerText(textMissingSetup));
    const Element* application = firstChild(*description.setup, "application");
    if (!application)
        throw InstallerError(installerText(textMissingApplication));
    const Element* source = firstChild(*description.setup, "source");
    if (!source)
        throw InstallerError(STRING(missingSourceText));
    if (const Element* bde = firstChild(*description.setup, "bde")) {
        description.hasBde = true;
        description.aliasName = bde->getAttribute(STRING("AliasName"));
        const STRING dbVersion = bde->getAttribute(STRING("dbVersion"));
        description.bdeResource = bde->getAttribute(STRING("RESOURCE"));
        if (description.aliasName.isEmpty())
            throw InstallerError(installerText(textMissingAlias));
        if (dbVersion.isEmpty())
            throw InstallerError(STRING(missingDbVersionText));
        if (description.bdeResource.isEmpty())
            throw InstallerError(installerText(textMissingResource));
        description.dbVersion = qor::textToNumber<int>(dbVersion.getText());
    }
    if (const Element* icons = firstChild(*description.setup, "icons")) {
        description.hasIcons = true;
        description.iconsGroup = icons->getAttribute(STRING("Group"));
    }
    description.app.title = application->getAttribute(STRING("title"));
    description.app.author = application->getAttribute(STRING("author"));
    description.app.version = application->getAttribute(STRING("version"));
    readSourceGroups(description.groups, *source, path);
    // Runs over the groups after all are read, so PROGRAM and the named groups get the same test;
    // a folder in a file's place is refused like a missing file.
    for (uint32_t g = 0; g < description.groups.size(); ++g) {
        const qor::Array<qor::CI_STRING>& files = description.groups[g].value.files;
        for (uint32_t i = 0; i < files.size(); ++i)
            if (qor::exists(files[i]) != qor::isFile)
                throw InstallerError(installerText(textErrorCreating, files[i]));
    }
    return description;
}

} // namespace installer
