// The document kinds' factories, one static object each, and the create dialogs they
// read.

#include "Source/Ledra/repository/files/file_kinds.h"

#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/repository_services.h"

using qor::STRING;

using namespace ItemKindFlags;

namespace {

// The file reference's parent rule. In this order: a sync folder is a local folder, and
// every local folder a folder reference; the other local folders (source folders,
// releases, web folders) keep files of their own.
bool belowMirroringFolder(const THE_ITEM* parent)
{
    if (belowClass<THE_SYNC_FOLDER>(parent))
        return true;
    if (belowClass<THE_LOCAL_FOLDER>(parent))
        return false;
    return belowClass<THE_FOLDER_REF>(parent);
}

// The kind table of the document kinds: code, kind name, kind flags, parent rule.
constexpr ItemKindRow documentKinds[] = {
    {ItemKind::file, "File", FACTORY_FILE::kindFlags, belowFolderOrTemplateFolder},
    {ItemKind::fileReference, "File Reference", target, belowMirroringFolder},
    {ItemKind::multiLanguageDoc, "Multi Language Doc", container | target | movable | copyable, belowClass<THE_FOLDER>},
    {ItemKind::translation, "Translation", target, belowClass<THE_LANGUAGE_DOC>},
};

// The kinds' objects, in this order, made by this unit's static initialisation.
const FACTORY_FILE fileFactory;
const FACTORY_FILE_REF fileReferenceFactory;
const FACTORY_LANGUAGE_DOC languageDocFactory;
const FACTORY_LANGUAGE_ITEM languageItemFactory;

// Names and describes a new item and places it below the parent.
void place(THE_ITEM& item, const STRING& name, const STRING& description, THE_ITEM* parent)
{
    item.setName(name);
    item.description = description;
    item.setParent(parent, false);
}

// Reserves a new file for the user when asked, then stores it.
ItemPointer reserveAndSave(const ItemPointer& item, bool reserve)
{
    if (reserve)
        static_cast<THE_FILE&>(*item).reserve(0);
    item->save();
    return item;
}

// A new file item of the factory's kind below the parent, named as given, its first
// version the dialog's file, reserved when asked, stored.
ItemPointer newFileBelow(const FACTORY_BASE& factory, const FileCreateDialog& dialog, const STRING& name,
                         THE_ITEM* parent)
{
    ItemPointer item = factory.createItem(0);
    place(*item, name, dialog.getDescription(), parent);
    static_cast<THE_FILE&>(*item).sourcePath = dialog.getFilePath();
    return reserveAndSave(item, dialog.getReserve());
}

} // namespace

FileCreateDialog* setFileCreateForm(FileCreateDialog* dialog) { return services::fileCreateForm().install(dialog); }

LanguageDocCreateDialog* setLanguageDocCreateForm(LanguageDocCreateDialog* dialog)
{
    return services::languageDocCreateForm().install(dialog);
}

FileCreateDialog* setLanguageItemCreateForm(FileCreateDialog* dialog) { return services::languageItemCreateForm().install(dialog); }

// ---- FACTORY_FILE ----

bool belowFolderOrTemplateFolder(const THE_ITEM* parent)
{
    // The template folders are no THE_FOLDER, yet they hold the files that new files
    // start from.
    return belowClass<THE_FOLDER>(parent) || belowClass<THE_PUBLIC_TEMPLATE_FOLDER>(parent) ||
           belowClass<THE_PERSONAL_TEMPLATE_FOLDER>(parent);
}

FACTORY_FILE::FACTORY_FILE() : FACTORY_FILE(kindRow(documentKinds, ItemKind::file)) {}

FACTORY_FILE::FACTORY_FILE(const ItemKindRow& row) : FACTORY_KIND(row) {}

ItemPointer FACTORY_FILE::createItem(int32_t id) const { return make<THE_FILE>(id); }

ItemCreateDialog* FACTORY_FILE::getCreateForm() const { return services::fileCreateForm().get(); }

ItemPointer FACTORY_FILE::createWithDialog(THE_ITEM* parent) const
{
    const FileCreateDialog* dialog = services::fileCreateForm().get();
    if (!dialog)
        return nullptr;
    const ItemPointer templateFile = dialog->getTemplate();
    if (!templateFile)
        return newFileBelow(*this, *dialog, dialog->getName(), parent);

    // The template stays as it is, its reservation included: the copy gets only the
    // Reserve box's. The copy takes the new name at once: the template's own may be
    // taken in the parent (the template may lie there).
    CopyMap copyMap;
    const ItemPointer item = templateFile->copyTo(copyMap, parent, false, false, dialog->getName());
    if (!item)
        return nullptr;
    place(*item, dialog->getName(), dialog->getDescription(), parent);
    static_cast<THE_FILE&>(*item).sourcePath = STRING();
    return reserveAndSave(item, dialog->getReserve());
}

// ---- FACTORY_FILE_REF ----

FACTORY_FILE_REF::FACTORY_FILE_REF() : FACTORY_KIND(kindRow(documentKinds, ItemKind::fileReference)) {}

ItemPointer FACTORY_FILE_REF::createItem(int32_t id) const { return make<THE_FILE_REF>(id); }

// ---- FACTORY_LANGUAGE_DOC ----

FACTORY_LANGUAGE_DOC::FACTORY_LANGUAGE_DOC() : FACTORY_KIND(kindRow(documentKinds, ItemKind::multiLanguageDoc)) {}

ItemPointer FACTORY_LANGUAGE_DOC::createItem(int32_t id) const { return make<THE_LANGUAGE_DOC>(id); }

ItemCreateDialog* FACTORY_LANGUAGE_DOC::getCreateForm() const { return services::languageDocCreateForm().get(); }

ItemPointer FACTORY_LANGUAGE_DOC::createWithDialog(THE_ITEM* parent) const
{
    const LanguageDocCreateDialog* dialog = services::languageDocCreateForm().get();
    if (!dialog)
        return nullptr;
    const ItemPointer document = createItem(0);
    place(*document, dialog->getName(), dialog->getDescription(), parent);
    document->save();
    newFileBelow(languageItemFactory, *dialog, dialog->getDefaultLanguage(), document.get());
    return document;
}

// ---- FACTORY_LANGUAGE_ITEM ----

FACTORY_LANGUAGE_ITEM::FACTORY_LANGUAGE_ITEM() : FACTORY_KIND(kindRow(documentKinds, ItemKind::translation)) {}

ItemPointer FACTORY_LANGUAGE_ITEM::createItem(int32_t id) const { return make<THE_LANGUAGE_ITEM>(id); }

ItemCreateDialog* FACTORY_LANGUAGE_ITEM::getCreateForm() const { return services::languageItemCreateForm().get(); }

ItemPointer FACTORY_LANGUAGE_ITEM::createWithDialog(THE_ITEM* parent) const
{
    const FileCreateDialog* dialog = services::languageItemCreateForm().get();
    return dialog ? newFileBelow(*this, *dialog, dialog->getName(), parent) : nullptr;
}
