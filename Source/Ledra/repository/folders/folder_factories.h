#pragma once
// The factories of the eleven folder kinds, one static object each, registered by
// this unit's static initialisation in the order of the kind table: public template,
// personal template, folder, personal, company, XSLT, bookmark, sync folder, folder
// reference, source folder, release. Also what the create dialogs of sync and source
// folders hand their factories, and where the program installs those dialogs.

#include <cstdint>

#include "Source/Ledra/repository/items/item_factory.h"

// What the sync folder's create dialog (and the web folder's, which is the same)
// hands its factory besides name and description: the local path as typed.
class SyncFolderCreateDialog : public virtual ItemCreateDialog {
public:
    virtual qor::STRING getLocalPath() const = 0;

protected:
    ~SyncFolderCreateDialog() = default;
};

// A release number: major.minor.patch.
struct ReleaseNumbers {
    int32_t majorRelease = 0;
    int32_t minorRelease = 0;
    int32_t patchRelease = 0;
};

// The text form of a release number, the release's NAME: "major.minor.patch".
qor::STRING releaseText(const ReleaseNumbers& numbers);

// What the release's dialog hands its factory besides name and description: the
// number as the dialog holds it.
class ReleaseCreateDialog : public virtual ItemCreateDialog {
public:
    virtual ReleaseNumbers getRelease() const = 0;

protected:
    ~ReleaseCreateDialog() = default;
};

// The source folder's create dialog adds the number of the folder's first release;
// 0.0.0 for none.
class SourceFolderCreateDialog : public virtual SyncFolderCreateDialog, public virtual ReleaseCreateDialog {
protected:
    ~SourceFolderCreateDialog() = default;
};

// The program's create dialogs of sync folders, source folders and releases (made once at program
// start); each returns the one it replaces. Null: the kind cannot be created.
SyncFolderCreateDialog* setSyncFolderCreateForm(SyncFolderCreateDialog* dialog);
SourceFolderCreateDialog* setSourceFolderCreateForm(SourceFolderCreateDialog* dialog);
ReleaseCreateDialog* setReleaseCreateForm(ReleaseCreateDialog* dialog);

// The parent rule of kind 0: below the virtual root (and any parent of an id below 1)
// and below every THE_FOLDER except a personal trash, which takes items only by force.
bool belowTopOrFolder(const THE_ITEM* parent);
// The parent rule of the local folders (sync, source, web and remote folders): below a
// folder, not at the top, and never inside a web folder, at any depth.
bool belowFolderOutsideWebFolders(const THE_ITEM* parent);

// Kind 0, made with the shared item create dialog.
class FACTORY_FOLDER : public FACTORY_KIND<FACTORY_SIMPLE_BASE> {
public:
    FACTORY_FOLDER();
    ItemPointer createItem(int32_t id) const override;

protected:
    // For the kinds made as folders, each with its own row.
    explicit FACTORY_FOLDER(const ItemKindRow& row);
};

// The base of the sync and source folders (and the web and remote folders).
class FACTORY_LOCAL_FOLDER : public FACTORY_FOLDER {
protected:
    explicit FACTORY_LOCAL_FOLDER(const ItemKindRow& row);
};

// Kind 2, created with the sync folder dialog.
class FACTORY_SYNC_FOLDER : public FACTORY_LOCAL_FOLDER {
public:
    FACTORY_SYNC_FOLDER();
    ItemPointer createItem(int32_t id) const override;
    // The dialog of localFolderForm.
    ItemCreateDialog* getCreateForm() const override;
    // The new folder named and described as the dialog says, below the parent
    // (setParent, no force), mapped to the typed path with a final '/' (none for an
    // empty path) and stored, which creates its directory when missing. Null without a
    // dialog; the failures of setParent and save (the row may be stored already when
    // the directory cannot be made).
    ItemPointer createWithDialog(THE_ITEM* parent) const override;

protected:
    explicit FACTORY_SYNC_FOLDER(const ItemKindRow& row);
    // The dialog the kind is created with.
    virtual SyncFolderCreateDialog* localFolderForm() const;
};

