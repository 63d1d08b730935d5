// The web folder's export on both engines: a fixture site refreshed (pages, links,
// language links, the menu, copies byte for byte, the log, xmllint over the XML
// output), the schema check with and without its hook, a folder's index page in
// place and in the private temporary folder, names that would leave the site, a
// stylesheet reaching for a local file, and failures that write nothing while the
// rest is exported.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Source/Ledra/repository/files/web_file_page.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/web/web_services.h"
#include "Source/Ledra/web/web_site_folder.h"
#include "Source/Ledra/web/web_wizard.h"
#include "frond/dialogs.h"
#include "qor/detail/os.h"
#include "qor/xml/xml_hooks.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;
using qor::STRING;

// The path comes from the build. It serves both the schema check installed below and the xmllint
// call on the exported menu, so both judge by the same schema.
const std::string contentSchema = LEDRA_WEB_CONTENT_XSD;
// The prefix l in the stylesheets, the element in the broken page and the location hook all use
// this one string; a namespace differing by a character would match no template and find no
// schema.
const std::string contentNs = "http://www.ledra.qor/XML/Ledra";

// The body may use the prefixes xsl and l without declaring them. Attributes here are in single
// quotes, and the html output method is what the expected .html pages rest on.
std::string stylesheet(const std::string& body)
{
    return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' xmlns:l='" + contentNs +
           "'><xsl:output method='html'/>" + body + "</xsl:stylesheet>";
}

// A folder's page: its name, its children's names and the menu.
const std::string folderXsl = stylesheet(
    "<xsl:template match='/'><html><body><h1><xsl:value-of select='*/@name'/></h1>"
    "<xsl:for-each select='*/*[@name]'><p><xsl:value-of select='@name'/></p></xsl:for-each>"
    "<xsl:for-each select=\"document('menu.xml')/l:menu/l:entry\"><a class='menu' href='{@href}'>"
    "<xsl:value-of select='@name'/></a></xsl:for-each></body></html></xsl:template>");

// A page: its title, its links, its language links and its image.
const std::string pageXsl = stylesheet(
    "<xsl:template match='/page'><html><body><h1><xsl:value-of select='title'/></h1>"
    "<xsl:for-each select='link'><a href='{@href}'><xsl:value-of select='.'/></a></xsl:for-each>"
    "<xsl:for-each select='l:language'><a class='language' href='{@href}'><xsl:value-of select='@name'/></a>"
    "</xsl:for-each><xsl:for-each select='img'><img src='{@src}'/></xsl:for-each></body></html></xsl:template>");

