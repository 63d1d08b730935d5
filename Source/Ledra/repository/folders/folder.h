#pragma once
// The plain folder and the volume roots that no user creates: THE_FOLDER, which keeps
// the local directory of a folder below a mapped folder in step with its name, the
// personal, bookmark, company and XSLT folders derived from it, and the two template
// folders, which derive from THE_ITEM directly and so count as no folder wherever a
// kind asks whether its parent is one. Their factories are folder_factories.h; the
// folders mapped to local directories are local_folder.h.

#include "Source/Ledra/repository/items/item.h"

class THE_FOLDER : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;

    // THE_ITEM::save, with the folder's local directory kept in step, in one
    // transaction (a savepoint inside the caller's): the path and ID are taken before
    // the row is stored. With a path whose directory is missing, a new folder creates
    // it (one level; qor::MakeDirectoryError), and a stored folder whose path follows
    // its name renames the directory of its name as loaded (loadedName joined below
    // the same directory, which must be the folder's path at load) to the path; never
    // over anything that has the new name, also when it appears meanwhile (both stay
    // then), and qor::WriteError naming the path when the system refuses. A directory
    // that cannot be made or renamed undoes the row; a rollback of the row removes the
    // directory made (while empty) or renames it back. Nothing else on disk changes: a
    // path that exists, a folder moved elsewhere, a name as loaded that leaves the
    // directory.
    void save() override;
    // "FOLDER_BITMAP".
    ItemIcon getBitmap() override;

protected:
    // Whether the local path is the parent's path with NAME appended, so that a new
    // name is a new directory name; a folder mapped to a directory of its own says no.
    virtual bool pathFollowsName();
};

class THE_PERSONAL_FOLDER : public THE_FOLDER {
public:
    using THE_FOLDER::THE_FOLDER;
    // "PERSONAL_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
};

class THE_BOOKMARK_FOLDER : public THE_PERSONAL_FOLDER {
public:
    using THE_PERSONAL_FOLDER::THE_PERSONAL_FOLDER;
    // Empty: bookmarks are made by their action, nothing is created here by hand.
    void getCreatableFactories(FactoryList& list) override;
    // "BOOKMARK_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
};

class THE_COMPANY_FOLDER : public THE_FOLDER {
public:
    using THE_FOLDER::THE_FOLDER;
    // "COMPANY_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
};

class THE_XSLT_FOLDER : public THE_COMPANY_FOLDER {
public:
    using THE_COMPANY_FOLDER::THE_COMPANY_FOLDER;
    // Nothing in the XSLT volume root; in its sub-folders only the file kind (when
    // one is registered): they hold the stylesheets the users add.
    void getCreatableFactories(FactoryList& list) override;
    // "XSLT_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
};

class THE_PERSONAL_TEMPLATE_FOLDER : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;
    // "TEMPLATE_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
};

class THE_PUBLIC_TEMPLATE_FOLDER : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;
    // "TEMPLATE_FOLDER_BITMAP".
    ItemIcon getBitmap() override;
};
