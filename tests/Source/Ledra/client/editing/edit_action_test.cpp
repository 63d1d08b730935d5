// "Edit..." on both engines, offscreen: for which items it is offered, and which file
// its window edits: the working copy of a file the user holds reserved here, else a
// read-only copy of the current version in the private temporary folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>

#include "Source/Ledra/client/editing/edit_action.h"
#include "Source/Ledra/client/editing/file_edit_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/editing/transform_result.h"
#include "Source/Ledra/repository/files/file_xml.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "frond/open_file.h"
#include "tests/Source/Ledra/forms/browse_tree.h"
#include "qor/temp_dir.h"
#include "qor/xml/xml_hooks.h"
#include "Source/Ledra/client/xmledit/css_style_form.h"
#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "Source/Ledra/client/xmledit/xml_viewer_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Stores files as repository rows, opens editor windows on them, acts on those windows as a user
// would, and reads back the disk, the stored item and the collected message boxes. The XML tests
// get their windows from one helper, which stores a document, reserves it, drops any local copy
// and then calls editFile. The stylesheet and schema tests also store the referenced file and name
// it by its repository path, with hooks installed where the XML reader has to ask for it. The
// shared windows outlive the single editor windows, so the tests free their own editors first and
// the fixture releases the shared ones last. The whole set runs on both database engines.
class EditAction : public FileRows {
protected:
    // The base class may skip the test during its own set-up. IsSkipped must then be asked before
    // the inserts, because a skipped test still continues in this method.
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        // These rows tie file extensions to the MIME types that the tests go by. The png row
        // supplies a file that has a type but must not be offered for editing. The css row is
        // missing here, and the one test that needs it adds it itself.
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'xml', 'text/xml' )");
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'png', 'image/png' )");
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'xsl', 'text/xsl' )");
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'xsd', 'text/xsd' )");
    }

    // Runs after the test body, so editor windows held by local pointers there are already
    // destroyed when the shared ones are released.
    void TearDown() override
    {
        // The shared windows go before the application, as at the program's end.
        releaseClientForms();
        FileRows::TearDown();
    }

    // The XML window on a new file of the content, reserved here (its working copy).
    std::unique_ptr<TXmlFileEditForm> xmlWindow(const std::string& content)
    {
        // The counter gives Doc1.xml, Doc2.xml and so on within one test, so that two windows open
        // together have separate working copies. It starts again at 0 for the next test, since the
        // framework builds a new fixture object for each.
        const std::string name = "Doc" + std::to_string(++documents) + ".xml";
        const FilePointer file = newFile(name.c_str(), mapped->ID, source(name, content));
        file->reserve(0);
        file->save();
        // Removing a file that does not exist is no error here. With nothing left on disk, the
        // window's text can only come from the stored version, which editFile writes out again.
        std::filesystem::remove(local + "/" + name);
        TFileEditForm* form = editFile(*file);
        // The cast yields null when editFile chose another kind of window, so callers must assert
        // the result before using it.
        return std::unique_ptr<TXmlFileEditForm>(dynamic_cast<TXmlFileEditForm*>(form));
    }

    // The repository path of a new file below the mapped folder.
    std::string storedItem(const char* name, const std::string& content)
    {
        // The returned path comes from the item, not from the source file on disk. A document that
        // names it therefore exercises the lookup through the repository.
        const FilePointer file = newFile(name, mapped->ID, source(name, content));
        return bytes(getItemPath(*file));
    }

    // A version whose date lies an hour back, so that a save now reads as a change.
    std::string oldSource(const std::string& name, const std::string& content) const
    {
        const std::string path = source(name, content);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
        return path;
    }

    static FilePointer reread(int id)
    {
        // The result is built while item still holds the object. An id that belongs to something
        // other than a file gives a null pointer.
        const ItemPointer item = reloadItem(id);
        return FilePointer(dynamic_cast<THE_FILE*>(item.get()));
    }

    // Collects the message boxes as text, for example "box: Document is valid [Information]". It
    // lives for the whole test, so a test with several cases must clear the list if it counts
    // boxes.
    ScriptedUser user;
    int documents = 0;
};