// Kind 3: as the sync folder, with the source folder dialog; a release number other
// than 0.0.0 makes the folder's first release below it.
class FACTORY_SOURCE_FOLDER : public FACTORY_SYNC_FOLDER {
public:
    FACTORY_SOURCE_FOLDER();
    ItemPointer createItem(int32_t id) const override;
    // The sync folder's creation, then the first release: a release named by the
    // number, without description, below the new folder, stored. Its failures come
    // after the folder is stored.
    ItemPointer createWithDialog(THE_ITEM* parent) const override;

protected:
    SyncFolderCreateDialog* localFolderForm() const override;
};

// Kind 4: below a source folder or a release. Its dialog and copy belong to the
// releases.
class FACTORY_RELEASE_FOLDER : public FACTORY_KIND<> {
public:
    FACTORY_RELEASE_FOLDER();
    ItemPointer createItem(int32_t id) const override;
    // The release dialog the program installed (setReleaseCreateForm); null: releases
    // are made only with their source folder and by copies.
    ItemCreateDialog* getCreateForm() const override;
    // The new release from the confirmed dialog: NAME the name text, the description
    // the memo's, below the parent (setParent, no force), the numbers the dialog's
    // positions; stored. Null without a dialog; the failures of setParent and save.
    ItemPointer createWithDialog(THE_ITEM* parent) const override;
    // Null unless the source is a release. Without a new name the copy keeps the
    // source's display name, description and numbers; with one it is named so, without
    // description, its numbers the first three fields of the name split at "." (a
    // missing or empty field 0), each read as an unsigned decimal number: the number
    // reading's error (qor::BadNumericFormatError, IntegerOverflowError also past the
    // largest int32) for a field that is none, before anything is stored. Then below
    // the parent (setParent, no force), COPYID the source's ID, stored.
    ItemPointer createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const override;
};

// Kind 11, made by the refresh of sync folders: below kinds 2 and 11 only.
class FACTORY_FOLDER_REF : public FACTORY_KIND<> {
public:
    FACTORY_FOLDER_REF();
    ItemPointer createItem(int32_t id) const override;
};

// Kind 18, made at start-up for the reports: below kind 18 only.
class FACTORY_XSLT_FOLDER : public FACTORY_KIND<> {
public:
    FACTORY_XSLT_FOLDER();
    ItemPointer createItem(int32_t id) const override;
};

// The volume roots, below nothing, each a class of its own (folder.h) and a naming:
// the personal ones by the kind name, " of " and the logged-in user's name; the shared
// ones by the kind name.
template <class Item, NewItemName naming>
class FACTORY_ROOT_OF : public FACTORY_ROOT_FOLDER {
public:
    explicit FACTORY_ROOT_OF(const ItemKindRow& row) : FACTORY_ROOT_FOLDER(row) {}
    ItemPointer createItem(int32_t id) const override { return make<Item>(id, naming); }
};

class THE_PERSONAL_FOLDER;
class THE_COMPANY_FOLDER;
class THE_BOOKMARK_FOLDER;
class THE_PERSONAL_TEMPLATE_FOLDER;
class THE_PUBLIC_TEMPLATE_FOLDER;
using FACTORY_PERSONAL_FOLDER = FACTORY_ROOT_OF<THE_PERSONAL_FOLDER, NewItemName::ofUser>;
using FACTORY_COMPANY_FOLDER = FACTORY_ROOT_OF<THE_COMPANY_FOLDER, NewItemName::kindName>;
using FACTORY_BOOKMARK_FOLDER = FACTORY_ROOT_OF<THE_BOOKMARK_FOLDER, NewItemName::ofUser>;
using FACTORY_PERSONAL_TEMPLATE_FOLDER = FACTORY_ROOT_OF<THE_PERSONAL_TEMPLATE_FOLDER, NewItemName::ofUser>;
using FACTORY_PUBLIC_TEMPLATE_FOLDER = FACTORY_ROOT_OF<THE_PUBLIC_TEMPLATE_FOLDER, NewItemName::kindName>;
