/*
 * Makes the folder items of the repository: a table row gives each kind its code, name, flags and
 * parent rule, and a static factory object built from that row creates its items. Creation from a
 * dialog reads the form installed through the setters, fills a new item made with id 0, sets its
 * parent and saves it last. Source folders reuse the sync folder's creation and then add a release
 * through the same helper that the release dialog uses. The installed forms are state shared
 * through the services, so a form has to be set before its kind can be created from a dialog.
 */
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

// Kind 11's parent rule: a sync folder or another folder reference.
bool belowSyncFolderOrReference(const THE_ITEM* parent)
{
    // A table row holds a single rule function, so the two accepted parent kinds are joined here.
    return belowKind<ItemKind::syncFolder>(parent) || belowKind<ItemKind::folderReference>(parent);
}

// The kind table of the folder kinds: code, kind name, kind flags, parent rule.
constexpr ItemKindRow folderKinds[] = {
    {ItemKind::folder, "Folder", container | target | movable | copyable, belowTopOrFolder},
    {ItemKind::syncFolder, "Sync Folder", container | movable | copyable, belowFolderOutsideWebFolders},
    {ItemKind::sourceFolder, "Source Folder", container | target | movable | copyable, belowFolderOutsideWebFolders},
    {ItemKind::release, "Release", container | target | movable | copyable, belowClass<THE_SOURCE_FOLDER>},
    {ItemKind::personalFolder, "Personal Folder", container | target, belowNothing},
    {ItemKind::companyFolder, "Company Folder", container | target, belowNothing},
    {ItemKind::folderReference, "Folder Reference", container, belowSyncFolderOrReference},
    {ItemKind::bookmarkFolder, "Bookmark Folder", container, belowNothing},
    {ItemKind::xsltFolder, "XSLT Folder", container | target, belowKind<ItemKind::xsltFolder>},
    {ItemKind::personalTemplateFolder, "Personal Template Folder", container | target, belowNothing},
    {ItemKind::publicTemplateFolder, "Public Template Folder", container | target, belowNothing},
};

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

bool belowTopOrFolder(const THE_ITEM* parent)
{
    if (!parent)
        return false;
    // Parents with an id below 1 pass before their class is looked at, so the virtual root need
    // not be a THE_FOLDER.
    if (parent->ID < 1)
        return true;
    // The trash needs its own exclusion because the class test alone could let it through.
    return belowClass<THE_FOLDER>(parent) && !belowKind<ItemKind::personalTrash>(parent);
}

bool belowFolderOutsideWebFolders(const THE_ITEM* parent)
{
    // The id is tested here as well because belowTopOrFolder accepts ids below 1, which these
    // kinds must refuse.
    if (!parent || parent->ID < 1 || !belowTopOrFolder(parent))
        return false;
    // The parent and every folder above it; a parent cycle (corrupt rows) ends the walk.
    std::vector<int32_t> seen;
    // Holds the ancestor that the loop's raw pointer refers to; without it the loaded item could
    // be gone while it is being examined.
    ItemPointer loaded;
    for (const THE_ITEM* item = parent; item; item = loaded.get()) {
        if (dynamic_cast<const THE_WEB_FOLDER*>(item))
            return false;
        // With parents 5, 7, 5 the second visit to 5 stops the loop. Each item's class is tested
        // before this check, so a cycle without a web folder still gives true.
        if (std::find(seen.begin(), seen.end(), item->ID) != seen.end())
            break;
        seen.push_back(item->ID);
        // The argument is evaluated before the assignment, so the current item is still held while
        // its parent is being loaded.
        loaded = loadParent(*item);
    }
    return true;
}

// Delegates to the row constructor, which derived factories call with their own row so that they
// don't register as kind 0.
FACTORY_FOLDER::FACTORY_FOLDER() : FACTORY_FOLDER(kindRow(folderKinds, ItemKind::folder)) {}

FACTORY_FOLDER::FACTORY_FOLDER(const ItemKindRow& row) : FACTORY_KIND(row) {}