// The first part needs its explicit length of 16: built from the bare literal, the string would
// end at the first NUL, after 8 bytes. The NULs and the bytes above 0x7f make a copy that went
// through a text conversion differ from the original.
const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\0') + "\xff\x01";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A page of the site with its tags in lower case (the HTML writer writes them in
// upper case).
std::string htmlAt(const std::string& path)
{
    // Works on a copy in one pass, and only element names are changed, so the tests can compare
    // attribute names, values and text exactly as written.
    std::string text = readBytes(path);
    bool inTag = false;
    for (char& c : text) {
        // A tag name runs from the opening bracket to the first space or closing bracket. In <A
        // class="Menu">Text</A> only the two A's become lower case; Menu and Text stay.
        if (c == '<')
            inTag = true;
        else if (c == '>' || c == ' ')
            inTag = false;
        else if (inTag)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Each test gets an empty web folder mapped to the directory site, fills it through fileIn or
// buildSite, refreshes it and then reads the files and the log. The helpers work on the members
// web and site, which have to change together when a test turns to another folder. Log checks
// cover only what was added since markLog.
class WebExport : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base class ends only its own SetUp, so this one has to stop by itself
        // before it touches the database.
        if (IsSkipped())
            return;
        for (const char* row : {"'xml', 'text/xml'", "'xsl', 'text/xsl'", "'png', 'image/png'"})
            run(std::string("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( ") + row + " )");
        site = work / "site";
        // Each test its own name: the log is named after the folder.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name has a slash before the engine's name. As the folder's name
        // also names the log, the slash is turned into a hyphen to keep it a single path
        // component.
        std::string name = std::string("Site-") + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        publicFolder = store(ItemKind::folder, "Public");
        web = webFolder(name, site);
    }

    // An empty directory leaves the folder without a local path, which is how the tests get an
    // unmapped one. The path is set with a closing slash and before save, so that it is stored
    // with the new folder.
    ItemPointer webFolder(const std::string& name, const std::string& directory) const
    {
        const ItemPointer folder = make(ItemKind::webFolder, name.c_str(), publicFolder->ID);
        if (!directory.empty())
            dynamic_cast<THE_LOCAL_FOLDER&>(*folder).localPath = (directory + "/").c_str();
        folder->save();
        return folder;
    }

    // A file item of the kind below the parent whose first version is the content.
    FilePointer fileIn(const ItemPointer& parent, const std::string& name, const std::string& content,
                       int kind = ItemKind::file) const
    {
        const ItemPointer item = make(kind, name.c_str(), parent->ID);
        FilePointer file(dynamic_cast<THE_FILE*>(item.get()));
        // A translation's own name is just a suffix such as _de and has no extension. Its source
        // is therefore called manual_de.xml, after the document buildSite puts it in.
        std::string sourceName = name;
        if (kind == ItemKind::translation)
            sourceName = "manual" + name + ".xml";
        // The parent's ID in front keeps sources of the same name apart: every web folder of the
        // layout test gets its own page.xml, and without the ID the later one would overwrite the
        // earlier one.
        file->sourcePath = source(std::to_string(parent->ID) + "-" + sourceName, content).c_str();
        file->save();
        return file;
    }

    std::string pathOf(const ItemPointer& item) const { return bytes(getItemPath(*item)); }

    // A page of the page stylesheet, with links to repository paths.
    std::string page(const std::string& title, const std::string& inside = "") const
    {
        // The stylesheet is named by its repository path below the web folder, also for pages in
        // subfolders. The title and the inside go in as they are, so callers pass them already
        // escaped.
        return "<?xml-stylesheet type=\"text/xsl\" href=\"" + pathOf(web) + "\\page.xsl\"?><page><title>" + title +
               "</title>" + inside + "</page>";
    }

    // The fixture site: the stylesheets, a page linking to another page and showing
    // the PNG, a multi-language document in German and English, a menu folder with
    // two entries and a subfolder.
    void buildSite(bool withStylesheets = true)
    {
        // Without stylesheets the pages still name page.xsl, so the caller has to supply one
        // before it refreshes.
        if (withStylesheets) {
            fileIn(web, "folder.xsl", folderXsl);
            fileIn(web, "page.xsl", pageXsl);
        }
        // Comes before the pages because page.xml needs the subfolder's path for its link.
        const ItemPointer sub = store(ItemKind::folder, "Sub", web->ID);
        fileIn(web, "logo.png", png);
        fileIn(web, "page.xml",
               page("Page", "<link href=\"" + pathOf(sub) + "\\other.xml\">Other</link><img src=\"" + pathOf(web) +
                                "\\logo.png\"/>"));
        fileIn(sub, "other.xml", page("Other", "<link href=\"" + pathOf(web) + "\\page.xml\">Back</link>"));
        // The document itself holds no content here; its two translations are what turn into
        // manual_de.html and manual_en.html.
        const ItemPointer manual = store(ItemKind::multiLanguageDoc, "manual.xml", web->ID);
        fileIn(manual, "_de", page("Handbuch"), ItemKind::translation);
        fileIn(manual, "_en", page("Manual"), ItemKind::translation);
        const ItemPointer menu = store(ItemKind::menuFolder, "Menu", web->ID);
        fileIn(menu, "about.txt", "about");
        fileIn(menu, "contact.txt", "contact");
    }

    using WebSiteFolderRef = qor::SharedObjectPointer<THE_WEB_SITE_FOLDER>;
    // Goes through reloadItem at each call, so a refresh works from the stored state and not from
    // the object made in SetUp. The returned pointer holds its own reference, which keeps the
    // folder alive once the temporary is gone.
    WebSiteFolderRef webSite() const { return WebSiteFolderRef(dynamic_cast<THE_WEB_SITE_FOLDER*>(reloadItem(web->ID).get())); }

    // What the log gained since the test began.
    std::string logSinceStart()
    {
        const std::string path = bytes(webSite()->logPath());
        const std::string all = contentOf(path).value_or("");
        // The log keeps growing over several refreshes, so the part before the mark is cut off.
        // The smaller of the two sizes is taken because substr throws when it starts beyond the
        // end, as it would with a log that has become shorter or is missing.
        return all.substr(std::min(all.size(), logStart));
    }
    // A log that does not exist yet counts as empty, so the mark is 0 and the whole later log is
    // new.
    void markLog()
    {
        logStart = contentOf(bytes(webSite()->logPath())).value_or("").size();
    }
    // Refresh of the site (or of another web folder) with the message boxes it shows
    // noted in boxes instead: what the site's log gained.
    std::string refreshNotingBoxes(std::vector<std::string>& boxes, const ItemPointer& folder = nullptr)
    {
        // Stays installed until the function returns, so no box of the refresh waits for a user; 1
        // is the answer each box gets. Texts are appended and boxes is not cleared, so a caller
        // using it twice sees the sum.
        const frond::MessageBoxHandlerInstaller noting{[&](const frond::MessageBoxRequest& request) {
            boxes.push_back(request.text.toStdString());
            return 1;
        }};
        markLog();
        if (folder)
            dynamic_cast<THE_WEB_SITE_FOLDER&>(*folder).refresh(true, nullptr);
        else
            webSite()->refresh(true, nullptr);
        // This is the log of the member web, even when another folder was refreshed.
        return logSinceStart();
    }

    std::string at(const std::string& relative) const { return readBytes(site + "/" + relative); }
    std::string html(const std::string& relative) const { return htmlAt(site + "/" + relative); }

    // The local directory of web, without a closing slash; the helpers add the slash themselves.
    std::string site;
    ItemPointer publicFolder;
    ItemPointer web;
    // Length of the site's log in bytes at the last markLog; 0 takes in the whole log.
    std::size_t logStart = 0;
};

