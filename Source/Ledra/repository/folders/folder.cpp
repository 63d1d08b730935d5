#include "Source/Ledra/repository/folders/folder.h"

#include <sys/stat.h>

#include "Source/Ledra/repository/folders/local_path.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "qor/file.h"

using qor::STRING;

namespace {

// The path without its trailing '/'.
STRING withoutFinalSlash(const STRING& path)
{
    return path.endsWith("/") ? path.leftString(path.getLength() - 1) : path;
}

// Whether a file or directory has the name, taken literally: names on Linux may hold
// '*' and '?', which qor::exists reads as wildcards.
bool isThere(const STRING& path)
{
    struct stat info;
    return qor::statFile(path, &info) == 0;
}

// The directory that holds the path (up to and with its last '/'); empty when none.
STRING directoryOf(const STRING& path)
{
    const int slash = path.searchCharBackwards('/');
    return slash < 0 ? STRING() : path.leftString(slash + 1);
}

} // namespace

void THE_FOLDER::save()
{
    const STRING path = withoutFinalSlash(getPath(nullptr));
    const int32_t id = ID;
    const bool followsName = pathFollowsName();
    const STRING nameAsLoaded = loadedName;
    const STRING pathAtLoad = localPathAtLoad;

    THE_ITEM::save();

    if (path.isEmpty() || isThere(path))
        return;
    // A path that follows the name is that name joined below the parent's directory.
    if (followsName && qor::systemName(joinBelow(directoryOf(path), {NAME})) != qor::systemName(path))
        return;
    if (id == 0) {
        qor::makeDirectory(path);
        return;
    }
    if (!followsName || nameAsLoaded.isEmpty())
        return;
    // Names of rows that other clients or older programs wrote may hold "..": the old
    // directory must lie below the same directory as the new one, or nothing moves.
    // And it must be the folder's own directory as loaded: a folder moved elsewhere
    // (and renamed at once) would otherwise take the directory of the old name from
    // another item of its new parent.
    const STRING oldPath = joinBelow(directoryOf(path), {nameAsLoaded});
    if (oldPath.isEmpty() || qor::systemName(oldPath) != qor::systemName(withoutFinalSlash(pathAtLoad)) ||
        qor::systemName(oldPath) == qor::systemName(path) || !isThere(oldPath))
        return;
    // Refused (the new name appeared meanwhile, or the system says no): both stay.
    qor::renameNoReplace(oldPath, path);
}

bool THE_FOLDER::pathFollowsName() { return true; }

ItemIcon THE_FOLDER::getBitmap() { return ItemIcon::folder; }

ItemIcon THE_PERSONAL_FOLDER::getBitmap() { return ItemIcon::personalFolder; }

void THE_BOOKMARK_FOLDER::getCreatableFactories(FactoryList& list) { list.clear(); }

ItemIcon THE_BOOKMARK_FOLDER::getBitmap() { return ItemIcon::bookmarkFolder; }

ItemIcon THE_COMPANY_FOLDER::getBitmap() { return ItemIcon::companyFolder; }

void THE_XSLT_FOLDER::getCreatableFactories(FactoryList& list)
{
    list.clear();
    if (PARENTID <= 0)
        return;
    if (const FACTORY_BASE* file = findFactory(ItemKind::file))
        list.elementAt(list.size()) = file;
}

ItemIcon THE_XSLT_FOLDER::getBitmap() { return ItemIcon::xsltFolder; }

ItemIcon THE_PERSONAL_TEMPLATE_FOLDER::getBitmap() { return ItemIcon::templateFolder; }

ItemIcon THE_PUBLIC_TEMPLATE_FOLDER::getBitmap() { return ItemIcon::templateFolder; }