ItemPointer FACTORY_FOLDER::createItem(int32_t id) const { return make<THE_FOLDER>(id); }

FACTORY_LOCAL_FOLDER::FACTORY_LOCAL_FOLDER(const ItemKindRow& row) : FACTORY_FOLDER(row) {}

// ---- Sync and source folders ----

FACTORY_SYNC_FOLDER::FACTORY_SYNC_FOLDER() : FACTORY_SYNC_FOLDER(kindRow(folderKinds, ItemKind::syncFolder)) {}

FACTORY_SYNC_FOLDER::FACTORY_SYNC_FOLDER(const ItemKindRow& row) : FACTORY_LOCAL_FOLDER(row) {}

ItemPointer FACTORY_SYNC_FOLDER::createItem(int32_t id) const { return make<THE_SYNC_FOLDER>(id); }

ItemCreateDialog* FACTORY_SYNC_FOLDER::getCreateForm() const { return localFolderForm(); }

// Virtual, so that getCreateForm and createWithDialog both follow an override and cannot disagree
// about the dialog.
SyncFolderCreateDialog* FACTORY_SYNC_FOLDER::localFolderForm() const { return services::syncFolderCreateForm().get(); }

ItemPointer FACTORY_SYNC_FOLDER::createWithDialog(THE_ITEM* parent) const
{
    const SyncFolderCreateDialog* dialog = localFolderForm();
    if (!dialog)
        return nullptr;
    // Virtual call: a derived factory gets an item of its own class here, and this body needs no
    // copy for each kind.
    ItemPointer item = createItem(0);
    auto* folder = dynamic_cast<THE_LOCAL_FOLDER*>(item.get());
    if (!folder)
        return nullptr;
    const STRING path = dialog->getLocalPath();
    const STRING description = dialog->getDescription();
    folder->setName(dialog->getName());
    folder->description = description;
    folder->setParent(parent, false);
    // "/work/src" becomes "/work/src/", while "/work/src/" stays as it is. An empty path stays
    // empty, since adding the slash would turn "no mapping" into the root directory.
    folder->localPath = path.isEmpty() || path.endsWith("/") ? path : path + '/';
    folder->save();
    return item;
}

FACTORY_SOURCE_FOLDER::FACTORY_SOURCE_FOLDER() : FACTORY_SYNC_FOLDER(kindRow(folderKinds, ItemKind::sourceFolder)) {}

ItemPointer FACTORY_SOURCE_FOLDER::createItem(int32_t id) const { return make<THE_SOURCE_FOLDER>(id); }

SyncFolderCreateDialog* FACTORY_SOURCE_FOLDER::localFolderForm() const { return services::sourceFolderCreateForm().get(); }

// ---- The roots and the kinds the program makes ----

FACTORY_RELEASE_FOLDER::FACTORY_RELEASE_FOLDER() : FACTORY_KIND(kindRow(folderKinds, ItemKind::release)) {}

ItemPointer FACTORY_RELEASE_FOLDER::createItem(int32_t id) const { return make<THE_RELEASE_FOLDER>(id); }

ItemCreateDialog* FACTORY_RELEASE_FOLDER::getCreateForm() const { return services::releaseCreateForm().get(); }