// The check the client installs, with the content schema of the sources where the
// program's location hook would name the one beside the program.
class SchemaCheck {
public:
    SchemaCheck() = default;
    // The members install hooks for as long as the object lives, so there must be no second owner
    // to remove them.
    SchemaCheck(const SchemaCheck&) = delete;
    SchemaCheck& operator=(const SchemaCheck&) = delete;

private:
    // Declared before the check, so it is installed first and removed last: whenever the check is
    // active, the schema can be found. Namespaces other than the content's get an empty location.
    const qor::xml::SchemaLocationHookInstaller location{
        [](const STRING& uri) { return bytes(uri) == contentNs ? STRING(contentSchema.c_str()) : STRING(); }};
    const WebDocumentCheckInstaller checked{checkWithSchemas};
};

TEST_P(WebExport, RefreshWritesTheWholeSiteWithLinksMenuAndLog)
{
    const SchemaCheck checked;
    buildSite();
    markLog();
    ASSERT_EQ(outcome([&] { webSite()->refresh(true, nullptr); }), "ok");

    // Compared as a list, so the order counts: filesBelow gives paths sorted by byte, capitals
    // first, which puts Menu and Sub before folder.xsl.
    const std::vector<std::string> expected = {
        "Menu/about.txt", "Menu/contact.txt", "Menu/index.html", "Sub/index.html", "Sub/other.html",
        "folder.xsl",     "index.html",       "logo.png",        "manual_de.html", "manual_en.html",
        "menu.xml",       "page.html",        "page.xsl"};
    EXPECT_EQ(filesBelow(site), expected);
    EXPECT_EQ(at("logo.png"), png);
    EXPECT_EQ(at("page.xsl"), pageXsl);

    // Repository links become relative links to the pages; the image too.
    EXPECT_TRUE(holds(html("page.html"), "href=\"Sub/other.html\"")) << html("page.html");
    EXPECT_TRUE(holds(html("page.html"), "src=\"logo.png\"")) << html("page.html");
    // The link is relative to the linking page, not to the site: from Sub it has to climb one
    // level.
    EXPECT_TRUE(holds(html("Sub/other.html"), "href=\"../page.html\"")) << html("Sub/other.html");
    // Each translation links to every translation by its name without "_".
    for (const char* translation : {"manual_de.html", "manual_en.html"}) {
        SCOPED_TRACE(translation);
        EXPECT_TRUE(holds(html(translation), "<a class=\"language\" href=\"manual_de.html\">de</a>")) << html(translation);
        EXPECT_TRUE(holds(html(translation), "<a class=\"language\" href=\"manual_en.html\">en</a>")) << html(translation);
    }
    EXPECT_TRUE(holds(html("manual_de.html"), "Handbuch"));
    // The menu: the menu folder's two children in manual order, read by every folder's page.
    const std::string menu = at("menu.xml");
    // Only the order of the two entries is compared here; about.txt was stored first.
    EXPECT_LT(menu.find("name=\"about.txt\" href=\"Menu/about.txt\""), menu.find("name=\"contact.txt\""));
    EXPECT_TRUE(holds(html("index.html"), "<a class=\"menu\" href=\"Menu/about.txt\">about.txt</a>")) << html("index.html");
    EXPECT_TRUE(holds(html("Sub/index.html"), "<h1>Sub</h1>")) << html("Sub/index.html");
    EXPECT_TRUE(holds(html("index.html"), "<p>page.xml</p>"));

    commandOutput("xmllint --noout '" + site + "/menu.xml'");
    // The first call asks only for well-formed XML, this one for validity. Redirecting the error
    // stream puts xmllint's messages into the captured output.
    commandOutput("xmllint --noout --schema '" + contentSchema + "' '" + site + "/menu.xml' 2>&1");

    const std::string log = logSinceStart();
    // The line break at the end makes the whole path count, so a longer name with the same
    // beginning does not pass for the file.
    for (const std::string& file : expected)
        EXPECT_TRUE(holds(log, "Exported: " + site + "/" + file + "\n")) << file << "\n" << log;
    // Three closing brackets mark a failure in the log; the other tests look for the same mark.
    EXPECT_FALSE(holds(log, ">>>")) << log;
}

