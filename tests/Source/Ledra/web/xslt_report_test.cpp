// XSLT reports on both engines: the report folders made once at start-up, the
// stylesheets offered by an item's kind, and the report's job: a fixture tree through
// a stylesheet equal to a golden page, XML output, a stop during the export, and the
// failures (no compile, a local import, a damaged or non-XML stylesheet, an empty
// result) that write nothing; a child the user may not see stays out of the export.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/repository/files/file_xml.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/web/xslt_report.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Runs the XSLT report job against a real repository on SQLite and PostgreSQL and checks the files
// it leaves in the temp directory. The report tests store a small item tree, put a stylesheet as a
// file item below the report folder named after a kind, and pass both to runXsltReport. A
// RecordingSink follows the job: its messages show how far the job came, and its stopAt ends the
// job early. Loaded items are released between set-up and use, so the job works from the stored
// rows and not from objects the test still holds.
std::string stylesheet(const std::string& method, const std::string& body)
{
    // The body goes in unescaped between single-quoted attributes, so callers pass well-formed
    // XSLT. The method decides the result file: "html" ends in result.html, "xml" in result.xml.
    return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:output method='" +
           method + "'/>" + body + "</xsl:stylesheet>";
}

// Every element's name and "name" attribute, nested as the export nests them.
const std::string treeXsl = stylesheet(
    "html", "<xsl:template match='/'><html><body><xsl:apply-templates select='*'/></body></html></xsl:template>"
            "<xsl:template match='*'><ul><li><xsl:value-of select='concat(name(), \": \", @name)'/></li>"
            "<xsl:apply-templates select='*[@name]'/></ul></xsl:template>");

class XsltReport : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // inserts below would run with no database.
        if (IsSkipped())
            return;
        // Each row is a ready quoted pair, giving for example values ( 'xml', 'text/xml' ).
        for (const char* row : {"'xml', 'text/xml'", "'xsl', 'text/xsl'"})
            run(std::string("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( ") + row + " )");
        // File names are appended by plain concatenation, so the directory must end in a
        // separator.
        temporary = bytes(getTempDirectory());
        // written() looks only at existence, so a result left by an earlier test would be taken
        // for this one's. Removing a file that does not exist is no error.
        for (const char* name : {"result.html", "result.xml"})
            std::filesystem::remove(temporary + name);
    }

    // A file item below the parent whose first version is the content.
    FilePointer fileIn(const ItemPointer& parent, const std::string& name, const std::string& content) const
    {
        // The parent's ID in front keeps sources of the same name apart: notes.txt below item 12
        // comes from "12-notes.txt", while the item itself is called notes.txt.
        return newFile(name.c_str(), parent->ID, source(std::to_string(parent->ID) + "-" + name, content));
    }

    ItemPointer xsltFolder(const char* kindName) const
    {
        // May run several times in one test, because createReportFolders adds nothing when the
        // folders exist.
        createReportFolders();
        const ItemPointer folder = loadChildByName(getVolumeRoot(ItemKind::xsltFolder)->ID, kindName);
        EXPECT_TRUE(folder) << kindName;
        return folder;
    }

    // The fixture tree: a folder with a file, a subfolder and a file in it, in manual
    // order (the subfolder first).
    ItemPointer tree() const
    {
        const ItemPointer top = store(ItemKind::folder, "Reports", mapped->ID);
        const ItemPointer sub = store(ItemKind::folder, "Sub", top->ID);
        const FilePointer notes = fileIn(top, "notes.txt", "notes");
        fileIn(sub, "inner.txt", "inner");
        // By name notes.txt would come before Sub when case is ignored; the saved ORDERING values
        // 1 and 2 fix the export order that the golden page and the XML test expect.
        sub->ORDERING = 1;
        sub->save();
        notes->ORDERING = 2;
        notes->save();
        // Makes the returned folder load its children anew, with the ORDERING values just saved.
        releaseLoadedItems();
        return loadItem(top->ID);
    }

    // Looks for both results, so a failure test need not know which output method its stylesheet
    // chose.
    bool written() const
    {
        return std::filesystem::exists(temporary + "result.html") || std::filesystem::exists(temporary + "result.xml");
    }

    std::string temporary;
};

