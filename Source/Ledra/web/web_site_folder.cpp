#include "Source/Ledra/web/web_site_folder.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/file_xml.h"
#include "Source/Ledra/repository/folders/local_path.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/web/web_export_jobs.h"
#include "Source/Ledra/web/web_services.h"
#include "frond/dialogs.h"
#include "qor/detail/os.h"
#include "qor/file.h"
#include "qor/xml/xslt/transformator.h"
#include "qor/number_text.h"

using qor::STRING;
using qor::xml::Document;
using qor::xml::Element;

namespace {

using namespace ItemKindFlags;

constexpr const char* schemaFailedLine = ">>> Schema check failed: ";
constexpr const char* exportedLine = "Exported: ";
constexpr const char* exportingTitle = "Exporting";
constexpr mode_t pageMode = 0644;

// Every file the run writes lies below the root, joined from item names.
STRING withFinalSlash(const STRING& path) { return path.isEmpty() || path.endsWith("/") ? path : path + "/"; }

std::string text(const STRING& value) { return std::string(value.getText(), value.getLength()); }

// The children in manual order (ORDERING, ties by display name without case), as the
// XML export orders them.
std::vector<ItemPointer> childrenInOrder(THE_ITEM& item)
{
    const ItemList& loaded = item.loadChildren();
    std::vector<ItemPointer> children;
    for (uint32_t i = 0; i < loaded.size(); ++i)
        children.push_back(loaded[i]);
    std::stable_sort(children.begin(), children.end(), [](const ItemPointer& a, const ItemPointer& b) {
        if (a->ORDERING != b->ORDERING)
            return a->ORDERING < b->ORDERING;
        return qor::CI_STRING(a->getDisplayName()).compare(b->getDisplayName()) < 0;
    });
    return children;
}

// The path of the file "to" relative to the folder of the file "from"; both are paths
// joined below one root.
STRING relativeHref(const STRING& from, const STRING& to)
{
    const std::string a = text(from);
    const std::string b = text(to);
    std::size_t common = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '/')
            common = i + 1;
    std::string href;
    for (std::size_t i = common; i < a.size(); ++i)
        if (a[i] == '/')
            href += "../";
    return STRING((href + b.substr(common)).c_str());
}

// A repository path as a path of URI steps ('\' to '/'), so that the engine resolves
// a stylesheet's relative references among the repository's items; and back.
} // namespace

STRING asUriPath(const STRING& repositoryPath)
{
    STRING path = repositoryPath;
    path.replaceChar('\\', '/');
    return path;
}

namespace {


// The repository path of a URI the engine resolved (it escapes blanks and more).
STRING repositoryPathOf(const STRING& uri)
{
    std::string path = text(uri);
    if (path.rfind("file://", 0) == 0)
        path.erase(0, 7);
    std::string decoded;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && qor::hexDigitValue(path[i + 1]) >= 0 && qor::hexDigitValue(path[i + 2]) >= 0) {
            decoded += static_cast<char>(qor::hexDigitValue(path[i + 1]) * 16 + qor::hexDigitValue(path[i + 2]));
            i += 2;
        } else {
            decoded += path[i] == '/' ? '\\' : path[i];
        }
    }
    return STRING(decoded.c_str());
}

bool endsWithXml(const STRING& path) { return path.getLength() >= 4 && path.endsWithI(".xml"); }

// The page name of a transformed XML file: ".html" for ".xml".
STRING htmlName(const STRING& path)
{
    return endsWithXml(path) ? path.subString(0, path.getLength() - 4) + ".html" : path + ".html";
}

bool isXmlFile(const THE_ITEM& item)
{
    const auto* file = dynamic_cast<const THE_FILE*>(&item);
    return file && file->mimeType == "text/xml";
}

// The href the document's xml-stylesheet names as a repository path: absolute as
// written, else below the folder of the document's own path.
STRING stylesheetPathOf(const Document& document)
{
    STRING type;
    STRING href = document.getStyleSheet(type);
    if (href.isEmpty() || (!type.isEmpty() && type != "text/xsl"))
        return STRING();
    href.replaceChar('/', '\\');
    if (href.beginsWith("\\"))
        return href;
    const std::string own = text(document.fileName);
    const std::size_t slash = own.rfind('\\');
    return STRING(own.substr(0, slash == std::string::npos ? 0 : slash + 1).c_str()) + href;
}