TEST_P(WebExport, APageBreakingItsSchemaIsLoggedAndExportedAndWithoutTheHookNothingIsChecked)
{
    buildSite();
    // A content element with an attribute its schema does not allow.
    fileIn(web, "broken.xml",
           page("Broken", "<l:language xmlns:l=\"" + contentNs + "\" name=\"x\" href=\"y\" colour=\"red\"/>"));
    std::vector<std::string> filesChecked;
    std::string pageChecked;
    {
        // Lives only to the end of this block, so the second refresh further down runs with no
        // check installed.
        const SchemaCheck checked;
        markLog();
        webSite()->refresh(false, nullptr);
        const std::string log = logSinceStart();
        EXPECT_TRUE(holds(log, ">>> Schema check failed: " + pathOf(web) + "\\broken.xml ")) << log;
        // The three are the brackets of a single mark. A second failure, or a message quoting
        // markup, would raise the count.
        EXPECT_EQ(std::count(log.begin(), log.end(), '>'), 3) << "one line only\n" << log;
        EXPECT_TRUE(holds(log, "Invalid attribute: colour")) << log;
        // Kept for the comparison with the unchecked run: the check may add to the log but must
        // not change which files are written or what is in them.
        filesChecked = filesBelow(site);
        pageChecked = html("broken.html");
    }
    // Otherwise files left over from the checked run would satisfy the comparison below.
    std::filesystem::remove_all(site);
    markLog();
    webSite()->refresh(false, nullptr);
    EXPECT_FALSE(holds(logSinceStart(), ">>>")) << logSinceStart();
    EXPECT_EQ(filesBelow(site), filesChecked);
    EXPECT_EQ(html("broken.html"), pageChecked);
}

TEST_P(WebExport, AFoldersIndexPageInPlaceInThePrivateFolderAndWithoutPath)
{
    const ItemPointer sub = store(ItemKind::folder, "Sub", web->ID);
    // Set by each export call below and checked after it, so one variable serves them all.
    STRING mimeType;
    // Without a folder stylesheet the document itself.
    EXPECT_EQ(bytes(webSite()->exportFolderIndex(*sub, false, mimeType)), site + "/Sub/index.xml");
    EXPECT_EQ(bytes(mimeType), "text/xml");
    const std::string index = at("Sub/index.xml");
    EXPECT_TRUE(holds(index, "<Folder ") && holds(index, "name=\"Sub\"")) << index;
    commandOutput("xmllint --noout '" + site + "/Sub/index.xml'");

    // From here on the same folder gives index.html as text/html instead of index.xml as text/xml;
    // the stylesheet lies in the web folder and applies to Sub as well.
    fileIn(web, "folder.xsl", folderXsl);
    EXPECT_EQ(bytes(generateWebFolderPage(*reloadItem(sub->ID), false, mimeType)), site + "/Sub/index.html");
    EXPECT_EQ(bytes(mimeType), "text/html");
    // Into the private temporary folder, not the site.
    const std::string temporary = bytes(getTempDirectory()) + "web/";
    // The second argument selects the temporary folder. The web folder's own index has not been
    // written in place before, so the check that it is missing from the site means something.
    EXPECT_EQ(bytes(generateWebFolderPage(*reloadItem(web->ID), true, mimeType)), temporary + "index.html");
    EXPECT_TRUE(holds(htmlAt(temporary + "index.html"), "<h1>" + bytes(web->NAME) + "</h1>"));
    EXPECT_FALSE(std::filesystem::exists(site + "/index.html"));
    // A file's page through the web folder above it.
    const FilePointer text = fileIn(sub, "notes.txt", "notes");
    // A text file has no page of its own making: it is copied under its name and keeps its type.
    EXPECT_EQ(bytes(generateWebFilePage(*text, false, mimeType)), site + "/Sub/notes.txt");
    EXPECT_EQ(bytes(mimeType), "text/plain");

    const ItemPointer unmapped = webFolder("Unmapped", "");
    auto& folder = dynamic_cast<THE_WEB_SITE_FOLDER&>(*unmapped);
    // The web folder is here both the site and the folder to export. In place there is no
    // directory to write to, so the call throws.
    EXPECT_EQ(outcome([&] { folder.exportFolderIndex(folder, false, mimeType); }),
              "ItemError: Don't know local path");
    EXPECT_EQ(outcome([&] { generateWebFilePage(*fileIn(unmapped, "a.txt", "a"), false, mimeType); }),
              "ItemError: Don't know local path");
    // The temporary folder needs no local path, so the same folder can be exported there. It has
    // no folder.xsl of its own, hence the plain index.xml.
    EXPECT_EQ(bytes(folder.exportFolderIndex(folder, true, mimeType)), temporary + "index.xml");
}

