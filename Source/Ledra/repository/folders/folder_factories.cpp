#include "Source/Ledra/repository/folders/folder_factories.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/repository_services.h"
#include "qor/number_text.h"

using qor::STRING;
using namespace ItemKindFlags;

namespace {

// The kind table of the folder kinds: code, kind name, kind flags.
struct FolderKind {
    int code;
    const char* name;
    uint32_t flags;
};

namespace Row {
enum : int { folder, sync, source, release, personal, company, folderRef, bookmark, xslt, personalTemplate, publicTemplate };
}

constexpr FolderKind folderKinds[] = {
    {ItemKind::folder, "Folder", container | target | movable | copyable},
    {ItemKind::syncFolder, "Sync Folder", container | movable | copyable},
    {ItemKind::sourceFolder, "Source Folder", container | target | movable | copyable},
    {ItemKind::release, "Release", container | target | movable | copyable},
    {ItemKind::personalFolder, "Personal Folder", container | target},
    {ItemKind::companyFolder, "Company Folder", container | target},
    {ItemKind::folderReference, "Folder Reference", container},
    {ItemKind::bookmarkFolder, "Bookmark Folder", container},
    {ItemKind::xsltFolder, "XSLT Folder", container | target},
    {ItemKind::personalTemplateFolder, "Personal Template Folder", container | target},
    {ItemKind::publicTemplateFolder, "Public Template Folder", container | target},
};

// How a new object of a kind is named: the volume roots are named for their kind.
enum class Naming { none, kindName, ofUser };

template <class Item>
ItemPointer makeFolder(const FACTORY_BASE* factory, int32_t id, int row, Naming naming = Naming::none)
{
    ItemPointer item(new Item(factory, id, folderKinds[row].flags));
    if (naming == Naming::kindName)
        item->setName(folderKinds[row].name);
    else if (naming == Naming::ofUser)
        item->setDefaultName();
    return item;
}

bool hasKind(const THE_ITEM* item, int kind) { return item && item->getKind() == kind; }

} // namespace

STRING releaseText(const ReleaseNumbers& numbers)
{
    return qor::formatNumber(numbers.majorRelease) + "." + qor::formatNumber(numbers.minorRelease) + "." +
           qor::formatNumber(numbers.patchRelease);
}

SyncFolderCreateDialog* setSyncFolderCreateForm(SyncFolderCreateDialog* dialog)
{
    return services::syncFolderCreateForm().install(dialog);
}

SourceFolderCreateDialog* setSourceFolderCreateForm(SourceFolderCreateDialog* dialog)
{
    return services::sourceFolderCreateForm().install(dialog);
}

ReleaseCreateDialog* setReleaseCreateForm(ReleaseCreateDialog* dialog)
{
    return services::releaseCreateForm().install(dialog);
}

// ---- Folders ----

int FACTORY_FOLDER::getItemType() const { return folderKinds[Row::folder].code; }

bool FACTORY_FOLDER::acceptsParent(const THE_ITEM* parent) const
{
    if (!parent)
        return false;
    if (parent->ID < 1)
        return true;
    return dynamic_cast<const THE_FOLDER*>(parent) && !hasKind(parent, ItemKind::personalTrash);
}

ItemPointer FACTORY_FOLDER::createItem(int32_t id) const { return makeFolder<THE_FOLDER>(this, id, Row::folder); }

const char* FACTORY_FOLDER::getKindName() const { return folderKinds[Row::folder].name; }

bool FACTORY_LOCAL_FOLDER::acceptsParent(const THE_ITEM* parent) const
{
    if (!parent || parent->ID < 1 || !FACTORY_FOLDER::acceptsParent(parent))
        return false;
    // The parent and every folder above it; a parent cycle (corrupt rows) ends the walk.
    std::vector<int32_t> seen;
    ItemPointer loaded;
    for (const THE_ITEM* item = parent; item; item = loaded.get()) {
        if (dynamic_cast<const THE_WEB_FOLDER*>(item))
            return false;
        if (std::find(seen.begin(), seen.end(), item->ID) != seen.end())
            break;
        seen.push_back(item->ID);
        loaded = loadParent(*item);
    }
    return true;
}

// ---- Sync and source folders ----

int FACTORY_SYNC_FOLDER::getItemType() const { return folderKinds[Row::sync].code; }

ItemPointer FACTORY_SYNC_FOLDER::createItem(int32_t id) const { return makeFolder<THE_SYNC_FOLDER>(this, id, Row::sync); }

const char* FACTORY_SYNC_FOLDER::getKindName() const { return folderKinds[Row::sync].name; }

ItemCreateDialog* FACTORY_SYNC_FOLDER::getCreateForm() const { return localFolderForm(); }

SyncFolderCreateDialog* FACTORY_SYNC_FOLDER::localFolderForm() const { return services::syncFolderCreateForm().get(); }