TEST_P(XsltReport, FoldersAreMadeOnceForTheRegisteredKinds)
{
    createReportFolders();
    const ItemPointer root = getVolumeRoot(ItemKind::xsltFolder);
    std::vector<std::string> expected;
    // The kind list ends at a negative number. A kind without a name is left out of the
    // expectation, as it gets no folder.
    for (const int* kind = reportKinds; *kind >= 0; ++kind)
        if (const char* name = getKindName(*kind))
            expected.push_back(name);
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> made;
    const ItemList& children = root->loadChildren();
    for (uint32_t i = 0; i < children.size(); ++i)
        made.push_back(bytes(children[i]->getDisplayName()));
    // Only the set of names matters here, so both sides are sorted.
    std::sort(made.begin(), made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
    // The expected names come from getKindName too, so one literal name is checked independently
    // of it.
    EXPECT_TRUE(loadChildByName(root->ID, "Sync Folder")) << "the kind table's name";

    const ItemPointer folder = loadChildByName(root->ID, "Folder");
    fileIn(folder, "list.xsl", treeXsl);
    const std::string rows = rowCount();
    // Stands for a new program start: the folders must be found in the database, not among loaded
    // items.
    releaseLoadedItems();
    createReportFolders();
    EXPECT_EQ(rowCount(), rows) << "a second start makes none";
    EXPECT_EQ(columnOf(loadChildByName(root->ID, "Folder")->ID, "count(*)"), "1");
    // Looks below the ID from before the second call, so a folder deleted and made again would not
    // pass.
    EXPECT_TRUE(loadChildByName(folder->ID, "list.xsl")) << "the folder kept its child";
}

TEST_P(XsltReport, OffersTheStylesheetsOfTheItemsKind)
{
    const ItemPointer top = tree();
    // This test has not called createReportFolders yet, so the query must also cope with having
    // nothing to offer.
    EXPECT_TRUE(reportStylesheets(*top).empty()) << "no stylesheet yet";
    const ItemPointer folder = xsltFolder("Folder");
    fileIn(folder, "notes.txt", "not a stylesheet");
    // Stored before a.xsl, so the expected order a, b cannot come from the order of creation.
    fileIn(folder, "b.xsl", treeXsl);
    fileIn(folder, "a.xsl", treeXsl);
    // Belongs to another kind and must not appear among the stylesheets for a plain folder.
    fileIn(xsltFolder("Sync Folder"), "sync.xsl", treeXsl);
    releaseLoadedItems();

    std::vector<std::string> names;
    for (const auto& file : reportStylesheets(*loadItem(top->ID)))
        names.push_back(bytes(file->getDisplayName()));
    EXPECT_EQ(names, (std::vector<std::string>{"a.xsl", "b.xsl"}));
    const FilePointer file = newFile("plain.txt", top->ID);
    EXPECT_TRUE(reportStylesheets(*file).empty()) << "not on a file";
}

TEST_P(XsltReport, WritesTheGoldenPage)
{
    const ItemPointer top = tree();
    const FilePointer xsl = fileIn(xsltFolder("Folder"), "tree.xsl", treeXsl);
    RecordingSink sink;
    const ReportResult result = runXsltReport(*loadItem(top->ID), *xsl, sink);
    EXPECT_FALSE(result.isXml);
    EXPECT_EQ(bytes(result.path), temporary + "result.html");
    // A comparison of whole files, so white space and line ends count as well.
    EXPECT_EQ(readBytes(temporary + "result.html"), readBytes(LEDRA_WEB_REPORT_GOLDEN));
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"Report Exporting", "Report Transforming", "Report Writing"}));
}

TEST_P(XsltReport, XmlOutputIsAnXmlResult)
{
    const ItemPointer top = tree();
    const FilePointer xsl = fileIn(xsltFolder("Folder"), "copy.xsl",
                                   stylesheet("xml", "<xsl:template match='/'><names><xsl:for-each select='//*[@name]'>"
                                                     "<n><xsl:value-of select='@name'/></n></xsl:for-each></names>"
                                                     "</xsl:template>"));
    RecordingSink sink;
    const ReportResult result = runXsltReport(*loadItem(top->ID), *xsl, sink);
    EXPECT_TRUE(result.isXml);
    EXPECT_EQ(bytes(result.path), temporary + "result.xml");
    std::string page = readBytes(temporary + "result.xml");
    // Line feeds between elements are dropped, and the search for a part of the page allows an XML
    // declaration in front.
    std::erase(page, '\n');
    EXPECT_NE(page.find("<names><n>Reports</n><n>Sub</n><n>inner.txt</n><n>notes.txt</n></names>"), std::string::npos)
        << page;
    EXPECT_FALSE(std::filesystem::exists(temporary + "result.html"));
}