TEST_P(EditAction, IsOfferedForTextAndXmlFilesOnly)
{
    const FilePointer gone = newFile("Gone.txt", mapped->ID, source("gone.txt", "g"));
    // Deleting moves the file to the trash and keeps its row, which is why the table below can
    // load it again by its id and ask about its stored state.
    gone->deleteItem();
    const struct {
        const char* name;
        ItemPointer item;
        bool offered;
    } cases[] = {
        {"text/plain", ItemPointer(newFile("Notes.txt", mapped->ID, source("notes.txt", "n")).get()), true},
        {"text/xml", ItemPointer(newFile("Data.xml", mapped->ID, source("data.xml", "<a/>")).get()), true},
        {"text/html", ItemPointer(newFile("Page.html", mapped->ID, source("page.html", "<p>")).get()), true},
        {"image/png", ItemPointer(newFile("Logo.png", mapped->ID, source("logo.png", "png")).get()), false},
        {"a folder", mapped, false},
        {"a file in the trash", reloadItem(gone->ID), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editAction().acceptItem(*c.item), c.offered);
    }
    EXPECT_EQ(editAction().getGroup(), ActionGroup::versions);
    EXPECT_STREQ(editAction().getLabel(), "Edit...");
    // Being offered and being edited as XML are separate decisions: text/plain is offered but gets
    // the plain editor, while text/html goes to the XML one.
    const struct {
        const char* type;
        bool xml;
    } editors[] = {{"text/xml", true},   {"text/xsl", true},   {"text/xsd", true},  {"application/xml", true},
                   {"text/html", true},  {"text/plain", false}, {"text/css", false}};
    for (const auto& e : editors)
        EXPECT_EQ(editsAsXml(e.type), e.xml) << e.type;
}

TEST_P(EditAction, AFileReservedHereEditsItsWorkingCopy)
{
    // The source is dated an hour back because the last check compares dates: the copy saved in
    // this test must count as newer than the stored version.
    const FilePointer notes = newFile("Notes.txt", mapped->ID, oldSource("notes.txt", "line one\r\nsome word"));
    notes->reserve(0);
    notes->save();
    const std::string workingCopy = local + "/Notes.txt";
    // Takes away any copy left by the reservation, so that editFile has to write the file itself
    // and the content and mode checks below concern its work.
    std::filesystem::remove(workingCopy);
    std::unique_ptr<TFileEditForm> form(editFile(*notes));
    EXPECT_EQ(form->path().toStdString(), workingCopy);
    EXPECT_EQ(contentOf(workingCopy), "line one\r\nsome word") << "written from the current version when missing";
    struct stat status {};
    ASSERT_EQ(::stat(workingCopy.c_str(), &status), 0);
    // The mask drops the file type bits that stat returns in the same field and leaves the nine
    // permission bits.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(form->windowTitle(), "Edit Notes.txt");
    ASSERT_TRUE(form->saveAction->isEnabled());
    // A cast to a reference throws when the type does not fit, so a wrong kind of window ends the
    // test here rather than through a null pointer.
    auto& memo = *dynamic_cast<TTextFileEditForm&>(*form).memo;
    // find returns a cursor with the word selected, and inserting replaces the selection. The CR
    // LF before it must come through the save unchanged.
    memo.document()->find("word").insertText("WORD");
    ASSERT_TRUE(form->save());
    EXPECT_EQ(contentOf(workingCopy), "line one\r\nsome WORD");
    // The item is read again so that the status is worked out from the stored row and the file now
    // on disk.
    EXPECT_EQ(bytes(reread(notes->ID)->getLocalStatus(true)), LocalStatus::newer);
}