ItemPointer FACTORY_SYNC_FOLDER::createWithDialog(THE_ITEM* parent) const
{
    const SyncFolderCreateDialog* dialog = localFolderForm();
    if (!dialog)
        return nullptr;
    ItemPointer item = createItem(0);
    auto* folder = dynamic_cast<THE_LOCAL_FOLDER*>(item.get());
    if (!folder)
        return nullptr;
    const STRING path = dialog->getLocalPath();
    const STRING description = dialog->getDescription();
    folder->setName(dialog->getName());
    folder->description = description;
    folder->setParent(parent, false);
    folder->localPath = path.isEmpty() || path.endsWith("/") ? path : path + '/';
    folder->save();
    return item;
}

int FACTORY_SOURCE_FOLDER::getItemType() const { return folderKinds[Row::source].code; }

ItemPointer FACTORY_SOURCE_FOLDER::createItem(int32_t id) const
{
    return makeFolder<THE_SOURCE_FOLDER>(this, id, Row::source);
}

const char* FACTORY_SOURCE_FOLDER::getKindName() const { return folderKinds[Row::source].name; }

SyncFolderCreateDialog* FACTORY_SOURCE_FOLDER::localFolderForm() const { return services::sourceFolderCreateForm().get(); }

// ---- The roots and the kinds the program makes ----

int FACTORY_RELEASE_FOLDER::getItemType() const { return folderKinds[Row::release].code; }

bool FACTORY_RELEASE_FOLDER::acceptsParent(const THE_ITEM* parent) const
{
    return dynamic_cast<const THE_SOURCE_FOLDER*>(parent) != nullptr;
}

ItemPointer FACTORY_RELEASE_FOLDER::createItem(int32_t id) const
{
    return makeFolder<THE_RELEASE_FOLDER>(this, id, Row::release);
}

const char* FACTORY_RELEASE_FOLDER::getKindName() const { return folderKinds[Row::release].name; }

ItemCreateDialog* FACTORY_RELEASE_FOLDER::getCreateForm() const { return services::releaseCreateForm().get(); }

namespace {

// A new release below the parent, named, described and numbered so; stored.
ItemPointer storeRelease(const FACTORY_RELEASE_FOLDER& factory, THE_ITEM* parent, const STRING& name,
                         const STRING& description, const ReleaseNumbers& numbers)
{
    ItemPointer item = factory.createItem(0);
    auto& release = dynamic_cast<THE_RELEASE_FOLDER&>(*item);
    release.setName(name);
    release.description = description;
    release.setParent(parent, false);
    release.majorRelease = numbers.majorRelease;
    release.minorRelease = numbers.minorRelease;
    release.patchRelease = numbers.patchRelease;
    release.save();
    return item;
}

} // namespace

ItemPointer FACTORY_RELEASE_FOLDER::createWithDialog(THE_ITEM* parent) const
{
    const ReleaseCreateDialog* dialog = services::releaseCreateForm().get();
    if (!dialog)
        return nullptr;
    return storeRelease(*this, parent, dialog->getName(), dialog->getDescription(), dialog->getRelease());
}

namespace {

// The field of a release number: empty is 0, else an unsigned decimal that an int32
// holds.
int32_t releaseField(const std::string& field)
{
    if (field.empty())
        return 0;
    const unsigned value = qor::textToNumber<unsigned>(field.c_str());
    if (value > static_cast<unsigned>(INT32_MAX))
        throw qor::IntegerOverflowError(field.c_str());
    return static_cast<int32_t>(value);
}

} // namespace

ItemPointer FACTORY_RELEASE_FOLDER::createCopy(THE_ITEM* parent, const THE_ITEM& source, const STRING& newName) const
{
    const auto* original = dynamic_cast<const THE_RELEASE_FOLDER*>(&source);
    if (!original)
        return nullptr;
    ItemPointer item = createItem(0);
    auto& copy = dynamic_cast<THE_RELEASE_FOLDER&>(*item);
    if (newName.isEmpty()) {
        copy.setName(source.getDisplayName());
        copy.description = source.description;
        copy.majorRelease = original->majorRelease;
        copy.minorRelease = original->minorRelease;
        copy.patchRelease = original->patchRelease;
    } else {
        copy.setName(newName);
        copy.description = STRING();
        const std::string name = newName.utf8Bytes();
        int32_t* const numbers[] = {&copy.majorRelease, &copy.minorRelease, &copy.patchRelease};
        std::size_t start = 0;
        for (int32_t* number : numbers) {
            if (start > name.size()) {
                *number = 0;
                continue;
            }
            const std::size_t dot = name.find('.', start);
            const std::size_t end = dot == std::string::npos ? name.size() : dot;
            *number = releaseField(name.substr(start, end - start));
            start = dot == std::string::npos ? name.size() + 1 : dot + 1;
        }
    }
    copy.setParent(parent, false);
    copy.COPYID = source.ID;
    copy.save();
    return item;
}

int FACTORY_FOLDER_REF::getItemType() const { return folderKinds[Row::folderRef].code; }

bool FACTORY_FOLDER_REF::acceptsParent(const THE_ITEM* parent) const
{
    return hasKind(parent, ItemKind::syncFolder) || hasKind(parent, ItemKind::folderReference);
}