TEST_P(XsltReport, AStopBeforeTheTransformWritesNothing)
{
    const ItemPointer top = tree();
    const FilePointer xsl = fileIn(xsltFolder("Folder"), "tree.xsl", treeXsl);
    // The number is the report at which the sink asks for the stop: 1 is Exporting, 2 is
    // Transforming. A new sink each round starts the count again.
    for (const int stopAt : {1, 2}) {
        const char* step = stopAt == 1 ? "Exporting" : "Transforming";
        RecordingSink sink;
        sink.stopAt = stopAt;
        // A stop is no failure: the job returns an empty path and does not throw.
        EXPECT_TRUE(runXsltReport(*loadItem(top->ID), *xsl, sink).path.isEmpty()) << step;
        EXPECT_EQ(sink.seen.back(), std::string("Report ") + step);
        EXPECT_FALSE(written()) << step;
    }
}

TEST_P(XsltReport, FailuresEndTheJobAndWriteNothing)
{
    // A valid stylesheet by itself, so the import case fails because the local file is refused and
    // not because of its content.
    const std::string secret = source("secret.xsl", stylesheet("html", "<xsl:template match='/'><p>secret</p></xsl:template>"));
    struct Case {
        const char* name;
        std::string content;
        const char* text; // the start of the job's failure
        bool damage = false;
    };
    const std::vector<Case> cases = {
        {"broken.xsl", stylesheet("html", "<xsl:template match='/'><xsl:value-of select='(('/></xsl:template>"),
         "XSLT Failed"},
        {"local.xsl", stylesheet("html", "<xsl:import href='file://" + secret + "'/>"), "XSLT Failed"},
        {"damaged.xsl", treeXsl, "Bad checksum ", true},
        {"text.xsl", "no XML at all", "No stylesheet: text.xsl"},
        {"empty.xsl", stylesheet("html", "<xsl:template match='/'/>"), "Empty report: empty.xsl"},
    };
    const ItemPointer top = tree();
    const ItemPointer folder = xsltFolder("Folder");
    for (const Case& c : cases) {
        const FilePointer xsl = fileIn(folder, c.name, c.content);
        // The item was saved with the original content, so the longer stored file no longer agrees
        // with its checksum.
        if (c.damage)
            writeBytes(bytes(getStoragePath(*xsl, 0)), c.content + "changed");
        RecordingSink sink;
        try {
            runXsltReport(*loadItem(top->ID), *xsl, sink);
            // Only records the failure and does not throw, so the handler below cannot swallow it.
            // An exception of another type leaves the test and fails it.
            ADD_FAILURE() << c.name << " reported no failure";
        } catch (const qor::LibraryException& e) {
            // rfind from position 0 tests for a prefix, so details may follow the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(written()) << c.name;
    }
}

TEST_P(XsltReport, ExportsOnlyWhatTheUserMaySee)
{
    const ItemPointer top = tree();
    const ItemPointer hidden = store(ItemKind::folder, "Hidden", top->ID);
    fileIn(hidden, "deep.txt", "deep");
    // The existing entries go first; otherwise the current user could still get in through one of
    // them.
    dropAcl(hidden->ID);
    addAcl(hidden->ID, 2, ItemPermission::all); // bob's alone
    const FilePointer xsl = fileIn(xsltFolder("Folder"), "tree.xsl", treeXsl);
    releaseLoadedItems();
    RecordingSink sink;
    runXsltReport(*loadItem(top->ID), *xsl, sink);
    const std::string page = readBytes(temporary + "result.html");
    // Shows that the report ran and exported visible items, without which the two absences below
    // would mean nothing.
    EXPECT_NE(page.find("inner.txt"), std::string::npos) << page;
    EXPECT_EQ(page.find("Hidden"), std::string::npos) << page;
    // Only Hidden's own entries were changed, yet its child has to stay out along with it.
    EXPECT_EQ(page.find("deep.txt"), std::string::npos) << page;
}

INSTANTIATE_TEST_SUITE_P(Engines, XsltReport, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