TEST_P(EditAction, AFileNotReservedByTheUserHereOpensReadOnlyFromThePrivateFolder)
{
    const FilePointer notes = newFile("Notes.txt", mapped->ID, source("notes.txt", "stored"));
    const std::string workingCopy = local + "/Notes.txt";
    // A file with other text lies where the working copy would be. It shows that the window
    // neither opens nor overwrites it when the user holds no reservation here.
    writeBytes(workingCopy, "the local file");
    const struct {
        const char* name;
        int reservedBy; // 0: not reserved
    } cases[] = {
        {"not reserved", 0},
        {"reserved by another user", 4711},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reservation is written straight into the row, so the item must be reread to see it.
        // It is not undone, and the unreserved case therefore has to come first.
        if (c.reservedBy)
            run("update item_tree set reservedby = " + std::to_string(c.reservedBy) + ", reservedon = 'elsewhere' "
                "where id = " + std::to_string(notes->ID));
        const FilePointer file = reread(notes->ID);
        std::unique_ptr<TFileEditForm> form(editFile(*file));
        const std::string path = form->path().toStdString();
        EXPECT_NE(path, workingCopy);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // path begins with the temporary directory.
        EXPECT_EQ(path.rfind(bytes(getTempDirectory()), 0), 0u) << path;
        EXPECT_EQ(contentOf(path), "stored");
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // 0333 covers the write and execute bits of owner, group and others. A mode of 0444 gives
        // 0, whereas 0600 would give 0200 and fail.
        EXPECT_EQ(status.st_mode & 0333, 0u) << "no write and no exec bits";
        EXPECT_TRUE(form->isReadOnly());
        EXPECT_FALSE(form->saveAction->isEnabled());
        EXPECT_EQ(contentOf(workingCopy), "the local file");
    }
}

TEST_P(EditAction, PerformOpensTheXmlEditorForXml)
{
    const FilePointer data = newFile("Data.xml", mapped->ID, source("data.xml", "<root><child/></root>"));
    EXPECT_EQ(editAction().perform(ItemPointer(data.get())), ActionResult::nothing);
    TXmlFileEditForm* shown = nullptr;
    // perform returns only a result code, not the window, so the window is looked for among the
    // application's top-level ones. Hidden forms are passed over.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TXmlFileEditForm*>(window); form && form->isVisible())
            shown = form;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "Edit Data.xml");
    ASSERT_NE(shown->frame->document, nullptr);
    // The test owns the window it found; left open, it could be taken for the result of a later
    // test that searches the same list.
    delete shown;
}

std::string stylesheet(const char* method)
{
    // The template copies the text of root into an out element. For a document holding "hi",
    // method xml gives <out>hi</out>, the string looked for at the end of the transform test.
    return std::string("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                       "<xsl:output method=\"") + method + "\"/><xsl:template match=\"/\"><out><xsl:value-of "
                       "select=\"root\"/></out></xsl:template></xsl:stylesheet>";
}

std::string styledDocument(const std::string& href)
{
    return "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"" + href + "\"?><root>hi</root>";
}

