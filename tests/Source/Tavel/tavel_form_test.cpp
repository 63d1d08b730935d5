/*
 * Drives the editor's main window with its frame and viewer by calling the click handlers
 * directly, and compares what the user would see and what lies on disk. Message boxes and file
 * choosers are scripted: they record each request and give the prepared answers. Starting another
 * editor and opening a result are recorded too, and start nothing. Documents, schemas and
 * stylesheets are real files in a temporary folder, so loading, saving and failing go through the
 * file system. The first test checks the command line on its own, without a window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTableWidget>
#include <QTreeWidget>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "Source/Ledra/client/xmledit/xml_viewer_form.h"
#include "Source/Tavel/command_line.h"
#include "Source/Tavel/tavel_form.h"
#include "frond/open_file.h"
#include "frond/text.h"
#include "qor/temp_dir.h"
#include "tavel_test_support.h"
#include "tests/support/scripted_chooser.h"

namespace {

using qor::STRING;
using qor_test::readBytes;
using qor_test::TempFolder;
using qor_test::writeBytes;
using tavel_test::ScriptedBoxes;
using tavel_test::XdgFolders;

// Takes the length from the text itself and not from a closing zero, so a zero byte inside would
// show up in a comparison.
std::string bytes(const STRING& text) { return std::string(text.getText(), static_cast<std::size_t>(text.getLength())); }
std::string text(const QString& text) { return text.toStdString(); }

// No arguments give an empty path. A quote may open in one word and close in a later one: "/tmp/a
// and b.xml" together give /tmp/a b.xml.
TEST(CommandLine, ThePathIsTheWholeTail)
{
    struct Case {
        QStringList arguments;
        const char* path;
    };
    const Case cases[] = {
        {{}, ""},
        {{"/tmp/a.xml"}, "/tmp/a.xml"},
        // A quoted path with blanks, as the desktop or a shell hands it over in one word.
        {{"\"/tmp/my files/a b.xml\""}, "/tmp/my files/a b.xml"},
        {{"/tmp/my files/a b.xml"}, "/tmp/my files/a b.xml"},
        // Unquoted: three words joined again by one blank each.
        {{"/tmp/my", "files/a", "b.xml"}, "/tmp/my files/a b.xml"},
        // A quote that is never closed: the path keeps its last character.
        {{"\"/tmp/a.xml"}, "/tmp/a.xml"},
        {{"\"/tmp/a", "b.xml\""}, "/tmp/a b.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes(commandLinePath(c.arguments)), c.path) << text(c.arguments.join("|"));
}

// Allows a root named a with any number of b children and nothing else, so a c child is an error
// under these rules.
const char* schema = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="a"><xs:complexType><xs:sequence>
    <xs:element name="b" minOccurs="0" maxOccurs="unbounded" type="xs:string"/>
  </xs:sequence></xs:complexType></xs:element></xs:schema>)";
// The same rules with c allowed after b; it replaces a.xsd on disk to show that a refresh changes
// the verdict.
const char* schemaWithC = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="a"><xs:complexType><xs:sequence>
    <xs:element name="b" minOccurs="0" maxOccurs="unbounded" type="xs:string"/>
    <xs:element name="c" minOccurs="0" maxOccurs="unbounded" type="xs:string"/>
  </xs:sequence></xs:complexType></xs:element></xs:schema>)";

// A document of a.xsd beside it; the xml-stylesheet instruction and the content follow.
std::string document(const std::string& stylesheet, const std::string& content)
{
    // The schema is named without a folder, so it is found only if a.xsd lies beside the document.
    // An empty stylesheet argument leaves the root element directly after the declaration.
    return "<?xml version=\"1.0\"?>\n" + stylesheet +
           R"(<a xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="a.xsd">)" +
           content + "</a>";
}

std::string stylesheet(const char* method)
{
    // The transform writes the number of b elements into out, so two of them give 2 and the result
    // can be told from the input. The second raw string needs the delimiter x because its text
    // contains a bracket followed by a quote, which would end a plain one.
    return std::string(R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
                       R"(<xsl:output method=")") +
           method + R"x("/><xsl:template match="/"><out><xsl:value-of select="count(//b)"/></out></xsl:template>)x"
                    "</xsl:stylesheet>";
}

// The members are declared in the order they depend on each other: the scripted parts and
// recording lists before the form that may use them, the viewer before the form that points to it.
// They are destroyed in reverse, so the form goes first.
class TavelFormTest : public ::testing::Test {
protected:
    XdgFolders xdg;
    TempFolder folder;
    ScriptedBoxes boxes;
    qor_test::ScriptedOpenFileChooser openChooser;
    qor_test::ScriptedSaveFileChooser saveChooser;
    std::vector<QStringList> started;
    // Records the argument list that a new editor process would get, program first, and starts no
    // process.
    EditorInstanceStarterInstaller starter{[this](const QStringList& line) { started.push_back(line); }};
    std::vector<std::string> opened;
    OpenFileInstaller opener{[this](const STRING& path) { opened.push_back(bytes(path)); }};
    QString program = QString::fromStdString(folder / "Tavel");
    TXmlViewerForm viewer;
    TTavelForm form{STRING(), program};

    TavelFormTest()
    {
        // The form and its frame each keep their own pointer to the viewer, so both have to be
        // set.
        form.viewerForm = &viewer;
        form.TavelorFrame->viewerForm = &viewer;
        // Each document made by document() names a.xsd, so it has to lie in the folder before a
        // test opens one.
        writeBytes(folder / "a.xsd", schema);
    }
    TTavelorFrame& frame() { return *form.TavelorFrame; }
    std::string path(const std::string& name) { return folder / name; }
    // Writes the file and opens it by path, without the chooser; a second call with the same name
    // replaces the content on disk first.
    void open(const std::string& name, const std::string& content)
    {
        writeBytes(path(name), content);
        form.openFile(STRING(path(name).c_str()));
    }
    // Edits the text of the root's first child (or of the root without one) through the
    // frame, which marks the document modified.
    void edit()
    {
        // The root element is taken to be the last child of the document. A new document has three
        // children, the declaration, the DOCTYPE and the root, so index 2 is the root; a comment
        // after the root would break this.
        qor::xml::Element* node = frame().document->getElement(frame().document->getNumObjects() - 1);
        if (node->getNumObjects() > 0)
            node = node->getElement(0);
        // setElementText is given only the text, so the node to change has to be selected first.
        frame().selectNode(node);
        frame().setElementText("edited");
        // A failure here ends only edit(), not the test that called it; the test goes on with a
        // failure recorded.
        ASSERT_TRUE(form.changeManager.isModified());
    }
    // Needs at least one item in the tree: on an empty tree topLevelItem gives null.
    std::string firstItem() { return text(frame().XmlTreeView->topLevelItem(0)->text(0)); }
    // Each box as "caption: text", for failure messages. Taking [0] after a check for no boxes is
    // sound, because the message is built only when that check fails, and then a box exists.
    std::vector<std::string> boxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes.shown)
            texts.push_back(text(box.caption) + ": " + text(box.text));
        return texts;
    }
};

TEST_F(TavelFormTest, StartsWithTheTableStates)
{
    EXPECT_EQ(text(form.windowTitle()), "XML Editor");
    EXPECT_EQ(form.width(), 782);
    EXPECT_EQ(form.height(), 541);
    struct State {
        QAction* action;
        const char* caption;
        bool enabled;
    };
    // With no document open, the commands that need a file or a schema are disabled. Refresh and
    // Test Document stay enabled, so their handlers have to cope with having no document.
    const State states[] = {
        {form.New1, "&New", true},
        {form.Open1, "&Open", true},
        {form.MenuFileSave, "&Save", false},
        {form.MenuFileSaveAs, "Save &As...", false},
        {form.Exit1, "&Exit", true},
        {form.Cut1, "C&ut", true},
        {form.Renderer1, "&Renderer", true},
        {form.MenuSchemaTestDocument, "&Test Document", true},
        {form.MenuSchemaOpen, "&Open Schema", false},
        {form.MenuSchemaRefreshSchema, "&Refresh Schema", true},
    };
    for (const State& state : states) {
        EXPECT_EQ(text(state.action->text()), state.caption);
        EXPECT_EQ(state.action->isEnabled(), state.enabled) << state.caption;
    }
    EXPECT_EQ(text(form.Copy1->shortcut().toString()), "Ctrl+C");
    EXPECT_FALSE(form.MenuTransform->isEnabled());

    // Nothing to check or render yet.
    form.MenuSchemaTestDocumentClick();
    // Neither handler may show a box or the viewer while there is nothing to work on.
    form.Renderer1Click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(viewer.isVisible());
}

TEST_F(TavelFormTest, ShowingOpensTheCommandLinesFileAndRegisters)
{
    writeBytes(path("my file.xml"), document("", "<b>x</b>"));
    // A window of its own, because the fixture's form was made with an empty path. The constructor
    // only keeps the path; the file is opened by show().
    TTavelForm shown(STRING(path("my file.xml").c_str()), program);
    EXPECT_EQ(text(shown.windowTitle()), "XML Editor") << "nothing opened before the show";
    shown.show();
    EXPECT_EQ(text(shown.windowTitle()), "XML Editor " + path("my file.xml"));
    EXPECT_TRUE(shown.MenuFileSave->isEnabled());
    const QTableWidget* grid = shown.TavelorFrame->AttributeGrid;
    const int width = grid->width();
    EXPECT_EQ(grid->columnWidth(0), width / 3);
    // The frame stretches the value column over the rest of the grid.
    EXPECT_GE(grid->columnWidth(1), width - width / 3 - 25);
    // Showing the window has also written the desktop entry, into the fixture's data folder.
    EXPECT_TRUE(qor_test::onDisk(xdg.data + "/applications/tavel.desktop"));
    shown.hide();
}

TEST_F(TavelFormTest, TheChoosersGetTitlesAndFilters)
{
    // No answers are prepared, so no file is chosen and only the requests count. New in between
    // asks for no file: each chooser has been shown exactly once.
    form.Open1Click();
    form.New1Click();
    form.MenuFileSaveAsClick();
    ASSERT_EQ(openChooser.shown.size(), 1u);
    ASSERT_EQ(saveChooser.shown.size(), 1u);
    EXPECT_EQ(text(openChooser.shown[0].title), "Open XML File");
    EXPECT_EQ(text(openChooser.shown[0].filters.join("|")),
              "All XML (*.xml *.xsd *.xsl *.xhtml)|XML Files (*.xml)|XML Schema (*.xsd)|XSL Files (*.xsl)|"
              "XHTML Files (*.xhtml)|HTML-Files (*.htm *.html)|VSTGUI Description (*.uidesc)|All Files (*)");
    EXPECT_EQ(text(saveChooser.shown[0].title), "Save XML File");
    EXPECT_EQ(text(saveChooser.shown[0].filters.join("|")),
              "XML Files (*.xml)|XML Schema (*.xsd)|XSL File (*.xsl)|XHTML File (*.xhtml)|All Files (*)");
}

TEST_F(TavelFormTest, NewThenSaveAsWritesTheSkeleton)
{
    // The old document has both a schema and a stylesheet, so that New has something to clear.
    open("old.xml", document(R"(<?xml-stylesheet type="text/xsl" href="s.xsl"?>)", "<b>x</b>"));
    EXPECT_TRUE(form.MenuSchemaOpen->isEnabled());
    EXPECT_TRUE(form.MenuTransform->isEnabled());
    form.New1Click();
    EXPECT_EQ(firstItem(), "untitled");
    EXPECT_FALSE(form.changeManager.isModified());
    // Save needs a file name, which a new document does not have yet; Save As needs only the
    // document.
    EXPECT_FALSE(form.MenuFileSave->isEnabled());
    EXPECT_TRUE(form.MenuFileSaveAs->isEnabled());
    // Nothing of the old document's schema or stylesheet stays behind.
    EXPECT_FALSE(form.MenuSchemaOpen->isEnabled());
    EXPECT_FALSE(form.MenuTransform->isEnabled());
    EXPECT_EQ(text(form.windowTitle()), "XML Editor");
    // Calling the handler goes past the disabled menu, so this shows that the form has forgotten
    // the stylesheet itself and not just greyed out the command.
    form.Transform2Click();
    EXPECT_TRUE(opened.empty() && started.empty());

    saveChooser.answer = path("new.xml");
    form.MenuFileSaveClick(); // no file yet: Save As
    // Compared byte for byte: the declaration, the DOCTYPE and the empty root are what a new
    // document consists of.
    EXPECT_EQ(readBytes(path("new.xml")),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<!DOCTYPE root SYSTEM \"root.dtd\">\n<root />");
    EXPECT_EQ(firstItem(), path("new.xml"));
    EXPECT_FALSE(form.changeManager.isModified());
    EXPECT_TRUE(boxes.shown.empty()) << boxTexts()[0];
}

TEST_F(TavelFormTest, TheFrameDropsAndStartsDocuments)
{
    // Without a document the flag is cleared all the same.
    form.changeManager.setModified(true);
    frame().clearDocument();
    EXPECT_FALSE(form.changeManager.isModified());

    open("a.xml", document("", "<b>x</b>"));
    edit();
    // Called on the frame and not through New1Click, which shows what the frame does by itself and
    // what it leaves to the window.
    frame().newDocument();
    EXPECT_FALSE(form.changeManager.isModified());
    const QTreeWidgetItem* first = frame().XmlTreeView->topLevelItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(frame().XmlTreeView->topLevelItemCount(), 1);
    EXPECT_EQ(text(first->text(0)), "untitled");
    ASSERT_EQ(first->childCount(), 1) << "of the three children only the element has an item";
    EXPECT_EQ(text(first->child(0)->text(0)), "root");
    // The three are the declaration, the DOCTYPE and the root element.
    EXPECT_EQ(frame().document->getNumObjects(), 3u);
    EXPECT_EQ(bytes(frame().document->fileName), "");
    // The frame's paths stay as they were; the window clears them itself.
    EXPECT_EQ(bytes(frame().schemaPath), path("a.xsd"));

    frame().clearDocument();
    EXPECT_EQ(frame().document, nullptr);
    EXPECT_EQ(frame().XmlTreeView->topLevelItemCount(), 0);
}

TEST_F(TavelFormTest, AnHtmlFileIsSavedInTheXmlMode)
{
    // The br is left open, as HTML allows. The escaped characters have to come back escaped, or
    // the saved file would no longer be valid XML.
    open("page.html", "<html><body><p>a &amp; b &lt; c<br></p></body></html>");
    form.MenuFileSaveClick();
    const std::string saved = readBytes(path("page.html"));
    EXPECT_NE(saved.find("a &amp; b &lt; c"), std::string::npos) << saved;
    // An empty element closed as XML closes it, not left open as HTML writes it.
    EXPECT_NE(saved.find("<BR />"), std::string::npos) << saved;
}

TEST_F(TavelFormTest, AFailedSaveKeepsTheFileAndAsksOnClose)
{
    const std::string original = document("", "<b>x</b>");
    open("a.xml", original);
    edit();

    // A file grown beyond the limit: the write fails, the old file stays.
    {
        // The limit applies to the whole process, so the old values are kept and put back directly
        // after the one save.
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
        // without privileges. Ten bytes are far fewer than the document needs.
        struct rlimit small = old;
        small.rlim_cur = 10;
        // Writing past the limit raises SIGXFSZ, which by default would end the test process.
        // Ignored, it lets the write return an error that the form can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        form.MenuFileSaveClick();
        ::setrlimit(RLIMIT_FSIZE, &old);
        // Restored after the limit, so no write can meet the small limit with the default action
        // back in force.
        std::signal(SIGXFSZ, oldHandler);
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(text(boxes.shown[0].caption), "Error");
    EXPECT_EQ(text(boxes.shown[0].text).rfind("File Write Failed: " + path("a.xml"), 0), 0u) << boxTexts()[0];
    // The write had already begun when it failed, so this shows that the old content is not given
    // up before the new one is complete.
    EXPECT_EQ(readBytes(path("a.xml")), original);
    EXPECT_TRUE(form.changeManager.isModified());
    // A failed save leaves the document modified, so closing still asks, and Cancel keeps the
    // window open.
    boxes.answers = {frond::mrCancel};
    EXPECT_FALSE(form.FormCloseQuery());
    EXPECT_EQ(text(boxes.shown.back().text), "Data changed. Want to save?");

    // A folder the user may not write to.
    ::chmod(folder.root.c_str(), 0555);
    // Root would be allowed to write despite the folder's mode, so the save has to run as an
    // ordinary user.
    qor_test::asOrdinaryUser([&] {
        // Drops the boxes of the first half, so that the count below covers only this save.
        boxes.shown.clear();
        form.MenuFileSaveClick();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(text(boxes.shown[0].caption), "Error");
        EXPECT_EQ(text(boxes.shown[0].text).rfind("File Open For Write Failed: " + path("a.xml"), 0), 0u)
            << text(boxes.shown[0].text);
        EXPECT_EQ(readBytes(path("a.xml")), original);
        EXPECT_TRUE(form.changeManager.isModified());
        boxes.answers = {frond::mrCancel};
        EXPECT_FALSE(form.FormCloseQuery());
    });
    ::chmod(folder.root.c_str(), 0700);
}

TEST_F(TavelFormTest, OpeningKeepsWhatTheWindowShowsWhenAFileCannotBeRead)
{
    // Opened first, so that there is a title, a path and a tree that the failed opening could
    // spoil.
    open("a.xml", document("", "<b>x</b>"));
    writeBytes(path("secret.xml"), "<a/>");
    ::chmod(path("secret.xml").c_str(), 0);
    ::chmod(folder.root.c_str(), 0755); // the file is found, but not readable
    // Mode 0 does not stop root from reading, hence the ordinary user.
    qor_test::asOrdinaryUser([&] {
        form.openFile(STRING(path("secret.xml").c_str()));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(text(boxes.shown[0].caption), "Error");
        EXPECT_EQ(text(boxes.shown[0].text).rfind("File Open For Read Failed: " + path("secret.xml"), 0), 0u)
            << text(boxes.shown[0].text);
        // Title, path and tree are checked separately, because a failure halfway could leave them
        // naming different files.
        EXPECT_EQ(text(form.windowTitle()), "XML Editor " + path("a.xml"));
        EXPECT_EQ(bytes(form.filePath), path("a.xml"));
        EXPECT_EQ(firstItem(), path("a.xml"));
    });

    // A path that names nothing opens empty under its name; Save makes the file.
    boxes.shown.clear();
    // Unlike an unreadable file, a path that does not exist is no error: the window takes the
    // name, and the file comes into being with the first save.
    form.openFile(STRING(path("missing.xml").c_str()));
    EXPECT_TRUE(boxes.shown.empty()) << boxTexts()[0];
    EXPECT_EQ(text(form.windowTitle()), "XML Editor " + path("missing.xml"));
    EXPECT_TRUE(form.MenuFileSave->isEnabled());
    form.MenuFileSaveClick();
    EXPECT_TRUE(qor_test::onDisk(path("missing.xml")));

    // A malformed file: the frame's warning.
    open("bad.xml", "<a><b></a>");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(text(boxes.shown[0].caption), "Warning");
}

TEST_F(TavelFormTest, TheQuestionsFlows)
{
    // Walks through the answers one after the other on the same form; each step starts from the
    // state that the one before has left.
    open("a.xml", document("", "<b>x</b>"));
    EXPECT_TRUE(form.FormCloseQuery()) << "not modified: no question";
    EXPECT_TRUE(boxes.shown.empty());

    edit();
    boxes.answers = {frond::mrCancel};
    EXPECT_FALSE(form.FormCloseQuery());
    const frond::MessageBoxRequest& question = boxes.shown.at(0);
    EXPECT_EQ(text(question.text), "Data changed. Want to save?");
    EXPECT_EQ(text(question.caption), "Warning");
    EXPECT_EQ(question.buttons, frond::buttonYes | frond::buttonNo | frond::buttonCancel);
    EXPECT_EQ(question.icon, frond::BoxIcon::question);

    // No lets the window close but leaves the modified flag set, which is why New asks again below
    // and needs an answer of its own.
    boxes.answers = {frond::mrNo};
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_TRUE(form.changeManager.isModified()) << "No saves nothing";

    // Yes with a cancelled Save As (a new document has no file) keeps the window.
    boxes.answers = {frond::mrNo};
    form.New1Click();
    // The new document's root has no children, so edit() changes the root itself.
    edit();
    boxes.answers = {frond::mrYes};
    // Yes leads to Save As, as there is no file. The chooser has no answer, so nothing is saved,
    // and closing is refused so that the change is not lost.
    EXPECT_FALSE(form.FormCloseQuery());
    EXPECT_EQ(saveChooser.shown.size(), 1u);
    // Yes with a file: saved, and the window closes.
    saveChooser.answer = path("b.xml");
    boxes.answers = {frond::mrYes};
    // The same question and answer, but now the chooser names a file, so the save succeeds and
    // closing is allowed.
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_NE(readBytes(path("b.xml")).find("edited"), std::string::npos);
}

TEST_F(TavelFormTest, ExitAnsweredNoAsksAgainAndEnds)
{
    open("a.xml", document("", "<b>x</b>"));
    form.show();
    edit();
    boxes.shown.clear();
    // One answer for each question: the first No leaves the document modified, so closing the
    // window asks once more. With a single answer the second question would have none prepared.
    boxes.answers = {frond::mrNo, frond::mrNo};
    form.Exit1Click();
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(TavelFormTest, TestDocumentAndTheSchemaCommands)
{
    // The schema in a.xsd knows only b below a, so c is illegal. The message names the place by
    // position: the first c in the first a.
    open("a.xml", R"(<a xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="a.xsd">)"
                  "<c/></a>");
    form.MenuSchemaTestDocumentClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(text(boxes.shown[0].text), "Illegal child /a[1]/c[1]");
    EXPECT_EQ(text(boxes.shown[0].caption), "Error");
    EXPECT_EQ(boxes.shown[0].icon, frond::BoxIcon::error);

    form.MenuSchemaOpenClick();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(text(started[0].join("|")), text(program) + "|" + path("a.xsd"));

    // The schema changed on disk: Refresh reads the new rules.
    writeBytes(path("a.xsd"), schemaWithC);
    // The rules read with the document stay in force until this call; writing a.xsd alone does not
    // change them.
    form.MenuSchemaRefreshSchemaClick();
    EXPECT_TRUE(form.MenuSchemaOpen->isEnabled());
    // Removes the box of the first check, so an empty list now means that c is accepted.
    boxes.shown.clear();
    form.MenuSchemaTestDocumentClick();
    EXPECT_TRUE(boxes.shown.empty()) << boxTexts()[0];
}

TEST_F(TavelFormTest, TransformWritesItsOwnResult)
{
    writeBytes(path("html.xsl"), stylesheet("html"));
    writeBytes(path("xml.xsl"), stylesheet("xml"));
    // An old result must never be what is shown.
    const std::string folderOfResults = bytes(qor::getPrivateTempFolder());
    // The old text contains no 2, so the check further down fails if the transform leaves this
    // file as it is.
    writeBytes(folderOfResults + "/result.html", "old");

    // Two b elements, so the result has to contain 2. The output method html sends the result to
    // the opener, xml sends it to a new editor.
    open("a.xml", document(R"(<?xml-stylesheet type="text/xsl" href="html.xsl"?>)", "<b>1</b><b>2</b>"));
    form.Transform2Click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], folderOfResults + "/result.html");
    EXPECT_NE(readBytes(opened[0]).find("2"), std::string::npos) << readBytes(opened[0]);
    EXPECT_TRUE(started.empty());
    // The stylesheet is opened for editing, so it goes to a new editor and not to the opener.
    form.OpenStylesheet1Click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(text(started[0].join("|")), text(program) + "|" + path("html.xsl"));

    started.clear();
    open("b.xml", document(R"(<?xml-stylesheet type="text/xsl" href="xml.xsl"?>)", "<b>1</b>"));
    form.Transform2Click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(text(started[0].join("|")), text(program) + "|" + folderOfResults + "/result.xml");
    EXPECT_NE(readBytes(folderOfResults + "/result.xml").find("<out>1</out>"), std::string::npos);

    // A result that cannot be written: its error, and nothing opened.
    started.clear();
    // A folder with a file in it takes the place of the result: it can neither be opened for
    // writing nor replaced by a renamed file.
    std::filesystem::remove(folderOfResults + "/result.xml");
    std::filesystem::create_directory(folderOfResults + "/result.xml");
    writeBytes(folderOfResults + "/result.xml/keep", "x");
    form.Transform2Click();
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(text(boxes.shown[0].text).find("result.xml"), std::string::npos) << boxTexts()[0];

    // A stylesheet that is missing: its error, nothing written.
    boxes.shown.clear();
    // The blocking folder has to go first, or the last check would find it and take it for a
    // result.
    std::filesystem::remove_all(folderOfResults + "/result.xml");
    open("c.xml", document(R"(<?xml-stylesheet type="text/xsl" href="gone.xsl"?>)", "<b>1</b>"));
    // The menu depends on what the document says, not on whether the stylesheet exists; that comes
    // out only when the transform runs.
    EXPECT_TRUE(form.MenuTransform->isEnabled());
    form.Transform2Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(text(boxes.shown[0].text).rfind("File Open For Read Failed: " + path("gone.xsl"), 0), 0u)
        << boxTexts()[0];
    EXPECT_FALSE(qor_test::onDisk(folderOfResults + "/result.xml"));

    // A CSS style sheet (and a type written in another case) is no transform.
    for (const char* type : {"text/css", "TEXT/XSL"}) {
        // xml.xsl exists and works, so only the type can be the reason for the disabled commands.
        // The comparison is case-sensitive: TEXT/XSL is not text/xsl.
        open("d.xml", document(std::string("<?xml-stylesheet type=\"") + type + "\" href=\"xml.xsl\"?>", "<b/>"));
        EXPECT_FALSE(form.MenuTransform->isEnabled()) << type;
        EXPECT_FALSE(form.Transform2->isEnabled()) << type;
    }
}

TEST_F(TavelFormTest, TheRendererFollowsTheDocument)
{
    open("a.xml", document("", "<b>x</b>"));
    viewer.resize(400, 300);
    form.Renderer1Click();
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(text(viewer.windowTitle()), "XML Viewer " + path("a.xml"));
    // The viewer holds a plain pointer to the document that the frame owns, so it has to be told
    // whenever that document goes.
    EXPECT_EQ(viewer.document, frame().document.get());
    ASSERT_NE(viewer.viewer, nullptr);
    // Painting happens in the event loop, which does not run by itself here; without this call the
    // picture could be taken before the first rendering.
    QApplication::processEvents();
    const QImage before = viewer.viewerChild.handle()->grab().toImage();
    edit();
    QApplication::processEvents();
    // Compares whole pictures: the frame's edit has to reach the viewer without the Renderer
    // command being called again.
    EXPECT_NE(viewer.viewerChild.handle()->grab().toImage(), before) << "the edit repaints the rendering";

    // The edit has left the document modified, so New asks, and No discards the change.
    boxes.answers = {frond::mrNo};
    form.New1Click();
    // Keeping the old pointer would leave the viewer reading a destroyed document at its next
    // repaint.
    EXPECT_EQ(viewer.document, nullptr) << "the old document is gone";
    form.Renderer1Click();
    // The new document has no file name, so the title ends in the blank before it.
    EXPECT_EQ(text(viewer.windowTitle()), "XML Viewer ");
    EXPECT_EQ(viewer.document, frame().document.get());
}

} // namespace
