/*
 * Tests the rendered view beside the XML editor's frame, and at the end the form that lists
 * computed styles. The frame loads a file, and the viewer form attaches to the frame's change
 * manager as a second viewer and draws the same document. Edits in the frame repaint the form,
 * while text typed in the form comes back to the frame as a message carrying the changed node. A
 * load detaches the form, so each document has to be shown again before it is drawn.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include <string>

#include "Source/Ledra/client/xmledit/css_style_form.h"
#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "Source/Ledra/client/xmledit/xml_viewer_form.h"
#include "frond/messages.h"
#include "qor/xml/css_rules.h"
#include "xmledit_test_support.h"

namespace {

using namespace xmledit_test;
using qor::STRING;
using qor_test::TempFolder;
using qor_test::writeBytes;

// The names doc and p mean nothing to a renderer, so the sheet has to make them blocks. The fixed
// font size also gives a predictable height: 200 paragraphs of 16 pixels come to about 3200, far
// more than the form's 400.
const char* defaultSheet = "doc, p { display: block; font-family: 'DejaVu Sans'; font-size: 16px } "
                           "p { margin-top: 8px; margin-bottom: 8px }";

// The frame and the viewer form as the editor's window holds them: the form renders
// the frame's document.
class ViewerFormTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Declared before the frame, which keeps a pointer to it, so the rules outlive their user.
    qor::css::Rules defaults;
    TTavelorFrame frame;
    TXmlViewerForm form;

    ViewerFormTest()
    {
        std::istringstream sheet(defaultSheet);
        defaults.readCss(sheet, false);
        // The rules and the form are connected before a test loads its first file.
        frame.defaultCssRules = &defaults;
        frame.viewerForm = &form;
        form.resize(500, 400);
        form.show();
    }

    void open(const std::string& name, const std::string& content)
    {
        writeBytes(folder / name, content);
        load(frame, folder / name);
    }
    void render()
    {
        // Adds the form's viewer to the frame's change manager. Layout and painting may still be
        // pending, so the events are processed before a test looks at the picture.
        form.showDocument(&frame.changeManager);
        QApplication::processEvents();
    }
    QWidget* viewerArea() const { return form.viewerChild.handle()->parentWidget(); }
    QImage picture() const { return form.viewerChild.handle()->grab().toImage(); }
    qor::xml::Element* node(const char* tag) { return find(frame.document.get(), tag); }
    // Delivers what is posted to the form's area.
    void post(frond::UINT message, qor::xml::Element* node)
    {
        // The node travels as a bare pointer and the message is delivered by the processing below,
        // so it must live until this function returns.
        frond::postMessage(viewerArea(), message, 0, reinterpret_cast<frond::LPARAM>(node));
        QApplication::processEvents();
    }
};

TEST_F(ViewerFormTest, FramesToggleTheViewersFrames)
{
    open("doc.xml", "<doc><p>one</p></doc>");
    render();
    const QImage plain = picture();
    form.FramesCheck->setChecked(true);
    QApplication::processEvents();
    EXPECT_TRUE(form.viewerChild.showFrames);
    EXPECT_NE(picture(), plain);
    form.FramesCheck->setChecked(false);
    QApplication::processEvents();
    EXPECT_FALSE(form.viewerChild.showFrames);
    // Same picture as at the start: the frames leave no trace and do not shift the layout.
    EXPECT_EQ(picture(), plain);
}

TEST_F(ViewerFormTest, AnEditInTheFrameRepaintsTheViewer)
{
    open("doc.xml", "<doc><p>one</p></doc>");
    render();
    const std::size_t views = frame.changeManager.getViewers().size();
    ASSERT_EQ(views, 2u) << "the frame's and the form's";
    const QImage before = picture();
    frame.selectNode(node("p"));
    frame.ValueMemo->setPlainText("one and many more words");
    QApplication::processEvents();
    EXPECT_NE(picture(), before);
}

TEST_F(ViewerFormTest, TypedTextIsToldToTheFrameOnceItsNodeIsFound)
{
    open("doc.xml", "<doc><p>one</p><p>two</p></doc>");
    render();
    frame.selectNode(node("p"));
    auto* typed = node("p")->getElement(0);
    // Changes the document behind the change manager's back, as typing in the viewer would. The
    // memo therefore keeps "one" until the message for typed text arrives; the caret's message
    // must not refresh it.
    typed->setValue("one typed");
    post(TXmlViewerForm::caretMovedMessage, typed);
    EXPECT_FALSE(frame.changeManager.isModified()) << "the caret's move changes nothing";
    EXPECT_EQ(text(frame.ValueMemo->toPlainText()), "one");
    post(TXmlViewerForm::textTypedMessage, typed);
    EXPECT_TRUE(frame.changeManager.isModified());
    EXPECT_EQ(text(frame.ValueMemo->toPlainText()), "one typed");

    // A node that is not the document's any more.
    frame.changeManager.setModified(false);
    // A live object that was never part of the document. The form has to look the node up in the
    // document first and drop the message when it is not found.
    qor::xml::PCData gone("gone");
    post(TXmlViewerForm::textTypedMessage, &gone);
    EXPECT_FALSE(frame.changeManager.isModified());
    EXPECT_EQ(text(frame.ValueMemo->toPlainText()), "one typed");
}

// The viewer's own typing: the caret put on the node selected in the frame, a character
// typed there reaches the frame through the form.
TEST_F(ViewerFormTest, TypingInTheViewerReachesTheFrame)
{
    open("doc.xml", "<doc><p>one</p><p>two</p></doc>");
    render();
    frame.selectNode(node("p"));
    ASSERT_TRUE(form.viewerChild.cursor.box) << "the caret stands on the node selected";
    // The caret stands at the start of the selected node's text, so the x lands in front: "one"
    // becomes "xone".
    frond::sendMessage(form.viewerChild.handle(), frond::WM_CHAR, 'x', 0);
    // The typing is reported to the frame through the event queue, so memo and flag are read only
    // after it has been emptied.
    QApplication::processEvents();
    EXPECT_TRUE(frame.changeManager.isModified());
    EXPECT_EQ(text(frame.ValueMemo->toPlainText()), "xone");
    EXPECT_EQ(bytes(node("p")->getElement(0)->getValue(0)), "xone");
}

TEST_F(ViewerFormTest, SelectingANodeFarBelowScrollsTheViewerToIt)
{
    std::string content = "<doc>";
    for (int i = 0; i < 200; ++i)
        content += "<p>line " + std::to_string(i) + "</p>";
    open("long.xml", content + "<p>last</p></doc>");
    render();
    ASSERT_EQ(form.viewerChild.scrollY, 0);
    qor::xml::Element* root = node("doc");
    // The root has 201 children, 200 numbered lines and the last one, so this selects index 200.
    frame.selectNode(root->getElement(root->getNumObjects() - 1));
    QApplication::processEvents();
    EXPECT_GT(form.viewerChild.scrollY, 1000);
}

TEST_F(ViewerFormTest, ClosingDeletesTheViewer)
{
    open("doc.xml", "<doc><p>one</p></doc>");
    render();
    ASSERT_EQ(frame.changeManager.getViewers().size(), 2u);
    form.close();
    // The form's viewer has left the change manager, and only the frame's own remains to be
    // notified.
    EXPECT_EQ(frame.changeManager.getViewers().size(), 1u);
    EXPECT_EQ(form.viewer, nullptr);
    EXPECT_FALSE(form.isVisible());
    // The frame's edits reach nobody else now.
    frame.selectNode(node("p"));
    frame.ValueMemo->setPlainText("after");
    EXPECT_TRUE(frame.changeManager.isModified());
}

// The frame's next document leaves the form empty before the old one is deleted.
TEST_F(ViewerFormTest, LoadingAnotherFileLeavesTheViewerEmpty)
{
    open("one.xml", "<doc><p>one</p></doc>");
    render();
    frame.selectNode(node("p"));
    // Loaded while the form still shows the first document and a node of it is selected, so both
    // the form's pointers and the selection have to be let go.
    open("two.xml", "<doc><p>two</p></doc>");
    EXPECT_EQ(form.document, nullptr);
    EXPECT_EQ(form.viewer, nullptr);
    EXPECT_EQ(frame.changeManager.getViewers().size(), 1u);
    EXPECT_FALSE(form.viewerChild.rootBox);
    // Painting, scrolling and a late message touch nothing of the old document.
    form.viewerChild.invalidate();
    QApplication::processEvents();
    // This node belongs to the new document, but the form shows none, so the message must come to
    // nothing.
    post(TXmlViewerForm::textTypedMessage, node("p"));
    EXPECT_FALSE(frame.changeManager.isModified());
    frame.selectNode(node("p"));
    QApplication::processEvents();
}

TEST(CssStyleForm, ShowsComputedValuesWithTheirInheritedFlag)
{
    TempFolder folder;
    // The rule sets a colour on p only, so span has to take its red from the parent, and only span
    // may carry the inherited flag.
    writeBytes(folder / "doc.xml", "<?xml-stylesheet type=\"text/css\" href=\"s.css\"?><doc><p><span>x</span></p></doc>");
    writeBytes(folder / "s.css", "p { color: red }");
    TTavelorFrame frame;
    TcssStyleForm styles;
    frame.styleForm = &styles;
    load(frame, folder / "doc.xml");
    // Gives the value and the flag of a property joined by a bar, as in "red|inherited", or
    // "(none)" when the grid has no row for it.
    const auto row = [&](const char* property) {
        for (int r = 0; r < styles.StyleGrid->rowCount(); ++r)
            if (styles.StyleGrid->item(r, 0)->text() == QLatin1String(property))
                return text(styles.StyleGrid->item(r, 1)->text()) + "|" + text(styles.StyleGrid->item(r, 2)->text());
        return std::string("(none)");
    };
    frame.selectNode(find(frame.document.get(), "span"));
    frame.showStyles();
    EXPECT_EQ(text(styles.windowTitle()), "CSS Styles");
    EXPECT_EQ(row("color"), "red|inherited");
    // It follows the selection.
    frame.selectNode(find(frame.document.get(), "p"));
    // The flag is empty because p has its own rule. The grid was refilled by the selection alone,
    // without another call of showStyles.
    EXPECT_EQ(row("color"), "red|");
}

} // namespace