TEST_P(EditAction, TransformHandsTheResultOnByItsMethod)
{
    // Lies beside the working copies, so the relative reference "local.xsl" can be found from the
    // document's own folder.
    writeBytes(local + "/local.xsl", stylesheet("html"));
    const std::string tavel = bytes(tavelProgramPath());
    const std::string started = work / "tavel-started";
    // One stand-in for every test program beside it: each names its record in its own
    // environment, and the script is put in place by a rename.
    ASSERT_EQ(::setenv("TAVEL_RECORD", started.c_str(), 1), 0);
    const std::string script = work / "Tavel";
    // The record is written under a temporary name and then moved, so the waiting loop below sees
    // either no file or the complete line, never half of it.
    writeBytes(script, "#!/bin/sh\nprintf '%s %s' \"$0\" \"$1\" > \"$TAVEL_RECORD.tmp\"\n"
                       "mv \"$TAVEL_RECORD.tmp\" \"$TAVEL_RECORD\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    // The copy is made next to the target because a rename replaces a file in one step only within
    // one file system. The process id keeps test programs running at the same time from using the
    // same temporary name.
    std::filesystem::copy_file(script, tavel + ".new" + std::to_string(::getpid()));
    std::filesystem::rename(tavel + ".new" + std::to_string(::getpid()), tavel);
    ASSERT_EQ(::chmod(tavel.c_str(), 0755), 0);
    const std::string temporary = bytes(qor::getPrivateTempFolder()) + "/";
    // An html result goes to the file opener, an xml result to the started program. An empty list
    // and an empty argument string mean that neither may happen, as for the stylesheet that is
    // nowhere.
    const struct {
        const char* name;
        std::string href; // empty: the repository item's path
        const char* method;
        std::vector<std::string> opened;
        std::string tavelArguments;
    } cases[] = {
        {"a repository stylesheet, method html", "", "html", {temporary + "result.html"}, ""},
        {"a repository stylesheet, method xml", "", "xml", {}, tavel + " " + temporary + "result.xml"},
        {"a local stylesheet", "local.xsl", "html", {temporary + "result.html"}, ""},
        {"a stylesheet that is nowhere", "nowhere.xsl", "html", {}, ""},
    };
    int sheets = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record and the html result of an earlier case would otherwise satisfy the checks of
        // this one.
        std::filesystem::remove(started);
        std::filesystem::remove(temporary + "result.html");
        std::vector<std::string> opened;
        // Notes the paths handed over for opening in place of starting a program; it is in force
        // for this pass of the loop only.
        const OpenFileInstaller recording{[&](const STRING& path) { opened.push_back(bytes(path)); }};
        // Only the cases without a reference store a stylesheet, so the counter yields s1.xsl and
        // s2.xsl, two distinct names in the same folder.
        const std::string href = c.href.empty()
                                     ? storedItem(("s" + std::to_string(++sheets) + ".xsl").c_str(), stylesheet(c.method))
                                     : c.href;
        const std::unique_ptr<TXmlFileEditForm> form = xmlWindow(styledDocument(href));
        ASSERT_NE(form, nullptr);
        form->transform();
        EXPECT_EQ(opened, c.opened);
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(user.seen.empty()) << user.seen.front();
        if (!c.opened.empty()) {
            EXPECT_NE(contentOf(c.opened[0]).value_or("").find("hi"), std::string::npos);
        }
        if (!c.tavelArguments.empty()) {
            // The program runs on its own after transform returns, so its record is awaited for up
            // to 100 times 50 ms, that is 5 seconds.
            for (int wait = 0; wait < 100 && !onDisk(started); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(contentOf(started), c.tavelArguments);
            EXPECT_NE(contentOf(temporary + "result.xml").value_or("").find("<out>hi</out>"), std::string::npos);
        } else {
            // That nothing starts cannot be waited for, so a wrongly started program gets a short
            // time to leave its record.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(onDisk(started));
        }
    }
}

TEST_P(EditAction, TestDocumentChecksAgainstTheRepositorySchema)
{
    // The schema allows root one optional child, good. Both documents below are well formed, so
    // only the check against the schema can tell them apart.
    const std::string schema = storedItem(
        "s.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"root\"><xs:complexType>"
                 "<xs:sequence><xs:element name=\"good\" minOccurs=\"0\"/></xs:sequence></xs:complexType>"
                 "</xs:element></xs:schema>");
    // Must be in place before testDocument runs, since the schema is named by a repository path
    // and this hook turns that path into a document.
    const qor::xml::ReadSchemaHookInstaller schemas{[](const STRING& path) { return loadXmlDocument(path); }};
    const struct {
        const char* name;
        const char* child;
        std::string box;
    } cases[] = {
        {"an allowed child", "good", "box: Document is valid [Information]"},
        {"a wrong child", "wrong", "box: Illegal child "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user.seen.clear();
        const std::unique_ptr<TXmlFileEditForm> form = xmlWindow(
            "<root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"" + schema +
            "\"><" + c.child + "/></root>");
        ASSERT_NE(form, nullptr);
        form->testDocument();
        ASSERT_EQ(user.seen.size(), 1u);
        EXPECT_EQ(user.seen[0].rfind(c.box, 0), 0u) << user.seen[0];
        if (std::string(c.child) == "wrong") {
            EXPECT_NE(user.seen[0].find("[Error]"), std::string::npos);
        }
    }
}

TEST_P(EditAction, ACssInstructionNamingARepositoryItemStylesTheDocument)
{
    run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'css', 'text/css' )");
    const std::string sheet = storedItem("s.css", "root { color: #ff0000 }");
    std::vector<std::string> asked;
    // Records the reference and then resolves it as usual. It is installed before the window opens
    // because the stylesheet is asked for while the document loads, and the check expects exactly
    // one request.
    const qor::xml::StyleSheetPathHookInstaller paths{[&](const STRING& reference) {
        asked.push_back(bytes(reference));
        return resolveStyleSheetPath(reference);
    }};
    const std::unique_ptr<TXmlFileEditForm> form =
        xmlWindow("<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/css\" href=\"" + sheet + "\"?><root>red</root>");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{sheet});
    qor::xml::Element* root = form->frame->document->findElementRecursive("root", "");
    ASSERT_NE(root, nullptr);
    const auto& color = root->getStyles()->color;
    EXPECT_EQ(bytes(color.text), "#ff0000");
}