// A page under a name that nothing has yet goes into a file without a name, linked
// there once written: one change of the folder, where a file made beside and renamed
// over the name takes two. Whatever has the name (a link too) is replaced, never written
// through, and a failed write leaves no file.
void writePage(const STRING& path, const STRING& content)
{
    const std::string name = qor::systemName(path);
    if (!qor::os::exists(name)) {
        const int unnamed = qor::os::createUnnamedFile(qor::folderOf(name), pageMode);
        if (unnamed >= 0) {
            const bool written = qor::os::writeAll(unnamed, content.getText(), content.getLength());
            const int error = errno;
            const bool linked = written && qor::os::calls.link(qor::os::descriptorName(unnamed).c_str(), name.c_str()) == 0;
            qor::os::close(unnamed);
            if (!written)
                throw qor::WriteError(path, error);
            if (linked)
                return;
        }
    }
    qor::replaceFile(path, std::string_view(content.getText(), content.getLength()), pageMode, 0);
}

} // namespace

// ---- Stylesheets from the repository ----

qor::xml::XsltLoader repositoryXsltLoader(const std::string* menu)
{
    return [menu](const STRING& uri) -> std::string {
        const STRING repositoryPath = repositoryPathOf(uri);
        const std::string name = text(repositoryPath);
        const std::string menuName = std::string("\\") + menuFileName;
        if (menu && name.size() >= menuName.size() &&
            name.compare(name.size() - menuName.size(), menuName.size(), menuName) == 0)
            return *menu;
        const std::unique_ptr<Document> read = loadXmlDocument(repositoryPath);
        if (!read)
            throw qor::LibraryException("Not a document of the repository", uri);
        return text(read->generateDoc());
    };
}

// ---- The run ----

struct THE_WEB_SITE_FOLDER::Run {
    struct Stylesheet {
        std::unique_ptr<Document> document;
        Element* root = nullptr;
        // Compiled on its first page and kept for the run's other pages.
        std::unique_ptr<qor::xml::Transformator> processor;
    };

    STRING root; // ends with '/'
    std::ofstream log;
    std::ostream* alsoLog = nullptr; // the caller's
    std::map<std::string, Stylesheet> stylesheets;
    std::map<int32_t, STRING> pages; // by item id: the page's path, empty for none
    std::string menu;
    int failures = 0;
    std::set<std::string> folders; // made during the run
    std::map<int32_t, std::vector<ItemPointer>> children; // by item id, read once

    // The item's children in manual order, their files' current versions read in one
    // statement for all of them.
    const std::vector<ItemPointer>& childrenOf(THE_ITEM& item)
    {
        const auto known = children.find(item.ID);
        if (known != children.end())
            return known->second;
        std::vector<ItemPointer> list = childrenInOrder(item);
        std::map<int32_t, THE_FILE_VERSION> versions;
        bool read = false;
        for (const ItemPointer& child : list) {
            auto* file = dynamic_cast<THE_FILE*>(child.get());
            if (!file || file->currentVersion)
                continue;
            if (!read)
                versions = THE_FILE_VERSION::loadCurrentBelow(item.ID);
            read = true;
            const auto version = versions.find(file->fileId);
            if (version != versions.end())
                file->takeCurrentVersion(version->second);
        }
        return children[item.ID] = std::move(list);
    }

    // The folders of the path, made once per run.
    void makeFolderOf(const STRING& path)
    {
        const std::string folder = qor::folderOf(text(path));
        if (folders.insert(folder).second)
            qor::makePath(path);
    }

    // Copies of stored files and, in a walk, the pages' writes, each on a thread of its
    // own; the stored copies queued and not yet taken, by job, with their targets.
    WebExportJobs copies;
    WebExportJobs writes;
    bool writesAhead = false;
    std::map<std::size_t, STRING> untakenCopies;

    ~Run()
    {
        try {
            settle(true);
        } catch (const std::exception&) {
            // The log could not be written: nothing more to say.
        }
    }

