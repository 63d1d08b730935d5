#pragma once
// The folders that stand for local directories. A folder reference mirrors a
// directory below a sync folder and keeps that directory's dates. A local folder (the
// sync and source folders, the release, and the web folder of web publishing) is
// mapped to a directory of its own per user and computer: the row of I_LOCAL_FOLDER
// for the logged-in user and this computer, read with the folder and written when it
// is saved with a path. Every item below a mapped folder has the local path of its
// parent followed by its name; an unmapped release shares its parent's directory.
// Their factories are folder_factories.h.

#include <iosfwd>

#include "Source/Ledra/repository/folders/folder.h"

class THE_FOLDER_REF : public THE_FOLDER {
public:
    using THE_FOLDER::THE_FOLDER;

    // THE_ITEM::save (no directory is made or renamed), then the created and modified
    // dates the item held before are written back over the stamp of the save, in
    // the row and in memory; one transaction.
    void save() override;
    // Another created date asks Add Version, Delete Version or Modify, as the dates of a
    // version do; the modified date follows every save and asks nothing.
    void checkOwnColumnsToSave() override;
    // Empty: the refresh makes the contents, not the user.
    void getCreatableFactories(FactoryList& list) override;
    // "FOLDER_REF_BITMAP"; the icon stays the folder's.
    ItemIcon getOverlayBitmap() override;

    // Brings the folder in line with its local directory (folder_refresh.cpp): every
    // regular file becomes a file reference and every sub-directory a folder reference,
    // a file whose last-write time changed (to the second) gets its new dates and, when
    // its content changed, its new checksum and EXIF data, and the references whose
    // entry is gone are purged. Each change is a line of the log (when given): "File
    // Created: ", "Folder Created: ", "File MD5 Changed: ", "File Updated: ",
    // "Deleted: " or "Folder Date Changed: " with the item path. Interactive runs
    // descend into existing sub-folders and never wait (their directories are opened
    // and listed a few ahead of their turn, on threads of their own; a failure is
    // raised when the sub-folder's turn comes); unattended ones wait before each step
    // until the user has been idle for a minute. Each entry and child is reported as
    // "Refreshing" with its name; a stop ends the refresh between steps.
    // The directory is read as mirrored_directory.h says (no link, pipe, socket or
    // device leads the refresh anywhere); an entry matches the child of exactly its
    // name, else one equal without case that no entry names exactly; an entry of the
    // other kind than its child, or with a name no item may carry, is left alone. A
    // name that another client stored meanwhile is taken as stored, a child another
    // client purged meanwhile is no error. True when anything was created, updated or
    // purged; then the loaded children are dropped.
    // ItemError "Don't know local path" without a path; the listing's OpenReadError
    // when the directory is missing or cannot be listed, and ItemError "Local directory
    // is empty: " and the path for a sync folder with children whose directory lists
    // nothing (an unmounted share), both before anything changes; the checksum's, the
    // saves' and the purges' failures, keeping what was done before.
    virtual bool refresh(bool interactive, std::ostream* log);
};

class THE_LOCAL_FOLDER : public THE_FOLDER_REF {
public:
    using THE_FOLDER_REF::THE_FOLDER_REF;

    // The ID of the I_LOCAL_FOLDER row of the logged-in user and this computer; 0 while
    // there is none.
    int32_t localFolderId = 0;
    // That row's directory, ending with '/'; empty: not mapped on this computer. (It
    // hides THE_ITEM::localPath, the cache of getPath.)
    qor::STRING localPath;

    // THE_ITEM's load, then the mapping of the logged-in user and this computer (the
    // computer name compared without case; of several rows the one with the lowest
    // ID), its path given a final '/' when it lacks one. Without a row both fields
    // keep what they held.
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // THE_FOLDER::save (which creates the mapped directory of a new folder when it is
    // missing), then, when localPath is not empty, the mapping: a new row of the
    // logged-in user and this computer under a new key, or the path of the row of
    // localFolderId (a new row when that one is gone). An empty localPath writes
    // nothing and leaves a row written before as it is. The failures of THE_FOLDER::save
    // come before the mapping is written.
    void save() override;
    // None: the save writes none of the reference's dates, and the mapping is the
    // user's own row.
    void checkOwnColumnsToSave() override {}
    // localPath when the folder is mapped here, else THE_ITEM's path (the parent's
    // path and NAME; empty outside mapped folders).
    qor::STRING getPath(THE_ITEM* parent) override;
    // ItemError "Cannot purge items not deleted" for a movable folder outside the trash
    // and "Cannot purge item" when canDelete (true, false) says no, both without a line
    // break; then the mappings of every user and computer are deleted, and
    // THE_ITEM::purge runs. A stop requested during the check ends it quietly.
    void purge() override;
    // None.
    ItemIcon getOverlayBitmap() override;

protected:
    bool pathFollowsName() override;
};