TEST_P(WebExport, NamesThatWouldLeaveTheSiteWriteNothingOutsideIt)
{
    buildSite();
    // Where the name given to escape.txt below would lead: site/a/../../outside comes down to
    // outside, beside the site.
    const std::string outside = work.root + "/outside";
    // These directories exist beforehand so that a path with dots in it would resolve on the disk
    // and not fail merely because a directory is missing.
    std::filesystem::create_directories(site + "/deep/er");
    const ItemPointer deep = store(ItemKind::folder, "deep", web->ID);
    const ItemPointer deeper = store(ItemKind::folder, "er", deep->ID);
    const FilePointer up = fileIn(deeper, "up.txt", "up");
    const FilePointer escape = fileIn(web, "escape.txt", "escape");
    // Names no dialog lets through, written straight into the rows.
    run("update item_tree set name = '..' where id = " + std::to_string(deeper->ID));
    run("update item_tree set name = 'a/../../outside' where id = " + std::to_string(escape->ID));
    run("update item_tree set name = '../../outside' where id = " + std::to_string(deep->ID));
    // The loaded items still carry the old names; only after this does the refresh meet the
    // changed ones.
    releaseLoadedItems();
    // The working folder already holds files of the fixture, so only those that appear during the
    // refresh are judged.
    const std::vector<std::string> before = filesBelow(work.root);
    markLog();
    webSite()->refresh(false, nullptr);
    EXPECT_FALSE(std::filesystem::exists(outside));
    for (const std::string& file : filesBelow(work.root)) {
        if (std::find(before.begin(), before.end(), file) == before.end()) {
            // Searching backwards from position 0 asks whether the path begins with site/, so any
            // new file elsewhere in the working folder fails.
            EXPECT_EQ(file.rfind("site/", 0), 0u) << file;
        }
    }
    const std::string log = logSinceStart();
    EXPECT_TRUE(holds(log, "Illegal item name")) << log;
    EXPECT_TRUE(holds(log, "Exported: " + site + "/page.html")) << log;
}

TEST_P(WebExport, FailuresAreLoggedWriteNothingAndTheRestIsExported)
{
    buildSite();
    // The select expression is no valid XPath, so the stylesheet cannot be compiled. It is still a
    // proper file of the site and only fails the page that uses it.
    fileIn(web, "bad.xsl", stylesheet("<xsl:template match='/'><xsl:value-of select='(('/></xsl:template>"));
    fileIn(web, "uncompiled.xml",
           "<?xml-stylesheet type=\"text/xsl\" href=\"" + pathOf(web) + "\\bad.xsl\"?><page/>");
    fileIn(web, "noxml.xml", "this is no XML at all");
    // This one compiles and fails while it runs, when document() asks for a file of the machine.
    // Both end in the same message, so the path is looked for in the log as well.
    fileIn(web, "hostname.xsl",
           stylesheet("<xsl:template match='/'><html><body><xsl:value-of select=\"document('/etc/hostname')\"/>"
                      "</body></html></xsl:template>"));
    fileIn(web, "reader.xml",
           "<?xml-stylesheet type=\"text/xsl\" href=\"" + pathOf(web) + "\\hostname.xsl\"?><page/>");
    const FilePointer image = fileIn(web, "damaged.png", png);
    // Overwrites the stored bytes behind the repository's back, so they no longer match the
    // checksum taken when the image was stored.
    writeBytes(bytes(getStoragePath(*image, 0)), png + "changed");

    std::vector<std::string> boxes;
    const std::string log = refreshNotingBoxes(boxes);
    // Both names are tried for noxml: a document that cannot be parsed must leave neither a page
    // nor a plain copy.
    for (const char* name : {"uncompiled.html", "noxml.xml", "noxml.html", "reader.html", "damaged.png"})
        EXPECT_FALSE(std::filesystem::exists(site + "/" + name)) << name;
    EXPECT_TRUE(holds(log, pathOf(web) + "\\uncompiled.xml: XSLT Failed")) << log;
    EXPECT_TRUE(holds(log, pathOf(web) + "\\noxml.xml: Not an XML document")) << log;
    EXPECT_TRUE(holds(log, pathOf(web) + "\\reader.xml: XSLT Failed")) << log;
    EXPECT_TRUE(holds(log, "/etc/hostname")) << log;
    EXPECT_TRUE(holds(log, pathOf(web) + "\\damaged.png: Bad checksum")) << log;
    // The rest is there.
    for (const char* name : {"index.html", "page.html", "manual_de.html", "logo.png", "menu.xml"})
        EXPECT_TRUE(std::filesystem::exists(site + "/" + name)) << name;
    // Four items fail in this run and still there is one box, which points to the log for the
    // details.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(holds(boxes[0], bytes(webSite()->logPath()))) << boxes[0];

    // Without failures no box.
    const ItemPointer clean = webFolder("Clean", work / "clean");
    fileIn(clean, "a.txt", "a");
    refreshNotingBoxes(boxes, clean);
    // Still the one from the first refresh, as the list was not cleared in between.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(readBytes(work / "clean/a.txt"), "a");
}