    // Lines wait behind the page writes logged before them, so that the log keeps the
    // walk's order.
    void line(const STRING& value)
    {
        waiting.push_back({value, noWrite, STRING(), nullptr});
        settle(false);
    }
    void failed(const STRING& value)
    {
        ++failures;
        line(value);
    }
    // Writes the page of the document as text, then logs it; a failure is logged as the
    // item's. In a walk the text is made and written on the writes' thread, else here,
    // its failure thrown.
    void writePageOf(const STRING& page, std::unique_ptr<Document> document, THE_ITEM& item)
    {
        makeFolderOf(page);
        if (!writesAhead) {
            writePage(page, document->generateDoc());
            line(exportedLine + page);
            return;
        }
        // The document is freed here, where it was made: freeing it on the other thread
        // makes both wait for the heap's lock.
        const std::shared_ptr<const Document> written(std::move(document));
        const std::size_t job = writes.push([page, written] { writePage(page, written->generateDoc()); });
        waiting.push_back({exportedLine + page, job, getItemPath(item) + ": ", written});
        settle(false);
    }
    // Logs the waiting lines whose writes are done, with wait all of them.
    void settle(bool wait)
    {
        while (!waiting.empty()) {
            const Waiting& next = waiting.front();
            if (next.write != noWrite) {
                if (!wait && !writes.isDone(next.write))
                    return;
                try {
                    writes.take(next.write);
                    say(next.text);
                } catch (const std::exception& failure) {
                    ++failures;
                    say(next.failedAs + failure.what());
                }
            } else {
                say(next.text);
            }
            waiting.pop_front();
        }
    }

private:
    static constexpr std::size_t noWrite = static_cast<std::size_t>(-1);
    struct Waiting {
        STRING text;
        std::size_t write; // the page write it waits for, or noWrite
        STRING failedAs;   // the failure's line without its text
        std::shared_ptr<const Document> written; // the page's document, until logged
    };
    std::deque<Waiting> waiting;

    void say(const STRING& value)
    {
        log << value.getText() << '\n';
        if (alsoLog)
            *alsoLog << value.getText() << '\n';
    }
};

THE_WEB_SITE_FOLDER::~THE_WEB_SITE_FOLDER() = default;

STRING THE_WEB_SITE_FOLDER::logPath()
{
    // One file in the private folder, whatever the name holds.
    STRING name = getDisplayName();
    name.replaceChar('/', '_');
    return getTempDirectory() + name + ".log";
}

// ---- Where pages go ----

namespace {

// The names from below the web folder down to the item, joined by '/'; false when the
// item is not below the web folder.
bool stepsBelow(THE_ITEM& web, THE_ITEM& item, STRING& steps)
{
    std::vector<STRING> names;
    std::vector<int32_t> seen;
    ItemPointer holder;
    for (THE_ITEM* at = &item; at; at = holder.get()) {
        if (at->ID == web.ID) {
            steps = STRING();
            for (auto name = names.rbegin(); name != names.rend(); ++name)
                steps = steps.isEmpty() ? *name : steps + "/" + *name;
            return true;
        }
        if (std::find(seen.begin(), seen.end(), at->ID) != seen.end())
            return false;
        seen.push_back(at->ID);
        names.push_back(at->getDisplayName());
        holder = loadParent(*at);
    }
    return false;
}

} // namespace

namespace {

// The directory of a folder below the root (the root for the web folder itself), or
// empty when a name would leave it.
STRING folderDirectory(THE_ITEM& web, THE_ITEM& folder, const STRING& root)
{
    STRING steps;
    if (!stepsBelow(web, folder, steps))
        return STRING();
    if (steps.isEmpty())
        return root;
    const STRING joined = joinBelow(root, {steps});
    return joined.isEmpty() ? joined : withFinalSlash(joined);
}

// Whether the path lies inside the root as joinBelow would join it.
bool insideRoot(const STRING& root, const STRING& path)
{
    if (path.isEmpty() || !path.beginsWith(root.getText()))
        return false;
    return joinBelow(root, {STRING(path.getText() + root.getLength())}) == path;
}

// The nearest file item named folder.xsl from the folder up to the web folder.
qor::SharedObjectPointer<THE_FILE> folderStylesheet(THE_ITEM& web, THE_ITEM& folder)
{
    std::vector<int32_t> seen;
    ItemPointer holder;
    for (THE_ITEM* at = &folder; at; at = holder.get()) {
        if (std::find(seen.begin(), seen.end(), at->ID) != seen.end())
            break;
        seen.push_back(at->ID);
        const ItemPointer found = loadChildByName(at->ID, folderStylesheetName);
        if (auto* file = dynamic_cast<THE_FILE*>(found.get()))
            return qor::SharedObjectPointer<THE_FILE>(file);
        if (at->ID == web.ID)
            break;
        holder = loadParent(*at);
    }
    return nullptr;
}

} // namespace

