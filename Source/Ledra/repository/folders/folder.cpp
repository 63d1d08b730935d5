#include "Source/Ledra/repository/folders/folder.h"

#include <cerrno>

#include "Source/Ledra/repository/folders/local_path.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/vcl/transaction.h"

using qor::STRING;

namespace {

// The first n characters of the path. Cut at a '/', the part is as valid in the
// path's character set as the path: a name in UTF-8 stays one.
STRING leftOfPath(const STRING& path, int n)
{
    STRING left = path.leftString(n);
    if (!left.isEmpty())
        left.setCharSet(path.getCharSet());
    return left;
}

// The path without its trailing '/'.
STRING withoutFinalSlash(const STRING& path)
{
    return path.endsWith("/") ? leftOfPath(path, path.getLength() - 1) : path;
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
    return slash < 0 ? STRING() : leftOfPath(path, slash + 1);
}

// What a folder's save knows of its directory before the row is stored.
struct FolderOnDisk {
    STRING path; // without its trailing '/'
    int32_t id;
    bool followsName;
    STRING nameAsLoaded;
    STRING pathAtLoad;
};

// Makes the directory of a new folder, or renames the directory of a renamed one, as
// THE_FOLDER::save says; the transaction undoes it with the row.
void keepDirectoryInStep(qor::vcl::Transaction& transaction, const FolderOnDisk& folder, const STRING& name)
{
    const STRING& path = folder.path;
    if (path.isEmpty() || isThere(path))
        return;
    // A path that follows the name is that name joined below the parent's directory.
    if (folder.followsName && qor::systemName(joinBelow(directoryOf(path), {name})) != qor::systemName(path))
        return;
    if (folder.id == 0) {
        qor::makeDirectory(path);
        // Only while it is still empty.
        transaction.afterRollback([path] { qor::os::rmdir(qor::systemName(path)); });
        return;
    }
    if (!folder.followsName || folder.nameAsLoaded.isEmpty())
        return;
    // Names of rows that other clients or older programs wrote may hold "..": the old
    // directory must lie below the same directory as the new one, or nothing moves.
    // And it must be the folder's own directory as loaded: a folder moved elsewhere
    // (and renamed at once) would otherwise take the directory of the old name from
    // another item of its new parent.
    const STRING oldPath = joinBelow(directoryOf(path), {folder.nameAsLoaded});
    if (oldPath.isEmpty() || qor::systemName(oldPath) != qor::systemName(withoutFinalSlash(folder.pathAtLoad)) ||
        qor::systemName(oldPath) == qor::systemName(path) || !isThere(oldPath))
        return;
    if (qor::renameNoReplace(oldPath, path) != 0) {
        // The new name appeared meanwhile: both directories stay, as when it was there.
        if (errno == EEXIST)
            return;
        throw qor::WriteError(path, errno);
    }
    transaction.afterRollback([oldPath, path] { qor::renameNoReplace(path, oldPath); });
}

} // namespace

void THE_FOLDER::save()
{
    const FolderOnDisk before{withoutFinalSlash(getPath(nullptr)), ID, pathFollowsName(), loadedName, localPathAtLoad};
    // The row and its directory together: a directory that cannot be made or renamed
    // undoes the row, and a row undone (also by the caller's transaction) takes back
    // what was done on disk.
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    THE_ITEM::save();
    keepDirectoryInStep(transaction, before, NAME);
    transaction.commit();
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