TEST_P(WebExport, ANewVersionOfAStylesheetIsTakenAtTheNextRun)
{
    fileIn(web, "folder.xsl", folderXsl);
    // Kept because the new version is added to this same item, whose repository path the pages go
    // on using.
    const FilePointer pageSheet = fileIn(web, "page.xsl", pageXsl);
    fileIn(web, "one.xml", page("One"));
    // Two pages share the stylesheet, so the second run has to use the new version for both.
    fileIn(web, "two.xml", page("Two"));
    webSite()->refresh(false, nullptr);
    EXPECT_TRUE(holds(html("two.html"), "<h1>Two</h1>"));
    const std::string changed = stylesheet("<xsl:template match='/page'><html><body><h2><xsl:value-of "
                                           "select='title'/></h2></body></html></xsl:template>");
    pageSheet->addVersion(source("page2.xsl", changed).c_str(), "");
    webSite()->refresh(false, nullptr);
    // A stylesheet kept from the first run would still write h1 here.
    EXPECT_TRUE(holds(html("two.html"), "<h2>Two</h2>")) << html("two.html");
    EXPECT_TRUE(holds(html("one.html"), "<h2>One</h2>")) << html("one.html");
}

// The page layout's stylesheets written into a site without any, for each place of the
// menu: the exported pages carry the title and the menu where chosen and are HTML that
// xmllint reads; the choices are read back from the files.
TEST_P(WebExport, TheLayoutsStylesheetsPlaceTheMenuAndTheTitle)
{
    const struct {
        const char* layout;
        const char* menuClass; // null: no menu
    } cases[] = {{webMenuLeft, "menu-left"}, {webMenuTop, "menu-top"}, {webMenuNone, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // The members themselves are replaced, since buildSite, html and the refresh all work on
        // them. Each layout gets a folder and a directory of its own, so no page of the case
        // before can be found.
        web = webFolder(std::string("Layout-") + c.layout, work / ("layout-" + std::string(c.layout)));
        site = work / ("layout-" + std::string(c.layout));
        buildSite(false);
        WebLayout choice;
        choice.layout = c.layout;
        // The title has characters that XML and HTML must escape. It is expected back unchanged
        // from the stylesheets, but as &amp; and &lt; in the pages.
        choice.title = "Tom & Jerry's <Site>";
        writeWebLayout(*reloadItem(web->ID), choice);
        const ItemPointer reread = reloadItem(web->ID);
        for (const char* name : {webFolderStylesheet, webPageStylesheet})
            EXPECT_TRUE(loadChildByName(web->ID, name)) << name;
        const WebLayout saved = readWebLayout(*reread);
        EXPECT_EQ(bytes(saved.layout), c.layout);
        EXPECT_EQ(bytes(saved.title), "Tom & Jerry's <Site>");

        ASSERT_EQ(outcome([&] { webSite()->refresh(false, nullptr); }), "ok");
        // One page of the web folder, one of a file and one of a subfolder, so both stylesheets
        // are used.
        for (const char* page : {"index.html", "page.html", "Sub/index.html"}) {
            const std::string text = html(page);
            EXPECT_TRUE(holds(text, "<title>Tom &amp; Jerry's &lt;Site&gt;</title>")) << page << text;
            if (c.menuClass) {
                EXPECT_TRUE(holds(text, std::string("class=\"") + c.menuClass + "\"")) << page << text;
                EXPECT_TRUE(holds(text, ">contact.txt</a>")) << page << text;
            } else {
                // contact.txt is a child of Menu, neither of the web folder nor of Sub, so its
                // name could only come from the menu.
                EXPECT_FALSE(holds(text, "contact.txt")) << page << text;
            }
            commandOutput("xmllint --html --noout '" + site + "/" + page + "'");
        }
        // The page's own title stands in the body, apart from the site's title in the head.
        EXPECT_TRUE(holds(html("page.html"), "<h2>Page</h2>")) << html("page.html");
    }
}

// Existing stylesheets get a new version each, not when the other one is reserved by
// someone else: then the reservation's text and neither file changes.
TEST_P(WebExport, TheLayoutVersionsBothStylesheetsOrNeither)
{
    buildSite();
    // Looks the stylesheet up at each call, so after releaseLoadedItems the values come from the
    // rows.
    const auto file = [&](const char* name) {
        return FilePointer(dynamic_cast<THE_FILE*>(loadChildByName(web->ID, name).get()));
    };
    WebLayout choice;
    choice.layout = webMenuTop;
    choice.title = "First";
    writeWebLayout(*reloadItem(web->ID), choice);
    releaseLoadedItems();
    // buildSite stored version 1 of each stylesheet, the layout added the second.
    EXPECT_EQ(currentOf(file(webFolderStylesheet)->fileId), "2");
    EXPECT_EQ(currentOf(file(webPageStylesheet)->fileId), "2");
    EXPECT_EQ(reservationOf(file(webPageStylesheet)->ID), "0/0/") << "the reservation ended";
    EXPECT_EQ(bytes(readWebLayout(*reloadItem(web->ID)).title), "First");

    // Written straight into the row, as if another user had reserved the page's stylesheet from
    // elsewhere. The folder's stylesheet stays free.
    run("update item_tree set reservedBy = 2, reservedOn = 'elsewhere' where id = " +
        std::to_string(file(webPageStylesheet)->ID));
    releaseLoadedItems();
    choice.title = "Second";
    const std::string message = outcome([&] { writeWebLayout(*reloadItem(web->ID), choice); });
    // Only the beginning is compared, because the time of the reservation follows.
    EXPECT_EQ(message.rfind("ItemError: Reserved by bob since ", 0), 0u) << message;
    releaseLoadedItems();
    // This stylesheet was not reserved, yet it must not get version 3: one stylesheet with the new
    // layout and one with the old would not fit together.
    EXPECT_EQ(currentOf(file(webFolderStylesheet)->fileId), "2");
    EXPECT_EQ(currentOf(file(webPageStylesheet)->fileId), "2");
    EXPECT_EQ(bytes(readWebLayout(*reloadItem(web->ID)).title), "First");
}

// The paths of the log's "Exported: " lines, in order, below the site.
std::vector<std::string> exportedIn(const std::string& log, const std::string& site)
{
    std::vector<std::string> paths;
    const std::string start = "Exported: " + site + "/";
    // Takes what lies between the prefix and the line's end, so a line ending in /Sub/index.html
    // gives Sub/index.html. Were the last line without a line break, the count would become very
    // large and substr would take the rest.
    for (std::size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1))
        paths.push_back(log.substr(at + start.size(), log.find('\n', at) - at - start.size()));
    return paths;
}