namespace {

// The local file name of a file below the web folder, in its folder's directory (a
// translation in its document's); empty when a name leaves the root.
STRING localPageOf(THE_ITEM& web, THE_FILE& file, const STRING& root)
{
    ItemPointer parent = loadParent(file);
    if (parent && dynamic_cast<THE_LANGUAGE_DOC*>(parent.get()))
        parent = loadParent(*parent);
    const STRING directory = parent ? folderDirectory(web, *parent, root) : STRING();
    const STRING page = directory.isEmpty() ? STRING() : file.makeLocalPath(directory);
    return insideRoot(root, page) ? page : STRING();
}

// The page of an item below the web folder: a folder's index, an XML file's page, a
// file's copy; empty for an item that has none or whose names leave the root.
STRING pageOf(THE_ITEM& web, THE_ITEM& item, const STRING& root, std::map<int32_t, STRING>& pages)
{
    const auto known = pages.find(item.ID);
    if (known != pages.end())
        return known->second;
    STRING page;
    if (dynamic_cast<THE_FOLDER*>(&item)) {
        const STRING directory = folderDirectory(web, item, root);
        if (!directory.isEmpty())
            page = directory + (folderStylesheet(web, item) ? "index.html" : "index.xml");
    } else if (auto* file = dynamic_cast<THE_FILE*>(&item)) {
        page = localPageOf(web, *file, root);
        if (!page.isEmpty() && isXmlFile(*file)) {
            const std::unique_ptr<Document> document = loadXmlDocumentOf(*file);
            if (document && !stylesheetPathOf(*document).isEmpty())
                page = htmlName(page);
        }
    }
    if (!insideRoot(root, page))
        page = STRING();
    pages[item.ID] = page;
    return page;
}

} // namespace

// ---- The check, the stylesheets and the transform ----

void THE_WEB_SITE_FOLDER::check(Document& document)
{
    const WebDocumentCheck checkDocument = services::webDocumentCheck().get();
    if (!checkDocument)
        return;
    const STRING problem = checkDocument(document);
    document.clearSchemaInfo();
    if (!problem.isEmpty() && run)
        run->line(schemaFailedLine + document.fileName + " " + problem);
}

Element* THE_WEB_SITE_FOLDER::getStylesheet(const STRING& path)
{
    if (!run)
        return nullptr;
    const std::string key = text(path);
    const auto cached = run->stylesheets.find(key);
    if (cached != run->stylesheets.end())
        return cached->second.root;
    Run::Stylesheet& entry = run->stylesheets[key];
    entry.document = loadXmlDocument(path);
    if (!entry.document)
        return nullptr;
    check(*entry.document);
    entry.root = entry.document->findElement("stylesheet", qor::xml::xsltNamespace);
    // Relative imports and documents resolve among the repository's items.
    entry.document->fileName = asUriPath(path);
    return entry.root;
}

std::unique_ptr<Document> THE_WEB_SITE_FOLDER::transformDocument(Document& document)
{
    check(document);
    const STRING path = stylesheetPathOf(document);
    return path.isEmpty() ? nullptr : transformWith(document, path);
}