class THE_SYNC_FOLDER : public THE_LOCAL_FOLDER {
public:
    using THE_LOCAL_FOLDER::THE_LOCAL_FOLDER;
    // Empty.
    void getCreatableFactories(FactoryList& list) override;
    // "SYNC_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
};

class THE_SOURCE_FOLDER : public THE_LOCAL_FOLDER {
public:
    using THE_LOCAL_FOLDER::THE_LOCAL_FOLDER;
    // THE_ITEM's rule: every kind with a create form that accepts the folder.
    void getCreatableFactories(FactoryList& list) override;
    // The source folder list (source_folder_list.cpp): eight columns, Status and
    // Links after Size.
    const ItemColumn* getColumns() override;
    int getColumnCount() override;
    const int* getDefaultColumnWidths() override;
    // Loads the children when they are not loaded, then sorts them by sortColumn with
    // compareChildren; not stable.
    void sortChildren() override;
    // By Status (column kind 6, negative for descending): the local status of the
    // files (THE_FILE_BASE::getLocalStatus without refresh), empty for other children;
    // "OK" after every other text, the others compared without case, so that ascending
    // gives the children that are no files, then missing, newer, older, reserved and
    // OK. Equal statuses, and every other column, as THE_ITEM::compareChildren orders.
    static int compareChildren(THE_ITEM& a, THE_ITEM& b, int column);
    // Columns 0 to 5 as THE_ITEM draws them; 6 the child's local status (empty for a
    // child that is no file, or past the loaded children); 7 as THE_ITEM's Links.
    qor::STRING drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell) override;
    // "SOURCE_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
    // Writes the current version of each file child, read-only, into the folder's
    // directory (a file reserved on this computer left alone; a link at a file's name
    // replaced, never written through; a name that is no single path step skipped;
    // the directory reached from the mapped one without links, made when missing);
    // without a path no files are written. Interactive runs then refresh the source
    // folders below and the release with the highest number (the first of equal
    // ones). Reported as "Refreshing" with each name; a stop ends the walk. Always
    // false; the log is not used. The failures of the writes and of the directory.
    bool refresh(bool interactive, std::ostream* log) override;
};

class THE_RELEASE_FOLDER : public THE_SOURCE_FOLDER {
public:
    using THE_SOURCE_FOLDER::THE_SOURCE_FOLDER;

    // The release number, major.minor.patch; ITEM_TREE's MAJOR_RELEASE, MINOR_RELEASE
    // and PATCH_RELEASE.
    int32_t majorRelease = 0;
    int32_t minorRelease = 0;
    int32_t patchRelease = 0;

    // THE_LOCAL_FOLDER's load, then the three numbers (0 for a null column).
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // THE_LOCAL_FOLDER's save, then the three numbers, in one transaction.
    void save() override;
    // Other numbers ask Add Version, Delete Version or Modify.
    void checkOwnColumnsToSave() override;
    // localPath when mapped here; otherwise the path of the parent (given or loaded),
    // without the release's name: the release shares its source folder's directory.
    // Empty without a parent.
    qor::STRING getPath(THE_ITEM* parent) override;
    // "RELEASE_FOLDER_BITMAP".
    ItemIcon getBitmap() override;

protected:
    bool pathFollowsName() override;
};

// A local folder whose subtree is exported as a static web site into its directory.
// Its kind, factory and export belong to web publishing; the folder kinds need the
// class to keep sync and source folders out of web folders.
class THE_WEB_FOLDER : public THE_LOCAL_FOLDER {
public:
    using THE_LOCAL_FOLDER::THE_LOCAL_FOLDER;

    // Exports the item into the folder's local directory (toTemporary false) or into
    // the temporary directory, and returns the path of the file it produced; the MIME
    // type text goes with it, and the export may set it. The web export is not built
    // yet: ItemError "Not available yet: exportItem".
    virtual qor::STRING exportItem(THE_ITEM& item, bool toTemporary, qor::STRING& mimeType);
    // The same for the index page of a folder (the folder and its children). Not built
    // yet: ItemError "Not available yet: exportFolderIndex".
    virtual qor::STRING exportFolderIndex(THE_ITEM& item, bool toTemporary, qor::STRING& mimeType);
};