TEST_P(EditAction, SelectTargetPutsTheChosenItemsPathIntoTheSelectedAttribute)
{
    const FilePointer target = newFile("Target.txt", mapped->ID, source("target.txt", "t"));
    const std::unique_ptr<TXmlFileEditForm> form = xmlWindow("<root><link href=\"old\"/></root>");
    ASSERT_NE(form, nullptr);
    qor::xml::Element* link = form->frame->document->findElementRecursive("link", "");
    ASSERT_NE(link, nullptr);
    form->frame->selectNode(link);
    ASSERT_GE(form->frame->AttributeGrid->rowCount(), 1);
    // The link has a single attribute, so row 0 is href. The current cell decides which attribute
    // selectTarget fills.
    form->frame->AttributeGrid->setCurrentCell(0, 1);
    TTargetBrowseForm& browser = targetBrowseForm();
    bool asked = false;
    // The timer fires only once an event loop runs, which happens inside the modal dialog that
    // selectTarget opens. The final click ends that dialog and lets selectTarget return.
    QTimer::singleShot(0, &browser, [&] {
        asked = true;
        EXPECT_TRUE(browser.showAll);
        EXPECT_EQ(browser.wantedKind, -1);
        QTreeWidgetItem* node = nodeCarrying(browser.TreeView, target->ID);
        ASSERT_NE(node, nullptr);
        browser.TreeView->setCurrentItem(node);
        browser.Button1->click();
    });
    form->selectTarget();
    // Proves that the dialog was really shown; without it, the checks inside the timer's function
    // could go unrun unnoticed.
    EXPECT_TRUE(asked);
    EXPECT_EQ(bytes(link->getAttribute("href")), bytes(getItemPath(*target)));
    EXPECT_TRUE(form->isModified());
    ASSERT_TRUE(form->save());
    EXPECT_FALSE(form->isModified());
    EXPECT_NE(contentOf(form->path().toStdString()).value_or("").find("href=\"" + bytes(getItemPath(*target)) + "\""),
              std::string::npos)
        << "Save writes the working copy";
}

TEST_P(EditAction, TheXmlWindowsShareOneRendererThatShowsTheLastAsked)
{
    const std::unique_ptr<TXmlFileEditForm> first = xmlWindow("<root>one</root>");
    const std::unique_ptr<TXmlFileEditForm> second = xmlWindow("<root>two</root>");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->frame->viewerForm.data(), &xmlViewerForm());
    EXPECT_EQ(second->frame->viewerForm.data(), &xmlViewerForm());
    EXPECT_EQ(first->frame->styleForm.data(), second->frame->styleForm.data());
    // Both editors point to the same viewer, so each request replaces the document it shows; the
    // second call takes it away from the first window.
    first->showRenderer();
    EXPECT_EQ(xmlViewerForm().document, first->frame->document.get());
    second->showRenderer();
    EXPECT_EQ(xmlViewerForm().document, second->frame->document.get());
    // The viewer belongs to neither editor, so it is hidden here and released with the other
    // shared windows in TearDown.
    xmlViewerForm().hide();
}

INSTANTIATE_TEST_SUITE_P(Engines, EditAction, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