std::unique_ptr<Document> THE_WEB_SITE_FOLDER::transformWith(Document& document, const STRING& stylesheetPath)
{
    Element* stylesheet = getStylesheet(stylesheetPath);
    if (!stylesheet)
        throw ItemError("No stylesheet: " + stylesheetPath);
    // Only repository items and the run's menu: a stylesheet cannot read the exporting
    // user's files into the site.
    const qor::xml::XsltLoader loader = repositoryXsltLoader(run ? &run->menu : nullptr);
    // The engine resolves the source's relative references as the stylesheet's.
    const STRING repositoryName = document.fileName;
    document.fileName = asUriPath(repositoryName);
    struct NameBack {
        Document& document;
        STRING name;
        ~NameBack() { document.fileName = name; }
    } nameBack{document, repositoryName};
    std::unique_ptr<qor::xml::Transformator>& processor = run->stylesheets[text(stylesheetPath)].processor;
    if (!processor)
        processor = std::make_unique<qor::xml::Transformator>(&document, stylesheet, qor::xml::WebAccess{}, loader);
    processor->source = &document;
    if (!processor->transform())
        throw ItemError("No page from the stylesheet: " + stylesheetPath);
    return std::move(processor->result);
}

// ---- Pages ----

namespace {

// The language links of a translation: one "language" element per translation of its
// document, in child order, appended to the root.
void addLanguageLinks(THE_ITEM& web, THE_FILE& file, Document& document, const STRING& target, const STRING& root,
                      std::map<int32_t, STRING>& pages)
{
    if (!dynamic_cast<THE_LANGUAGE_ITEM*>(&file))
        return;
    const ItemPointer parent = loadParent(file);
    Element* top = document.getRoot();
    if (!parent || !dynamic_cast<THE_LANGUAGE_DOC*>(parent.get()) || !top)
        return;
    for (const ItemPointer& translation : childrenInOrder(*parent)) {
        if (!dynamic_cast<THE_LANGUAGE_ITEM*>(translation.get()))
            continue;
        const STRING page = pageOf(web, *translation, root, pages);
        if (page.isEmpty())
            continue;
        STRING name = translation->getDisplayName();
        if (name.beginsWith("_"))
            name = STRING(name.getText() + 1);
        auto* link = new qor::xml::Any("language");
        link->setStringAttribute("xmlns", webContentNamespaceUri);
        link->setStringAttribute("name", name);
        link->setStringAttribute("href", relativeHref(target, page));
        top->addObject(link, true);
    }
}

// href and src values that are repository paths of items inside the web folder become
// the relative paths of those items' pages.
void rewriteReferences(THE_ITEM& web, Element& element, const STRING& target, const STRING& root,
                       std::map<int32_t, STRING>& pages)
{
    // The stylesheet instruction keeps the repository path the export reads.
    if (dynamic_cast<const qor::xml::StyleSheet*>(&element))
        return;
    for (uint32_t i = 0; i < element.getNumAttributes(); ++i) {
        const qor::CI_STRING name(element.getAttributeNameAt(i));
        if (name != "href" && name != "src")
            continue;
        const STRING value = element.getAttributeValueAt(i);
        if (!value.beginsWith("\\"))
            continue;
        const ItemPointer item = loadItemByPath(value);
        if (!item)
            continue;
        const STRING page = pageOf(web, *item, root, pages);
        if (!page.isEmpty())
            element.setAttributeValue(i, relativeHref(target, page));
    }
    for (uint32_t i = 0; i < element.getNumObjects(); ++i)
        if (Element* child = element.getElement(i))
            rewriteReferences(web, *child, target, root, pages);
}

} // namespace

STRING THE_WEB_SITE_FOLDER::exportFile(THE_FILE& file, const STRING& target, bool noCheck, STRING& mimeType)
{
    const STRING path = getItemPath(file);
    std::unique_ptr<Document> document = loadXmlDocumentOf(file);
    if (!document || !document->getRoot())
        throw ItemError("Not an XML document: " + path);
    // The target as the page will be named, so that relative links start there.
    const STRING stylesheetPath = stylesheetPathOf(*document);
    const STRING page = !stylesheetPath.isEmpty() && !target.endsWith(".html") ? htmlName(target) : target;
    addLanguageLinks(*this, file, *document, page, run->root, run->pages);
    rewriteReferences(*this, *document, page, run->root, run->pages);
    // One check of the document as it is exported; transformDocument checks first.
    if (!stylesheetPath.isEmpty()) {
        run->writePageOf(page, noCheck ? transformWith(*document, stylesheetPath) : transformDocument(*document), file);
        mimeType = "text/html";
    } else {
        if (!noCheck)
            check(*document);
        run->writePageOf(page, std::move(document), file);
        mimeType = "text/xml";
    }
    run->pages[file.ID] = page;
    return page;
}