// Pages and stored files interleaved: the log lists them in the walk's order, and a
// stop leaves a site whose every file the log lists, fewer than all.
TEST_P(WebExport, TheLogFollowsTheWalkAndAStopLogsEveryFileWritten)
{
    fileIn(web, "folder.xsl", folderXsl);
    fileIn(web, "page.xsl", pageXsl);
    // By name each text file, which is copied, is followed by a page, which is transformed:
    // a1.txt, a2.xml, b1.txt and so on. Work finished out of order would show in the log.
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        fileIn(web, std::string(name) + "1.txt", name);
        fileIn(web, std::string(name) + "2.xml", page(name));
    }
    markLog();
    webSite()->refresh(false, nullptr);
    // The menu and the folder's index come first, then the children by name: folder.xsl was stored
    // first but follows f2.html. There is a menu.xml even without a menu folder.
    const std::vector<std::string> walk = {"menu.xml", "index.html", "a1.txt", "a2.html", "b1.txt", "b2.html",
                                           "c1.txt",   "c2.html",    "d1.txt", "d2.html", "e1.txt", "e2.html",
                                           "f1.txt",   "f2.html",    "folder.xsl", "page.xsl"};
    EXPECT_EQ(exportedIn(logSinceStart(), site), walk);

    std::filesystem::remove_all(site);
    markLog();
    {
        // Not handed to refresh: it takes effect by living in this block, and only the second run
        // is stopped.
        RecordingSink stopping;
        stopping.stopAt = 3;
        webSite()->refresh(false, nullptr);
    }
    const std::vector<std::string> logged = exportedIn(logSinceStart(), site);
    const std::vector<std::string> written = filesBelow(site);
    // Compared as sets, because the log follows the walk and filesBelow sorts by path.
    EXPECT_EQ(std::set<std::string>(logged.begin(), logged.end()), std::set<std::string>(written.begin(), written.end()));
    // The comparison of sets would hide a file logged twice, so the count is checked separately.
    EXPECT_EQ(logged.size(), std::set<std::string>(logged.begin(), logged.end()).size()) << "each once";
    EXPECT_LT(written.size(), walk.size());
    for (const char* first : {"index.html", "a1.txt", "a2.html", "b1.txt"})
        EXPECT_TRUE(std::filesystem::exists(site + "/" + first)) << first;
}

