#pragma once
// The web folder of web publishing: its subtree exported as a static web site, and the
// menu folders whose children make the site's menu.
//
// The export root is the folder's local directory, or "web/" in the user's private
// temporary folder when a page is asked for there. Every written path is joined from
// item names below the root (joinBelow), so no row can place a file outside it.
// Pages:
// - a folder's page is "index.html" in its directory: its toXml (1, 0) transformed by
//   the nearest file item named "folder.xsl" from the folder up to the web folder, or
//   "index.xml", the document itself, without one;
// - a file item of type "text/xml" is checked, given its language links (a
//   translation), its repository references rewritten and transformed by the
//   stylesheet its xml-stylesheet instruction names by repository path, and written
//   under its local name with ".html" for ".xml" (as XML under its own name without a
//   stylesheet);
// - any other file item is its current version copied byte for byte, checked against
//   its stored checksum.
// "menu.xml" in the root holds one entry per child of each menu folder of the web
// folder. Stylesheets and what they import or read come only from repository items
// and the run's menu (document('menu.xml')): nothing of the exporting user's files can
// reach a public site.
//
// The log is the folder's name and ".log" in the private temporary folder, appended:
// "Exported: " and the path of every written file, the text of every failure (a
// failure writes no file and the export goes on), and ">>> Schema check failed: "
// lines of the check (web_services.h).

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "Source/Ledra/repository/folders/folder_factories.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/web/web_export_jobs.h"
#include "qor/xml/node.h"
#include "qor/xml/xslt/transformator.h"

class THE_FILE;

// The file name of the folder pages' stylesheet, looked up from a folder upwards.
constexpr const char* folderStylesheetName = "folder.xsl";
// The menu's file in the export root, and the name stylesheets read it by.
constexpr const char* menuFileName = "menu.xml";

// Where stylesheets read their imports and documents: only the repository's XML file
// items, by the repository path of the URI, so that a stylesheet cannot read the
// user's local files; a URI ending in "\menu.xml" gets the menu when it is not null.
// LibraryException for anything else.
qor::xml::XsltLoader repositoryXsltLoader(const std::string* menu);
// A repository path as a path of URI steps ('\' to '/'), against which the engine
// resolves a stylesheet's relative references among the repository's items.
qor::STRING asUriPath(const qor::STRING& repositoryPath);

class THE_WEB_SITE_FOLDER : public THE_WEB_FOLDER {
public:
    using THE_WEB_FOLDER::THE_WEB_FOLDER;
    ~THE_WEB_SITE_FOLDER() override;

    // Exports the item (a file's page, or a folder's index page) with the menu, into
    // the local directory or, with toTemporary, into the private temporary folder's
    // "web/"; the path written and its MIME type. ItemError "Don't know local path"
    // when the folder has no local directory and toTemporary is clear; ItemError with
    // the logged text when the item's page could not be written.
    qor::STRING exportItem(THE_ITEM& item, bool toTemporary, qor::STRING& mimeType) override;
    // The index page of the folder item: "text/html" with a folder stylesheet,
    // "text/xml" without. As exportItem otherwise.
    qor::STRING exportFolderIndex(THE_ITEM& item, bool toTemporary, qor::STRING& mimeType) override;
    // Exports the whole subtree into the local directory, with the menu; when a
    // failure was logged, a box names the log. Reported as "Exporting" with each name;
    // a stop ends the walk. Always false: nothing of the repository changes.
    // ItemError "Don't know local path" without a directory.
    bool refresh(bool interactive, std::ostream* log) override;
    // THE_ITEM's rule: every kind with a create form that accepts the folder.
    void getCreatableFactories(FactoryList& list) override;

    // During an export: the root element "stylesheet" in the XSLT namespace of the
    // XSL item at the repository path, parsed once per run and kept with its document
    // (checked once, a failure logged); null when there is no such item or root.
    qor::xml::Element* getStylesheet(const qor::STRING& path);
    // Checks the document, then transforms it with the stylesheet its xml-stylesheet
    // instruction names; the result, null without such an instruction. The failures of
    // the transform.
    std::unique_ptr<qor::xml::Document> transformDocument(qor::xml::Document& document);
    // Reads the XML file item, checks it unless noCheck, gives it its language links
    // and its references rewritten, transforms and writes it at target (".html" for
    // ".xml" when transformed); the written path, its MIME type in mimeType. The
    // failures of reading, transforming and writing, before anything is written.
    qor::STRING exportFile(THE_FILE& file, const qor::STRING& target, bool noCheck, qor::STRING& mimeType);

    // The path of the folder's log.
    qor::STRING logPath();

    struct Run;

private:
    // Runs body within a new export run into the root (toTemporary as above).
    template <class Body>
    qor::STRING withRun(bool toTemporary, Body body);
    // The page or copy of one item; empty (and a line in the log) when it failed.
    qor::STRING exportOne(THE_ITEM& item, qor::STRING& mimeType);
    qor::STRING writeFolderIndex(THE_ITEM& folder, qor::STRING& mimeType);
    // A stored file's copy in the site, its folders made; ItemError for a name that
    // leaves the root, or without a version.
    StoredCopy plannedCopy(THE_FILE& file);
    // The pages of the item's children and of everything below them; true when a stop
    // ended the walk.
    bool exportTree(THE_ITEM& item);
    // The document transformed by the XSL item at the repository path.
    std::unique_ptr<qor::xml::Document> transformWith(qor::xml::Document& document, const qor::STRING& stylesheetPath);
    void writeMenu();
    void check(qor::xml::Document& document);

    Run* run = nullptr; // the export under way; null outside one
};

// A folder whose children are the entries of the site's menu.
class THE_MENU_FOLDER : public THE_FOLDER {
public:
    using THE_FOLDER::THE_FOLDER;
};

// Kind 14, below a folder outside every web folder, created with the sync folder's
// dialog: name, description, and the local path with '/' appended, stored with its
// mapping row.
class FACTORY_WEB_FOLDER : public FACTORY_SYNC_FOLDER {
public:
    FACTORY_WEB_FOLDER();
    ItemPointer createItem(int32_t id) const override;
};

// Kind 15, below a web or menu folder, created with the shared item dialog.
class FACTORY_MENU_FOLDER : public FACTORY_KIND<FACTORY_SIMPLE_BASE> {
public:
    FACTORY_MENU_FOLDER();
    ItemPointer createItem(int32_t id) const override;
};