STRING THE_WEB_SITE_FOLDER::writeFolderIndex(THE_ITEM& folder, STRING& mimeType)
{
    if (!dynamic_cast<THE_FOLDER*>(&folder))
        throw ItemError("No folder: " + folder.getDisplayName());
    const STRING page = pageOf(*this, folder, run->root, run->pages);
    if (page.isEmpty())
        throw ItemError("Illegal item name: " + folder.getDisplayName());
    auto document = std::make_unique<Document>(getItemPath(folder) + "\\index.xml");
    document->addObject(folder.toXml(1, 0).release(), true);
    if (const qor::SharedObjectPointer<THE_FILE> stylesheet = folderStylesheet(*this, folder)) {
        run->writePageOf(page, transformWith(*document, getItemPath(*stylesheet)), folder);
        mimeType = "text/html";
    } else {
        run->writePageOf(page, std::move(document), folder);
        mimeType = "text/xml";
    }
    return page;
}

STRING THE_WEB_SITE_FOLDER::exportOne(THE_ITEM& item, STRING& mimeType)
{
    if (dynamic_cast<THE_FOLDER*>(&item))
        return writeFolderIndex(item, mimeType);
    auto* file = dynamic_cast<THE_FILE*>(&item);
    if (!file)
        return STRING();
    if (!isXmlFile(*file)) {
        const StoredCopy copy = plannedCopy(*file);
        placeStoredCopy(copy);
        mimeType = file->mimeType;
        run->line(exportedLine + copy.target);
        return copy.target;
    }
    // An XML file's page name follows from its document, which exportFile reads.
    const STRING page = localPageOf(*this, *file, run->root);
    if (page.isEmpty())
        throw ItemError("Illegal item name: " + item.getDisplayName());
    return exportFile(*file, page, false, mimeType);
}

StoredCopy THE_WEB_SITE_FOLDER::plannedCopy(THE_FILE& file)
{
    const STRING page = pageOf(*this, file, run->root, run->pages);
    if (page.isEmpty())
        throw ItemError("Illegal item name: " + file.getDisplayName());
    run->makeFolderOf(page);
    return {existingVersion(file, 0), page};
}

namespace {

bool holdsPages(const THE_ITEM& item)
{
    return dynamic_cast<const THE_FOLDER*>(&item) || dynamic_cast<const THE_LANGUAGE_DOC*>(&item);
}

} // namespace

namespace {
constexpr std::size_t noCopy = static_cast<std::size_t>(-1);
} // namespace

bool THE_WEB_SITE_FOLDER::exportTree(THE_ITEM& item)
{
    const std::vector<ItemPointer>& children = run->childrenOf(item);
    // The stored files are copied on a thread of their own while the pages are made
    // here; a copy that cannot be planned fails again at its turn.
    std::vector<std::size_t> copyOf(children.size(), noCopy);
    for (std::size_t i = 0; i < children.size(); ++i) {
        auto* file = dynamic_cast<THE_FILE*>(children[i].get());
        if (!file || isXmlFile(*file))
            continue;
        try {
            const StoredCopy copy = plannedCopy(*file);
            copyOf[i] = run->copies.push([copy] { placeStoredCopy(copy); });
            run->untakenCopies[copyOf[i]] = copy.target;
        } catch (const std::exception&) {
        }
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        const ItemPointer& child = children[i];
        if (statusSink().isStopRequested())
            return true;
        statusSink().pushStatus(exportingTitle, child->getDisplayName());
        STRING mimeType;
        try {
            if (copyOf[i] != noCopy) {
                const STRING target = run->untakenCopies[copyOf[i]];
                run->untakenCopies.erase(copyOf[i]);
                run->copies.take(copyOf[i]);
                run->line(exportedLine + target);
            } else {
                exportOne(*child, mimeType);
            }
        } catch (const std::exception& failure) {
            run->failed(getItemPath(*child) + ": " + failure.what());
        }
        statusSink().popStatus();
        if (holdsPages(*child) && exportTree(*child))
            return true;
    }
    return false;
}