namespace {

// A new release below the parent, named, described and numbered so; stored.
ItemPointer storeRelease(const FACTORY_RELEASE_FOLDER& factory, THE_ITEM* parent, const STRING& name,
                         const STRING& description, const ReleaseNumbers& numbers)
{
    ItemPointer item = factory.createItem(0);
    // The reference cast throws std::bad_cast on a mismatch instead of giving null; the factory
    // passed in creates exactly this class.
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
    // The name is taken from the dialog as it stands and not built from the numbers, so the two
    // can differ.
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
    // The unsigned reading reaches beyond int32: 2147483647 passes, 2147483648 is refused here
    // instead of turning negative in the cast.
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
    // Without a new name the numbers come from the source's fields, not from its display name,
    // which therefore need not look like a release number.
    if (newName.isEmpty()) {
        copy.setName(source.getDisplayName());
        copy.description = source.description;
        copy.majorRelease = original->majorRelease;
        copy.minorRelease = original->minorRelease;
        copy.patchRelease = original->patchRelease;
    } else {
        copy.setName(newName);
        copy.description = STRING();
        // Splitting bytes is sound because in UTF-8 the byte of '.' never occurs inside a longer
        // character.
        const std::string name = newName.utf8Bytes();
        // The order of the pointers ties the first, second and third field to major, minor and
        // patch.
        int32_t* const numbers[] = {&copy.majorRelease, &copy.minorRelease, &copy.patchRelease};
        std::size_t start = 0;
        for (int32_t* number : numbers) {
            // A start beyond the size means that the previous field was the last. A start equal to
            // the size is still a field, the empty one after a trailing dot.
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
    // Set before save so that the link to the source is stored with the copy.
    copy.COPYID = source.ID;
    copy.save();
    return item;
}

FACTORY_FOLDER_REF::FACTORY_FOLDER_REF() : FACTORY_KIND(kindRow(folderKinds, ItemKind::folderReference)) {}

ItemPointer FACTORY_FOLDER_REF::createItem(int32_t id) const { return make<THE_FOLDER_REF>(id); }

FACTORY_XSLT_FOLDER::FACTORY_XSLT_FOLDER() : FACTORY_KIND(kindRow(folderKinds, ItemKind::xsltFolder)) {}

ItemPointer FACTORY_XSLT_FOLDER::createItem(int32_t id) const
{
    return make<THE_XSLT_FOLDER>(id, NewItemName::kindName);
}

// ---- Registration, in the order of the kind table's unit ----

namespace {

// Objects of one unit are initialised in the order of their definitions, so moving these lines
// changes the registration order. The kind table is constexpr and therefore ready before any of
// them is constructed.
const FACTORY_PUBLIC_TEMPLATE_FOLDER publicTemplateFolderFactory{
    kindRow(folderKinds, ItemKind::publicTemplateFolder)};
const FACTORY_PERSONAL_TEMPLATE_FOLDER personalTemplateFolderFactory{
    kindRow(folderKinds, ItemKind::personalTemplateFolder)};
const FACTORY_FOLDER folderFactory;
const FACTORY_PERSONAL_FOLDER personalFolderFactory{kindRow(folderKinds, ItemKind::personalFolder)};
const FACTORY_COMPANY_FOLDER companyFolderFactory{kindRow(folderKinds, ItemKind::companyFolder)};
const FACTORY_XSLT_FOLDER xsltFolderFactory;
const FACTORY_BOOKMARK_FOLDER bookmarkFolderFactory{kindRow(folderKinds, ItemKind::bookmarkFolder)};
const FACTORY_SYNC_FOLDER syncFolderFactory;
const FACTORY_FOLDER_REF folderRefFactory;
const FACTORY_SOURCE_FOLDER sourceFolderFactory;
const FACTORY_RELEASE_FOLDER releaseFolderFactory;

} // namespace

// Defined below the factory objects because it uses releaseFolderFactory.
ItemPointer FACTORY_SOURCE_FOLDER::createWithDialog(THE_ITEM* parent) const
{
    // The qualified call runs the base body, but the virtual calls inside it still pick this
    // class's createItem and dialog.
    ItemPointer folder = FACTORY_SYNC_FOLDER::createWithDialog(parent);
    // The sync dialog is a virtual base of the source dialog, and from a virtual base only
    // dynamic_cast can go down.
    const auto* dialog = dynamic_cast<const SourceFolderCreateDialog*>(localFolderForm());
    if (!folder || !dialog)
        return folder;
    const ReleaseNumbers numbers = dialog->getRelease();
    // All three must be zero to skip the release: 0.0.1 still makes one.
    if (numbers.majorRelease == 0 && numbers.minorRelease == 0 && numbers.patchRelease == 0)
        return folder;
    // The folder is already saved at this point, so the release gets a stored parent.
    storeRelease(releaseFolderFactory, folder.get(), releaseText(numbers), STRING(), numbers);
    return folder;
}
