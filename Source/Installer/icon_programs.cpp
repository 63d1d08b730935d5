/*
 * Works out which installed program each icon of a setup starts, and which of them are the main
 * and the upgrade program. findIconPrograms walks the "icon" children, has iconTarget turn each
 * target into a path on the installed system, hands the usable ones to the visitor and keeps those
 * that marksIcon finds marked.
 */
#include "Source/Installer/icon_programs.h"

#include "Source/Installer/install_places.h"

namespace installer {

namespace {

using qor::STRING;

STRING attributeOf(const qor::xml::Element& icon, const char* name) { return icon.getAttribute(STRING(name)); }

STRING pieceOf(const STRING& text, int start, int length)
{
    STRING piece = text.subString(start, length);
    piece.setCharSet(text.getCharSet());
    return piece;
}

} // namespace

bool marksIcon(const STRING& value)
{
    const qor::CI_STRING mark(value);
    return mark == "yes" || mark == "true";
}

bool iconTarget(const qor::xml::Element& icon, const AppInfo& app, const GroupMap& groups, const IconFolders& folders,
                STRING& program, STRING& folder)
{
    // On either early return program and folder are left untouched, so they count only after true.
    if (attributeOf(icon, "title").isEmpty())
        return false;
    STRING target = attributeOf(icon, "target");
    if (target.isEmpty())
        return false;
    target.replaceChar('\\', '/');
    const int separator = target.searchChar('/');
    STRING base = folders.installation;
    STRING relative = target;
    if (separator >= 0) {
        const STRING group = pieceOf(target, 0, separator);
        relative = pieceOf(target, separator + 1, target.getLength() - separator - 1);
        if (group == programGroup) {
            base = folders.installation;
        } else if (group == bdeGroup) {
            base = folders.engine;
        } else {
            const int at = groups.findElement(group);
            base = at < 0 ? STRING() : resolveDestination(app, groups[static_cast<uint32_t>(at)].value.destination);
        }
    }
    while (base.getLength() > 1 && base.endsWith("/"))
        base.setLength(base.getLength() - 1);
    // The folder is the base of the group, not the one the program lies in: with the target
    // "TOOLS\bin\x" and a group TOOLS whose destination resolves to "/opt/t/", folder is "/opt/t/"
    // and program "/opt/t/bin/x".
    folder = base + "/";
    program = folder + relative;
    return true;
}

IconPrograms findIconPrograms(const qor::xml::Element& icons, const AppInfo& app, const GroupMap& groups,
                              const IconFolders& folders, const IconVisitor& visit)
{
    IconPrograms found;
    qor::xml::XmlArray each;
    icons.getChildElements(each, STRING("icon"), STRING());
    for (uint32_t i = 0; i < each.size(); ++i) {
        STRING program;
        STRING folder;
        if (!iconTarget(*each[i], app, groups, folders, program, folder))
            continue;
        if (visit)
            visit(*each[i], program, folder);
        // A later icon with the same mark replaces an earlier one, and one icon may carry both
        // marks.
        if (marksIcon(attributeOf(*each[i], "main"))) {
            found.mainProgram = program;
            found.mainFolder = folder;
        }
        if (marksIcon(attributeOf(*each[i], "dbUpd"))) {
            found.upgradeProgram = program;
            found.upgradeFolder = folder;
        }
    }
    return found;
}

} // namespace installer