void THE_WEB_SITE_FOLDER::writeMenu()
{
    Document document(getItemPath(*this) + "\\" + menuFileName);
    auto* menu = new qor::xml::Any("menu");
    menu->setStringAttribute("xmlns", webContentNamespaceUri);
    document.addObject(menu, true);
    const STRING target = run->root + menuFileName;
    for (const ItemPointer& child : run->childrenOf(*this)) {
        if (!dynamic_cast<THE_MENU_FOLDER*>(child.get()))
            continue;
        for (const ItemPointer& entry : run->childrenOf(*child)) {
            const STRING page = pageOf(*this, *entry, run->root, run->pages);
            if (page.isEmpty())
                continue;
            auto* line = new qor::xml::Any("entry");
            line->setStringAttribute("name", entry->getDisplayName());
            line->setStringAttribute("href", relativeHref(target, page));
            menu->addObject(line, true);
        }
    }
    const STRING content = document.generateDoc();
    run->menu = text(content);
    run->makeFolderOf(target);
    writePage(target, content);
    run->line(exportedLine + target);
}

// ---- The entries ----

template <class Body>
STRING THE_WEB_SITE_FOLDER::withRun(bool toTemporary, Body body)
{
    Run current;
    current.root = toTemporary ? getTempDirectory() + "web/" : withFinalSlash(localPath);
    if (current.root.isEmpty())
        throw ItemError("Don't know local path");
    qor::makePath(current.root);
    const STRING log = logPath();
    current.log.open(qor::systemName(log), std::ios::app);
    if (!current.log)
        throw qor::OpenWriteError(log.getText(), errno);
    struct Ending {
        Run*& run;
        ~Ending() { run = nullptr; }
    } ending{run};
    run = &current;
    writeMenu();
    return body(current);
}

namespace {

// The page of one item; a failure is logged and raised.
template <class Export>
STRING loggedExport(THE_WEB_SITE_FOLDER::Run& run, THE_ITEM& item, Export exportPage)
{
    try {
        return exportPage();
    } catch (const std::exception& failure) {
        run.failed(getItemPath(item) + ": " + failure.what());
        throw;
    }
}

} // namespace

STRING THE_WEB_SITE_FOLDER::exportItem(THE_ITEM& item, bool toTemporary, STRING& mimeType)
{
    return withRun(toTemporary, [&](Run& current) {
        return loggedExport(current, item, [&] { return exportOne(item, mimeType); });
    });
}

STRING THE_WEB_SITE_FOLDER::exportFolderIndex(THE_ITEM& item, bool toTemporary, STRING& mimeType)
{
    return withRun(toTemporary, [&](Run& current) {
        return loggedExport(current, item, [&] { return writeFolderIndex(item, mimeType); });
    });
}

bool THE_WEB_SITE_FOLDER::refresh(bool interactive, std::ostream* log)
{
    withRun(false, [&](Run& current) {
        current.alsoLog = log;
        STRING mimeType;
        try {
            writeFolderIndex(*this, mimeType);
        } catch (const std::exception& failure) {
            current.failed(getItemPath(*this) + ": " + failure.what());
        }
        current.writesAhead = true;
        if (exportTree(*this)) {
            // What was copied beyond the stop is in the site: the log says so.
            current.copies.stop();
            for (const auto& [job, target] : current.untakenCopies)
                if (current.copies.succeeded(job))
                    current.line(exportedLine + target);
        }
        current.settle(true);
        if (current.failures > 0 && interactive)
            frond::messageBox({QString::fromUtf8("Some items were not exported. See the log: ") +
                                   QString::fromUtf8(logPath().getText()),
                               QString::fromUtf8("Refresh"), frond::buttonOk, frond::BoxIcon::warning});
        return STRING();
    });
    return false;
}

void THE_WEB_SITE_FOLDER::getCreatableFactories(FactoryList& list) { THE_ITEM::getCreatableFactories(list); }