// Whatever has a page's or a copy's name is replaced, never written through; a folder
// there fails that item alone, logged in its place.
TEST_P(WebExport, WhatHasAPagesNameIsReplacedNeverWrittenThrough)
{
    buildSite();
    const std::string outside = work.root + "/outside";
    // In the two link cases, writing through the link would change the file outside or create the
    // missing one; the checks below require a regular file in the link's place.
    const struct {
        const char* name;
        std::function<void(const std::string&)> put; // null: nothing there
    } cases[] = {
        {"nothing", nullptr},
        {"an older file", [](const std::string& at) { writeBytes(at, "older"); }},
        {"a link to a file outside", [&](const std::string& at) { std::filesystem::create_symlink(outside, at); }},
        {"a dangling link", [&](const std::string& at) { std::filesystem::create_symlink(outside + "-none", at); }},
    };
    // The page as written into a directory with nothing in the way; every case has to give the
    // same text.
    const std::string pageText = [&] {
        webSite()->refresh(false, nullptr);
        return at("page.html");
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes links themselves and not what they point to, and clears the result of the case
        // before.
        std::filesystem::remove_all(site);
        std::filesystem::create_directories(site);
        writeBytes(outside, "outside");
        for (const char* name : {"page.html", "logo.png"})
            if (c.put)
                c.put(site + "/" + name);
        webSite()->refresh(false, nullptr);
        // symlink_status does not follow links, so a link left in place fails here even if it
        // leads to a regular file.
        for (const char* name : {"page.html", "logo.png"})
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(site + "/" + name))) << name;
        EXPECT_EQ(at("page.html"), pageText);
        EXPECT_EQ(at("logo.png"), png);
        EXPECT_EQ(readBytes(outside), "outside");
    }

    std::filesystem::remove_all(site);
    // A directory with something in it stands where the page belongs, and a file cannot take its
    // place.
    std::filesystem::create_directories(site + "/page.html/in");
    std::vector<std::string> boxes;
    const std::string log = refreshNotingBoxes(boxes);
    EXPECT_TRUE(holds(log, pathOf(web) + "\\page.xml: File Open For Write Failed")) << log;
    EXPECT_FALSE(holds(log, "Exported: " + site + "/page.html")) << log;
    const std::vector<std::string> logged = exportedIn(log, site);
    // The full site has 13 files; all but page.html are exported.
    EXPECT_EQ(logged.size(), 12u) << log;
    for (const std::string& file : logged)
        EXPECT_TRUE(std::filesystem::is_regular_file(site + "/" + file)) << file;
    EXPECT_EQ(boxes.size(), 1u);
}

// Where no file without a name can be made or linked, the pages are written beside
// and renamed, the same files with the same bytes.
TEST_P(WebExport, WithoutUnnamedFilesTheSameSiteIsWritten)
{
    buildSite();
    webSite()->refresh(false, nullptr);
    // Path and content together, so a missing file, an extra one and a changed byte all show.
    std::vector<std::pair<std::string, std::string>> expected;
    for (const std::string& file : filesBelow(site))
        expected.emplace_back(file, at(file));
    struct Refused {
        const char* name;
        // Plain function pointers, so the replacements below must be lambdas without captures.
        int (*link)(const char*, const char*);
        int (*createUnnamed)(const std::string&, std::optional<mode_t>);
    } const cases[] = {
        {"no link", [](const char*, const char*) { return errno = EPERM, -1; }, qor::os::systemCreateUnnamedFile},
        {"no unnamed file", qor::os::systemCalls.link,
         [](const std::string&, std::optional<mode_t>) { return errno = EOPNOTSUPP, -1; }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(site);
        // These hooks are shared by the whole program, so they are put back straight after the
        // refresh, before the results are read.
        qor::os::calls.link = c.link;
        qor::os::createUnnamedFile = c.createUnnamed;
        webSite()->refresh(false, nullptr);
        qor::os::calls = qor::os::systemCalls;
        qor::os::createUnnamedFile = qor::os::systemCreateUnnamedFile;
        std::vector<std::pair<std::string, std::string>> found;
        for (const std::string& file : filesBelow(site))
            found.emplace_back(file, at(file));
        EXPECT_EQ(found, expected);
    }
}

// Each test runs once for each engine, with the engine's name as the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, WebExport, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
