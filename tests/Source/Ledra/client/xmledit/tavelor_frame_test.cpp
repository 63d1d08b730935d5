/*
 * Drives the XML editor's frame through its widgets and methods and compares its tree, attribute
 * grid and memo, written as short strings, with what the document should hold. A test writes its
 * files into a temporary folder and loads one; selecting a node then fills grid and memo. Edits
 * made there pass through the change manager, which marks the document modified and notifies its
 * viewers. The schema beside the file decides which names, values and children are accepted.
 * Loading replaces the document, so node pointers must be fetched again after each load.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QRegularExpression>
#include <QTextCursor>

#include <functional>
#include <typeinfo>
#include <random>
#include <string>

#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/xml_hooks.h"
#include "xmledit_test_support.h"

namespace {

using namespace xmledit_test;
using qor::STRING;
using qor_test::TempFolder;
using qor_test::writeBytes;

// Allows a to hold b elements followed by c elements. On b, n must be an integer and kind must be
// x or y, while note and extra take any string. The tests rely on these limits: 1.5 is refused for
// n, and z for kind.
const char* schema = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="a"><xs:complexType><xs:sequence>
    <xs:element name="b" minOccurs="0" maxOccurs="unbounded"><xs:complexType mixed="true">
      <xs:attribute name="n" type="xs:integer"/><xs:attribute name="kind" type="Kind"/>
      <xs:attribute name="note" type="xs:string"/><xs:attribute name="extra" type="xs:string"/>
    </xs:complexType></xs:element>
    <xs:element name="c" minOccurs="0" maxOccurs="unbounded" type="xs:string"/>
  </xs:sequence></xs:complexType></xs:element>
  <xs:simpleType name="Kind"><xs:restriction base="xs:string">
    <xs:enumeration value="x"/><xs:enumeration value="y"/></xs:restriction></xs:simpleType>
</xs:schema>)";

// A document of the schema beside it, with a CSS style sheet; the content follows.
std::string document(const std::string& content)
{
    // Both references are relative and are resolved against the folder of the loaded file. The
    // fixture writes a.xsd for every test; s.css exists only where a test writes it.
    return R"(<?xml version="1.0"?>)"
           "\n"
           R"(<?xml-stylesheet type="text/css" href="s.css"?>)"
           "\n"
           R"(<a xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="a.xsd">)" +
           content + "</a>";
}

// Sets three of the four attributes declared for b, so extra is the one name left to offer.
const std::string editedContent = R"(<b n="1" kind="x" note="old">text</b><c>see</c>)";

class FrameTest : public ::testing::Test {
public: // the table of edits works on it

    // Declared before the frame, so the folder outlives it.
    TempFolder folder;
    TTavelorFrame frame;

    FrameTest() { writeBytes(folder / "a.xsd", schema); }

    // Writes the file into the folder and loads it.
    void open(const std::string& name, const std::string& content)
    {
        writeBytes(folder / name, content);
        load(frame, folder / name);
    }
    // Gives the first element with the tag, in upper case for HTML documents. The pointer is good
    // only until the next file is loaded or the node is deleted.
    qor::xml::Element* node(const char* tag) { return find(frame.document.get(), tag); }
    std::string memo() const { return text(frame.ValueMemo->toPlainText()); }
    // The grid's editor of the cell when it offers choices.
    QComboBox* openEditor(int row, int column)
    {
        // Editing an item makes the view create the delegate's editor as a child widget. A cell
        // without choices gets no combo box, and the answer is null. The last box is taken because
        // an editor closed earlier may still wait for its deletion.
        frame.AttributeGrid->editItem(frame.AttributeGrid->item(row, column));
        const QList<QComboBox*> boxes = frame.AttributeGrid->findChildren<QComboBox*>();
        return boxes.isEmpty() ? nullptr : boxes.back();
    }
    static QStringList choicesOf(const QComboBox* box)
    {
        QStringList choices;
        for (int i = 0; i < box->count(); ++i)
            choices << box->itemText(i);
        return choices;
    }
    // What the editor holds goes into its cell, as leaving it does.
    void commit(QComboBox* editor)
    {
        // The view listens to these signals of its delegate. The commit comes first because it
        // reads the editor, which closing gives up.
        QAbstractItemDelegate* delegate = frame.AttributeGrid->itemDelegate();
        Q_EMIT delegate->commitData(editor);
        Q_EMIT delegate->closeEditor(editor);
    }
};

TEST_F(FrameTest, LoadDocumentBuildsTheTreeAndTellsTheHost)
{
    // Written before the document is loaded, since the style sheet is read during the load.
    writeBytes(folder / "s.css", "c { color: blue }");
    writeBytes(folder / "b.htm", "<html><body><p>one</p><table><tr><td>x</td></tr></table></body></html>");
    // One list for both callbacks, so their order is checked too: style sheet first, then schema.
    std::vector<std::string> calls;
    frame.stylesheetCallback = [&](const STRING& href, const STRING& type) {
        calls.push_back("stylesheet " + bytes(href) + " " + bytes(type));
    };
    frame.schemaCallback = [&](const STRING& path) { calls.push_back("schema " + bytes(path)); };
    RecordedBoxes boxes;

    // The extension in capitals must still be taken for XML, not HTML.
    open("a.XML", document(editedContent));
    ASSERT_TRUE(frame.document);
    EXPECT_FALSE(frame.isHtml);
    const QTreeWidgetItem* first = frame.XmlTreeView->topLevelItem(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(text(first->text(0)), folder / "a.XML");
    EXPECT_TRUE(first->isExpanded());
    EXPECT_EQ(frame.XmlTreeView->currentItem(), first);
    EXPECT_EQ(treeOf(frame), "a(b,c)");
    EXPECT_EQ(calls, (std::vector<std::string>{"stylesheet " + folder / "s.css" + " text/css",
                                               "schema " + folder / "a.xsd"}));
    EXPECT_EQ(bytes(frame.schemaPath), folder / "a.xsd");
    EXPECT_EQ(bytes(frame.filePath), folder / "a.XML");
    // Blue can come only from s.css, so the sheet was read and not merely announced to the host.
    EXPECT_EQ(bytes(frame.document->getComputedValue(node("c"), qor::css::screenMedium, &qor::css::Styles::color,
                                                      true, "black").text),
              "blue");

    // What belonged to the previous document goes with it.
    frame.changeManager.setModified(true);
    calls.clear();
    load(frame, folder / "b.htm");
    EXPECT_TRUE(frame.isHtml);
    EXPECT_FALSE(frame.changeManager.isModified());
    EXPECT_EQ(bytes(frame.schemaPath), "");
    EXPECT_EQ(text(frame.XmlTreeView->topLevelItem(0)->text(0)), folder / "b.htm");
    EXPECT_EQ(frame.XmlTreeView->topLevelItemCount(), 1);
    EXPECT_EQ(treeOf(frame), "HTML(BODY(P,TABLE(TR(TD))))");
    EXPECT_EQ(treeOf(frame).find("a(b"), std::string::npos);
    // The HTML file names neither sheet nor schema, yet both callbacks are made with empty
    // strings, which lets the host drop those of the previous document. The two spaces come from
    // an empty href and an empty type.
    EXPECT_EQ(calls, (std::vector<std::string>{"stylesheet  ", "schema "}));
    EXPECT_TRUE(boxes.shown.empty()) << text(boxes.shown.front().text);
}

// The program's resolver names the file that holds the CSS of the href.
TEST_F(FrameTest, StyleSheetPathHooksAnswerIsRead)
{
    writeBytes(folder / "stored.css", "c { color: green }");
    std::vector<std::string> asked;
    // The hook is asked with the reference as the document writes it, s.css, not with a path in
    // the folder. No s.css exists here, so green can come only from the file the hook names.
    const qor::xml::StyleSheetPathHookInstaller hook([&](const STRING& reference) {
        asked.push_back(bytes(reference));
        return STRING((folder / "stored.css").c_str());
    });
    open("doc.xml", document(editedContent));
    EXPECT_EQ(asked, std::vector<std::string>{"s.css"});
    EXPECT_EQ(bytes(frame.document->getComputedValue(node("c"), qor::css::screenMedium, &qor::css::Styles::color,
                                                      true, "black").text),
              "green");
}

TEST_F(FrameTest, AFileNotReadAsWrittenIsShownWithAWarning)
{
    // The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    std::string random(4096, '\0');
    std::mt19937 generator(7);
    for (char& c : random)
        c = static_cast<char>(generator());
    // Start tags without a single end tag: this tests very deep nesting and yields more problems
    // than the warning lists.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<d>";
    // In the UTF-8 case the byte e9 opens a three-byte sequence but is followed by "<", so it
    // cannot be decoded. The last case is the control that must give no warning.
    const struct {
        const char* what;
        std::string content;
        bool warned;
        bool more; // more than are listed
    } cases[] = {
        {"a missing end tag", "<a><b>text</a>", true, false},
        {"random bytes", random, true, true},
        {"not UTF-8 under a UTF-8 declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>caf\xe9</a>", true, false},
        {"100,000 levels", deep, true, true},
        {"well-formed", "<a><b>text</b></a>", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each turn, so the boxes counted belong to this file alone.
        RecordedBoxes boxes;
        open("bad.xml", c.content);
        // Even random bytes must give a document with a single top row, and repairs made while
        // reading do not count as edits.
        EXPECT_TRUE(frame.document);
        EXPECT_EQ(frame.XmlTreeView->topLevelItemCount(), 1);
        EXPECT_FALSE(frame.changeManager.isModified());
        // Must stop the test when it fails, because the first box is read right below.
        ASSERT_EQ(boxes.shown.size(), c.warned ? 1u : 0u);
        if (!c.warned)
            continue;
        const QString shown = boxes.shown.front().text;
        EXPECT_EQ(text(boxes.shown.front().caption), "Warning");
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_EQ(text(lines.front()), folder / "bad.xml" + " was not read as written; saving writes what is shown:");
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[1].contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+: .+")))) << text(lines[1]);
        // Counts the problem lines by the line break in front of each, so the heading is not among
        // them. With more problems than listedProblems exactly that many are listed and a line of
        // three dots ends the text.
        const qsizetype listed = shown.count(QRegularExpression(QStringLiteral("\n\\d+\\.\\d+: ")));
        EXPECT_LE(listed, TTavelorFrame::listedProblems);
        if (c.more) {
            EXPECT_EQ(listed, TTavelorFrame::listedProblems);
            EXPECT_TRUE(shown.endsWith(QStringLiteral("\n..."))) << text(shown);
        } else {
            EXPECT_FALSE(shown.endsWith(QStringLiteral("\n..."))) << text(shown);
        }
    }
}

TEST_F(FrameTest, CheckDocumentSelectsTheFailingElement)
{
    // An empty answer means no complaint; it is given both without a document and for a valid one.
    EXPECT_EQ(bytes(frame.checkDocument()), "") << "no document";
    open("valid.xml", document(editedContent));
    EXPECT_EQ(bytes(frame.checkDocument()), "");

    // The first wrong child in document order, where the check stops.
    writeBytes(folder / "b.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="a"><xs:complexType><xs:sequence><xs:element name="b" type="xs:string"/></xs:sequence>
  </xs:complexType></xs:element></xs:schema>)");
    // Written out instead of using document(), because the root must name b.xsd, which allows a
    // single b and no c.
    open("wrong.xml", R"(<a xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="b.xsd">)"
                      "<c/><c/></a>");
    // Puts the selection elsewhere first, so that finding c selected afterwards is the work of the
    // check.
    frame.selectNode(frame.document.get());
    EXPECT_EQ(bytes(frame.checkDocument()), "Illegal child /a[1]/c[1]");
    EXPECT_EQ(frame.selectedNode(), node("c"));
}

TEST_F(FrameTest, CheckDocumentJudgesHtmlByItsContentModel)
{
    // No schema is named here, so the complaint about a cell directly in the body rests on the
    // HTML content model.
    open("page.html", "<html><body><td>cell</td></body></html>");
    EXPECT_EQ(treeOf(frame), "HTML(BODY(TD))") << "the parser keeps it where it stands";
    EXPECT_EQ(bytes(frame.checkDocument()), "Illegal child /HTML[1]/BODY[1]/TD[1]");
    ASSERT_TRUE(frame.selectedNode());
    EXPECT_EQ(bytes(frame.selectedNode()->getTag()), "TD");
}

TEST_F(FrameTest, EditsGoThroughTheChangeManager)
{
    // Each row holds an edit and the tree, grid and memo expected right after it. Every edit
    // starts from a freshly loaded document with b selected. Adding or deleting a node moves the
    // selection, so those rows show another node: the new c has neither attributes nor text, and
    // after c is deleted the grid shows the root's attributes.
    const struct {
        const char* what;
        std::function<void(FrameTest&)> edit;
        const char* tree;
        const char* grid;
        const char* memo;
    } cases[] = {
        {"change a value",
         [](FrameTest& t) { t.frame.AttributeGrid->item(0, 1)->setText("5"); }, "a(b,c)",
         "n=5;kind=x;note=old;", "text"},
        {"add an attribute through completion",
         [](FrameTest& t) {
             EXPECT_EQ(t.frame.attributeNameChoices(), QStringList{"extra"}) << "only declared, unset names";
             // Rows 0 to 2 hold n, kind and note, so the new row is 3. Its name is committed
             // before the value is set, as the value needs an attribute to belong to.
             t.frame.addAttributeRow();
             QComboBox* names = t.openEditor(3, 0);
             ASSERT_TRUE(names);
             EXPECT_EQ(t.choicesOf(names), QStringList{"extra"});
             names->setCurrentIndex(0);
             t.commit(names);
             t.frame.AttributeGrid->item(3, 1)->setText("e");
         },
         "a(b,c)", "n=1;kind=x;note=old;extra=e;", "text"},
        {"pick an enumeration value",
         [](FrameTest& t) {
             // Row 2 is note, a plain string without enumerated values; row 1 is kind, whose
             // editor offers x and y.
             EXPECT_TRUE(t.frame.attributeValueChoices(2).isEmpty());
             QComboBox* values = t.openEditor(1, 1);
             ASSERT_TRUE(values);
             EXPECT_EQ(t.choicesOf(values), (QStringList{"x", "y"}));
             values->setCurrentIndex(1);
             t.commit(values);
         },
         "a(b,c)", "n=1;kind=y;note=old;", "text"},
        {"delete an attribute, its name in other letters", [](FrameTest& t) { t.frame.deleteAttribute("NOTE"); },
         "a(b,c)", "n=1;kind=x;", "text"},
        {"change the text", [](FrameTest& t) { t.frame.ValueMemo->setPlainText("new text"); }, "a(b,c)",
         "n=1;kind=x;note=old;", "new text"},
        {"add an allowed child",
         [](FrameTest& t) {
             // The edit starts with b selected, but the new child belongs under the root.
             t.frame.selectNode(t.node("a"));
             EXPECT_EQ(t.frame.childChoices(), (QStringList{"b", "c"}));
             ASSERT_TRUE(t.frame.addChild("c"));
         },
         "a(b,c,c)", "", ""},
        {"delete a node",
         [](FrameTest& t) {
             t.frame.selectNode(t.node("c"));
             t.frame.deleteSelectedNode();
         },
         "a(b)", "xmlns:xsi=http://www.w3.org/2001/XMLSchema-instance;xsi:noNamespaceSchemaLocation=a.xsd;", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open("edit.xml", document(editedContent));
        // A second viewer beside the frame's own; it counts notices, which shows that an edit
        // reaches the other viewers as well.
        auto* other = new CountingViewer(&frame.changeManager); // the manager owns it
        frame.selectNode(node("b"));
        c.edit(*this);
        EXPECT_TRUE(frame.changeManager.isModified());
        // At least one, because an edit may take several steps, such as giving a new attribute
        // first its name and then its value.
        EXPECT_GE(other->notices, 1);
        EXPECT_EQ(treeOf(frame), c.tree);
        EXPECT_EQ(gridOf(frame), c.grid);
        EXPECT_EQ(memo(), c.memo);
        // The grid and memo show the document, read again from the node selected.
        frame.selectNode(frame.document.get());
        frame.selectNode(frame.selectedNode() == node("b") ? node("a") : node("b"));
        // Rows with "node" or "child" in their description end on a node other than b, so their
        // expected grid and memo do not fit here. The wording of a new row therefore decides
        // whether this second check runs.
        if (std::string(c.what).find("node") == std::string::npos && std::string(c.what).find("child") == std::string::npos) {
            EXPECT_EQ(gridOf(frame), c.grid);
            EXPECT_EQ(memo(), c.memo);
        }
    }
}

TEST_F(FrameTest, ARefusedValueLeavesTheAttributeAsItWas)
{
    open("edit.xml", document(editedContent));
    frame.selectNode(node("b"));
    const struct {
        int row;
        const char* value;
    } cases[] = {{0, "1.5"}, {1, "z"}};
    for (const auto& c : cases) {
        // Setting the item's text counts as an edit of the cell. The frame refuses it, puts the
        // old value back into the grid and names the refused value in the memo.
        frame.AttributeGrid->item(c.row, 1)->setText(c.value);
        EXPECT_EQ(gridOf(frame), "n=1;kind=x;note=old;") << c.value;
        EXPECT_NE(memo().find(c.value), std::string::npos) << memo();
    }
    EXPECT_EQ(bytes(node("b")->getAttribute("n")), "1");
    EXPECT_EQ(bytes(node("b")->getAttribute("kind")), "x");
    EXPECT_FALSE(frame.changeManager.isModified());
    // The same rule holds for a direct call: an undeclared name is answered with false and b keeps
    // its three attributes.
    EXPECT_FALSE(frame.setAttribute("undeclared", "v"));
    EXPECT_EQ(node("b")->getNumAttributes(), 3u);
    // The refusal in the memo is no text of the element.
    EXPECT_EQ(bytes(node("b")->getElement(0)->getValue(0)), "text");
}

TEST_F(FrameTest, ClipboardCopiesAndPastesSubtreesAsXmlText)
{
    open("clip.xml", document(R"(<b n="1">one</b><b n="2">two <i/></b><c>see</c>)"));
    QClipboard* clipboard = QApplication::clipboard();
    // The second b has a child element, so copying it shows that the whole subtree is taken.
    qor::xml::Element* second = node("b")->parent->getElement(1);
    frame.selectNode(second);
    frame.copyToClipboard(frame.XmlTreeView);
    EXPECT_EQ(text(clipboard->text()), bytes(second->generate(qor::xml::xmlOutput)));
    EXPECT_FALSE(frame.changeManager.isModified());

    frame.selectNode(node("a"));
    frame.pasteFromClipboard(frame.XmlTreeView);
    EXPECT_TRUE(frame.changeManager.isModified());
    qor::xml::Element* root = node("a");
    // The pasted b becomes the last child, index 3, and is selected. The count is asserted first
    // because that index is read next.
    ASSERT_EQ(root->getNumObjects(), 4u);
    EXPECT_EQ(bytes(root->getElement(3)->generate(qor::xml::xmlOutput)), bytes(second->generate(qor::xml::xmlOutput)));
    EXPECT_EQ(treeOf(frame), "a(b,b(i),c,b(i))");
    EXPECT_EQ(frame.selectedNode(), root->getElement(3));

    // Cut of the memo's selection: the memo's text, not the node.
    frame.selectNode(node("c"));
    QTextCursor cursor = frame.ValueMemo->textCursor();
    // Anchors at 0 and moves to 2, which selects "se" of "see" and leaves "e" after the cut.
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    frame.ValueMemo->setTextCursor(cursor);
    // The widget passed in decides what is cut: the memo gives its selected text, the tree its
    // selected node.
    frame.cutToClipboard(frame.ValueMemo);
    EXPECT_EQ(text(clipboard->text()), "se");
    EXPECT_EQ(memo(), "e");
    EXPECT_EQ(treeOf(frame), "a(b,b(i),c,b(i))");

    // Text that is no XML changes nothing.
    for (const char* pasted : {"just words", "<b>open", "<b/><c/>", ""}) {
        // The paste above left the document modified, so the flag is cleared before each attempt.
        frame.changeManager.setModified(false);
        clipboard->setText(QString::fromUtf8(pasted));
        frame.selectNode(node("a"));
        frame.pasteFromClipboard(frame.XmlTreeView);
        EXPECT_EQ(treeOf(frame), "a(b,b(i),c,b(i))") << pasted;
        EXPECT_FALSE(frame.changeManager.isModified()) << pasted;
    }

    // Cut of a node takes it out, its text on the clipboard.
    frame.selectNode(node("c"));
    frame.cutToClipboard(frame.XmlTreeView);
    // The text is "e", so the earlier cut in the memo had reached the document.
    EXPECT_EQ(text(clipboard->text()), "<c>e</c>");
    EXPECT_EQ(treeOf(frame), "a(b,b(i),b(i))");
    EXPECT_TRUE(frame.changeManager.isModified());
}

// The tree's context menu: the children the schema allows, or a free name when it knows
// none; the action picked adds the child.
TEST_F(FrameTest, TheTreesMenuOffersTheAllowedChildren)
{
    const auto menuOf = [&](const char* pick) {
        QStringList offered;
        // Queued before the menu is asked for, because the request returns only after the menu has
        // closed. By then the callback has run and offered is complete.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu) << "no menu";
            QMenu* add = nullptr;
            for (QAction* action : menu->actions()) {
                offered << action->text();
                if (action->menu())
                    add = action->menu();
            }
            ASSERT_TRUE(add);
            QAction* picked = nullptr;
            for (QAction* action : add->actions()) {
                // The submenu's entries follow all entries of the menu itself, with a prefix to
                // tell them apart, hence Add, Delete, Add/b, Add/c.
                offered << "Add/" + action->text();
                if (action->text() == QLatin1String(pick))
                    picked = action;
            }
            // Closed for every pick, even one that matches no action, since the open menu would
            // otherwise keep the request from returning.
            menu->close();
            if (picked)
                picked->trigger();
        });
        const QRect row = frame.XmlTreeView->visualItemRect(frame.XmlTreeView->currentItem());
        Q_EMIT frame.XmlTreeView->customContextMenuRequested(row.center());
        return offered;
    };
    // The frame is shown at a real size and the tree expanded before each request, because a row
    // that is not laid out has no usable rectangle to click in.
    frame.resize(600, 400);
    frame.show();
    open("edit.xml", document(editedContent));
    frame.XmlTreeView->expandAll();
    frame.selectNode(node("a"));
    EXPECT_EQ(menuOf("c"), (QStringList{"Add", "Delete", "Add/b", "Add/c"}));
    EXPECT_EQ(treeOf(frame), "a(b,c,c)");
    EXPECT_TRUE(frame.changeManager.isModified());

    open("free.xml", "<a><b/></a>");
    frame.XmlTreeView->expandAll();
    frame.selectNode(node("b"));
    // Without a schema there are no names to offer, only the entry for a free one. The empty pick
    // matches no action, so nothing is added.
    EXPECT_EQ(menuOf(""), (QStringList{"Add", "Delete", "Add/Element..."}));
}

// An HTML document takes pasted elements of its own classes.
TEST_F(FrameTest, PastingIntoAnHtmlDocumentGivesHtmlElements)
{
    open("page.html", "<html><body><p>one <b>bold</b></p><div></div></body></html>");
    frame.selectNode(node("P"));
    frame.copyToClipboard(frame.XmlTreeView);
    frame.selectNode(node("DIV"));
    frame.pasteFromClipboard(frame.XmlTreeView);
    EXPECT_EQ(treeOf(frame), "HTML(BODY(P(B),DIV(P(B))))");
    EXPECT_TRUE(frame.changeManager.isModified());
    EXPECT_EQ(bytes(frame.checkDocument()), "");
    // Through references to polymorphic objects typeid gives the dynamic type, so the pasted
    // paragraph must be of the same class as the parsed one, not a general element.
    EXPECT_EQ(typeid(*node("DIV")->getElement(0)).name(), typeid(*node("P")).name());
}

} // namespace
