#pragma once
// The four document kinds and their factories: the file (1), the file reference (10),
// the multi-language document (16) and its translation (17). Each factory is one
// static object of file_kinds.cpp, registered before the program's entry function
// runs; the loaders make the items of rows through them, and the main window makes
// new ones through their create dialogs.
//
// The create dialogs are windows of the program: what a factory reads of them after
// OK is the small interface below, which the program's forms implement and install
// here at start-up. A file reference is created with the shared item create dialog
// (item_factory.h).

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_factory.h"

// What the new-file dialog hands the file factory.
class FileCreateDialog : public virtual ItemCreateDialog {
public:
    // The local file whose bytes become the first version; may be empty.
    virtual qor::STRING getFilePath() const = 0;
    // The template file chosen to start from; null for none ("<NONE>").
    virtual ItemPointer getTemplate() const = 0;
    // Whether the new item is reserved for the user at once ("Reserve").
    virtual bool getReserve() const = 0;

protected:
    ~FileCreateDialog() = default;
};

// The dialog of a new multi-language document adds the name of its first translation;
// its template is not used.
class LanguageDocCreateDialog : public virtual FileCreateDialog {
public:
    virtual qor::STRING getDefaultLanguage() const = 0;

protected:
    ~LanguageDocCreateDialog() = default;
};

// Install the program's dialogs (null: none); each returns the one it replaces.
FileCreateDialog* setFileCreateForm(FileCreateDialog* dialog);
LanguageDocCreateDialog* setLanguageDocCreateForm(LanguageDocCreateDialog* dialog);
FileCreateDialog* setLanguageItemCreateForm(FileCreateDialog* dialog);

// The parent rule of the file and of the kinds made as files: below any folder and
// below both kinds of template folder.
bool belowFolderOrTemplateFolder(const THE_ITEM* parent);

// The versioned file.
class FACTORY_FILE : public FACTORY_KIND<> {
public:
    // Also what a test makes a file object with by hand.
    static constexpr uint32_t kindFlags = ItemKindFlags::target | ItemKindFlags::movable | ItemKindFlags::copyable |
                                          ItemKindFlags::versioned;

    FACTORY_FILE();
    // A THE_FILE.
    ItemPointer createItem(int32_t id) const override;
    // The new-file dialog.
    ItemCreateDialog* getCreateForm() const override;
    // A new file named and described as the dialog says, below the parent, its first
    // version the chosen file, reserved when asked, stored; from a template, a copy of
    // the template (which keeps its own reservation). Null without a dialog; the
    // failures of setParent, reserve, copyTo and save.
    ItemPointer createWithDialog(THE_ITEM* parent) const override;

protected:
    // For the kinds made as files, each with its own row.
    explicit FACTORY_FILE(const ItemKindRow& row);
};

// The file found in a mirrored directory: below a sync folder or a folder reference,
// never below another local folder.
class FACTORY_FILE_REF : public FACTORY_KIND<FACTORY_SIMPLE_BASE> {
public:
    FACTORY_FILE_REF();
    // A THE_FILE_REF.
    ItemPointer createItem(int32_t id) const override;
};

// The multi-language document: below any folder.
class FACTORY_LANGUAGE_DOC : public FACTORY_KIND<> {
public:
    FACTORY_LANGUAGE_DOC();
    // A THE_LANGUAGE_DOC.
    ItemPointer createItem(int32_t id) const override;
    ItemCreateDialog* getCreateForm() const override;
    // The document, stored, and its first translation named by the default language,
    // its first version the chosen file, reserved when asked, stored. Null without a
    // dialog; a document whose translation fails stays.
    ItemPointer createWithDialog(THE_ITEM* parent) const override;
};

// A translation: below a multi-language document only.
class FACTORY_LANGUAGE_ITEM : public FACTORY_KIND<> {
public:
    FACTORY_LANGUAGE_ITEM();
    // A THE_LANGUAGE_ITEM.
    ItemPointer createItem(int32_t id) const override;
    ItemCreateDialog* getCreateForm() const override;
    // A new translation as the dialog says, its first version the chosen file,
    // reserved when asked, stored. Null without a dialog.
    ItemPointer createWithDialog(THE_ITEM* parent) const override;
};
