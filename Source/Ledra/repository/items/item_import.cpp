// The import of dropped local files and directories: a file becomes a file item or a
// new version of the file item of its name, a directory a folder (or the child of its
// name) that takes the directory's entries in turn.

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "qor/directory.h"
#include "qor/file.h"
#include "qor/number_text.h"

using qor::STRING;

namespace {

// The name after the last '/'; false for a path without one.
bool lastStep(const STRING& path, STRING& name)
{
    const int slash = path.searchCharBackwards('/');
    if (slash < 0)
        return false;
    name = path.rightString(path.getLength() - slash - 1);
    return true;
}

// A new item of the kind, named, with an empty description, placed below the parent
// (the kind's checks); not saved.
ItemPointer newChild(int kind, THE_ITEM& parent, const STRING& name)
{
    ItemPointer child = createItemOfType(kind, 0);
    if (!child)
        throw ItemError(STRING(refusalText(Refusal::noKind)) + qor::formatNumber(kind));
    child->setName(name);
    child->description = STRING();
    child->setParent(&parent, false);
    return child;
}

} // namespace

bool THE_ITEM::acceptsDroppedFiles()
{
    const FACTORY_BASE* files = findFactory(ItemKind::file);
    return files && files->acceptsParent(this);
}

void THE_ITEM::importFile(const STRING& path)
{
    STRING name;
    if (!lastStep(path, name))
        return;
    if (const ItemPointer existing = findChild(name)) {
        if (auto* file = dynamic_cast<THE_FILE*>(existing.get())) {
            file->addVersion(path, STRING());
            file->save();
        }
        return;
    }
    const ItemPointer made = newChild(ItemKind::file, *this, name);
    if (auto* file = dynamic_cast<THE_FILE*>(made.get()))
        file->sourcePath = path;
    made->save();
}

void THE_ITEM::importDirectory(const STRING& path)
{
    STRING name;
    if (!lastStep(path, name))
        return;
    ItemPointer child = findChild(name);
    if (!child) {
        child = newChild(ItemKind::folder, *this, name);
        child->save();
    }
    qor::DirectoryList entries;
    entries.findFiles(path, STRING());
    for (auto* node = entries.getFirst(); node; node = qor::DirectoryList::getNext(node)) {
        const STRING& entryName = node->value.name;
        if (entryName == "." || entryName == "..")
            continue;
        const STRING entryPath = path + "/" + entryName;
        struct stat info{};
        if (qor::statFile(entryPath, &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (!qor::isSymbolicLink(entryPath))
                child->importDirectory(entryPath);
        } else if (S_ISREG(info.st_mode)) {
            child->importFile(entryPath);
        }
    }
}
