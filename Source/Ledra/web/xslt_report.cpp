/*
 * Turns an item's XML export into a report with a stylesheet kept in the repository. Stylesheets
 * are found by convention: below the root of the XSLT folders, a folder bearing the name of the
 * item's kind holds those offered for it. One function creates these folders, one lists their
 * stylesheets for an item, and the last runs the chosen one and writes the result to the temporary
 * folder. The kind table drives both creation and look-up, so the two agree on which kinds have
 * reports.
 */
#include "Source/Ledra/web/xslt_report.h"

#include <climits>
#include <string_view>

#include "Source/Ledra/repository/files/file_xml.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/web/translations.h"
#include "Source/Ledra/web/web_site_folder.h"
#include "qor/file.h"
#include "qor/xml/xslt/transformator.h"

using qor::STRING;

// The -1 ends the list for the loops below, which run while the value is not negative; new kinds
// go before it.
const int reportKinds[] = {ItemKind::folder,        ItemKind::syncFolder, ItemKind::sourceFolder,
                           ItemKind::release,       ItemKind::taskList,   ItemKind::companyFolder,
                           ItemKind::webFolder,     ItemKind::testFolder, -1};

bool isReportKind(int kind)
{
    for (const int* k = reportKinds; *k >= 0; ++k)
        if (*k == kind)
            return true;
    return false;
}

// Can be run repeatedly: a kind whose folder exists is skipped, so only missing ones are added.
void createReportFolders()
{
    const ItemPointer root = getVolumeRoot(ItemKind::xsltFolder);
    // A user who may not add items there leaves them to one who may.
    if ((root->loadPermissions() & ItemPermission::addItems) == 0)
        return;
    for (const int* kind = reportKinds; *kind >= 0; ++kind) {
        const char* name = getKindName(*kind);
        if (!name || loadChildByName(root->ID, name))
            continue;
        const ItemPointer folder = createItemOfType(ItemKind::folder, 0);
        folder->setName(name);
        folder->PARENTID = root->ID;
        try {
            folder->save();
        } catch (const ItemError&) {
            // Another start made it since the look-up: that one serves.
            if (!loadChildByName(root->ID, name))
                throw;
        }
    }
}

std::vector<qor::SharedObjectPointer<THE_FILE>> reportStylesheets(THE_ITEM& item)
{
    std::vector<qor::SharedObjectPointer<THE_FILE>> stylesheets;
    // An item without a factory counts as the virtual root, which is not among the report kinds,
    // so it gets an empty list.
    const int kind = item.factory ? item.factory->getItemType() : ItemKind::virtualRoot;
    const char* kindName = getKindName(kind);
    if (!isReportKind(kind) || !kindName)
        return stylesheets;
    const ItemPointer root = getVolumeRoot(ItemKind::xsltFolder);
    const ItemPointer folder = loadChildByName(root->ID, kindName);
    if (!folder)
        return stylesheets;
    // Takes null as well, so the casts below need no check of their own; files of another type are
    // left out.
    const auto offer = [&](const qor::SharedObjectPointer<THE_FILE>& file) {
        if (file && file->mimeType == "text/xsl")
            stylesheets.push_back(file);
    };
    const ItemList& children = folder->loadChildren();
    for (uint32_t i = 0; i < children.size(); ++i) {
        // A language document is not offered itself: each of its translations is tested and listed
        // as a stylesheet of its own.
        if (dynamic_cast<THE_LANGUAGE_DOC*>(children[i].get()))
            for (const auto& translation : translationsOf(*children[i]))
                offer(translation);
        else
            offer(qor::SharedObjectPointer<THE_FILE>(dynamic_cast<THE_FILE*>(children[i].get())));
    }
    return stylesheets;
}

STRING reportStylesheetName(THE_FILE& stylesheet)
{
    if (!dynamic_cast<THE_LANGUAGE_ITEM*>(&stylesheet))
        return stylesheet.getDisplayName();
    const STRING path = getLocalFilePath(stylesheet, nullptr);
    // Keeps what follows the last slash: in "a/b/x.xsl", 9 characters with that slash at index 3,
    // the right 9 - 3 - 1 = 5 give "x.xsl".
    return path.rightString(path.getLength() - path.searchCharBackwards('/') - 1);
}

ReportResult runXsltReport(THE_ITEM& item, THE_FILE& stylesheet, StatusSink& sink)
{
    ReportResult result;
    // A true status means stop; the result then goes back as it was created, without a path, and
    // no file is written.
    if (sink.setStatus(reportTitle, reportExporting))
        return result;
    // The made-up file name below the item gives relative references a base inside the repository:
    // "\A\B\report.xml" becomes "/A/B/report.xml" for the engine.
    qor::xml::Document source(getItemPath(item) + "\\report.xml");
    // Straight into the engine's tree; what that cannot hold as the export's text would
    // give it crosses as the element tree.
    qor::xml::SourceTree tree(asUriPath(source.fileName));
    item.writeXml(tree, UINT_MAX, 0);
    // The second export uses the same arguments as the first, so both routes carry the same
    // content; release hands the element over to the document.
    if (!tree.isBuilt())
        source.addObject(item.toXml(UINT_MAX, 0).release(), true);
    if (sink.setStatus(reportTitle, reportTransforming))
        return result;

    // The stylesheet's bytes only as they were stored.
    checkedStoredChecksum(existingVersion(stylesheet, 0));
    const std::unique_ptr<qor::xml::Document> document = loadXmlDocumentOf(stylesheet);
    const STRING stylesheetPath = getItemPath(stylesheet);
    // The root points into the document, which therefore has to live until the transform is done.
    qor::xml::Element* root =
        document ? document->findElement("stylesheet", qor::xml::xsltNamespace) : nullptr;
    if (!root)
        throw ItemError("No stylesheet: " + stylesheet.getDisplayName());
    // Relative imports resolve among the repository's items, as the source's do.
    document->fileName = asUriPath(stylesheetPath);
    source.fileName = asUriPath(source.fileName);
    // No menu is passed, as a report runs outside a site export; imports and documents come from
    // repository items only.
    qor::xml::Transformator processor(&source, root, qor::xml::WebAccess{}, repositoryXsltLoader(nullptr));
    if (tree.isBuilt())
        processor.transform(tree);
    else
        processor.transform();
    const STRING content = processor.result ? processor.result->generateDoc() : STRING();
    const bool hasRoot = processor.result && processor.result->getRoot();
    // Tested before writing, so an empty outcome leaves the previous report file in place.
    if (!hasRoot || content.isEmpty())
        throw ItemError("Empty report: " + stylesheet.getDisplayName());

    // The answer is ignored here: with the transform done, a stop no longer holds back the file.
    sink.setStatus(reportTitle, reportWriting);
    result.isXml = processor.method != "html";
    // The names are fixed, so a new report replaces the last one of the same type.
    result.path = getTempDirectory() + (result.isXml ? "result.xml" : "result.html");
    qor::replaceFile(result.path, std::string_view(content.getText(), content.getLength()), 0600, 0);
    return result;
}