ItemPointer FACTORY_FOLDER_REF::createItem(int32_t id) const
{
    return makeFolder<THE_FOLDER_REF>(this, id, Row::folderRef);
}

const char* FACTORY_FOLDER_REF::getKindName() const { return folderKinds[Row::folderRef].name; }

int FACTORY_XSLT_FOLDER::getItemType() const { return folderKinds[Row::xslt].code; }

bool FACTORY_XSLT_FOLDER::acceptsParent(const THE_ITEM* parent) const { return hasKind(parent, ItemKind::xsltFolder); }

ItemPointer FACTORY_XSLT_FOLDER::createItem(int32_t id) const
{
    return makeFolder<THE_XSLT_FOLDER>(this, id, Row::xslt, Naming::kindName);
}

const char* FACTORY_XSLT_FOLDER::getKindName() const { return folderKinds[Row::xslt].name; }

int FACTORY_PERSONAL_FOLDER::getItemType() const { return folderKinds[Row::personal].code; }

ItemPointer FACTORY_PERSONAL_FOLDER::createItem(int32_t id) const
{
    return makeFolder<THE_PERSONAL_FOLDER>(this, id, Row::personal, Naming::ofUser);
}

const char* FACTORY_PERSONAL_FOLDER::getKindName() const { return folderKinds[Row::personal].name; }

int FACTORY_COMPANY_FOLDER::getItemType() const { return folderKinds[Row::company].code; }

ItemPointer FACTORY_COMPANY_FOLDER::createItem(int32_t id) const
{
    return makeFolder<THE_COMPANY_FOLDER>(this, id, Row::company, Naming::kindName);
}

const char* FACTORY_COMPANY_FOLDER::getKindName() const { return folderKinds[Row::company].name; }

int FACTORY_BOOKMARK_FOLDER::getItemType() const { return folderKinds[Row::bookmark].code; }

ItemPointer FACTORY_BOOKMARK_FOLDER::createItem(int32_t id) const
{
    return makeFolder<THE_BOOKMARK_FOLDER>(this, id, Row::bookmark, Naming::ofUser);
}

const char* FACTORY_BOOKMARK_FOLDER::getKindName() const { return folderKinds[Row::bookmark].name; }

int FACTORY_PERSONAL_TEMPLATE_FOLDER::getItemType() const { return folderKinds[Row::personalTemplate].code; }

ItemPointer FACTORY_PERSONAL_TEMPLATE_FOLDER::createItem(int32_t id) const
{
    return makeFolder<THE_PERSONAL_TEMPLATE_FOLDER>(this, id, Row::personalTemplate, Naming::ofUser);
}

const char* FACTORY_PERSONAL_TEMPLATE_FOLDER::getKindName() const { return folderKinds[Row::personalTemplate].name; }

int FACTORY_PUBLIC_TEMPLATE_FOLDER::getItemType() const { return folderKinds[Row::publicTemplate].code; }

ItemPointer FACTORY_PUBLIC_TEMPLATE_FOLDER::createItem(int32_t id) const
{
    return makeFolder<THE_PUBLIC_TEMPLATE_FOLDER>(this, id, Row::publicTemplate, Naming::kindName);
}

const char* FACTORY_PUBLIC_TEMPLATE_FOLDER::getKindName() const { return folderKinds[Row::publicTemplate].name; }

// ---- Registration, in the order of the kind table's unit ----

namespace {

const FACTORY_PUBLIC_TEMPLATE_FOLDER publicTemplateFolderFactory;
const FACTORY_PERSONAL_TEMPLATE_FOLDER personalTemplateFolderFactory;
const FACTORY_FOLDER folderFactory;
const FACTORY_PERSONAL_FOLDER personalFolderFactory;
const FACTORY_COMPANY_FOLDER companyFolderFactory;
const FACTORY_XSLT_FOLDER xsltFolderFactory;
const FACTORY_BOOKMARK_FOLDER bookmarkFolderFactory;
const FACTORY_SYNC_FOLDER syncFolderFactory;
const FACTORY_FOLDER_REF folderRefFactory;
const FACTORY_SOURCE_FOLDER sourceFolderFactory;
const FACTORY_RELEASE_FOLDER releaseFolderFactory;

} // namespace

ItemPointer FACTORY_SOURCE_FOLDER::createWithDialog(THE_ITEM* parent) const
{
    ItemPointer folder = FACTORY_SYNC_FOLDER::createWithDialog(parent);
    const auto* dialog = dynamic_cast<const SourceFolderCreateDialog*>(localFolderForm());
    if (!folder || !dialog)
        return folder;
    const ReleaseNumbers numbers = dialog->getRelease();
    if (numbers.majorRelease == 0 && numbers.minorRelease == 0 && numbers.patchRelease == 0)
        return folder;
    storeRelease(releaseFolderFactory, folder.get(), releaseText(numbers), STRING(), numbers);
    return folder;
}
