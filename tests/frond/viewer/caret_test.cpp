// The viewer's caret driven as a user drives it, through QTest keys and clicks on the
// offscreen window: focus, clicks, the key table with its Ctrl variants, typing that
// fits its line and typing that overflows it, the white space and the character sets
// of the edited node's value, and a long random run of everything the window takes.
// The messages are those the parent's receiver recorded; metrics are the fixed ones
// (8 px a character).

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <random>
#include <string>
#include <vector>

#include "frond/viewer/text_runs.h"
#include "frond/virtual_keys.h"
#include "qor/xml/node.h"
#include "tests/frond/viewer/viewer_window_fixture.h"

namespace {

using namespace frond;
using namespace frond_viewer_test;

// Takes the length from the string itself instead of stopping at a zero byte, and leaves the
// character set tag out, so comparisons are byte for byte.
std::string bytesOf(const qor::STRING& text) { return std::string(text.getText(), text.getLength()); }

// Most tests here go the same way: make a window, set a document, put the caret somewhere with
// placeCaret, then send keys or messages and read viewer->cursor and the posted list. The
// document, the viewer and the recorded messages come from the Viewer fixture. WM_USER is expected
// when the caret enters another node and WM_USER + 1 after an edit, both with the node as LPARAM.
class Caret : public Viewer {
protected:
    // The text nodes of the document in order.
    static void collectTexts(qor::xml::Element* node, std::vector<qor::xml::XmlText*>& out)
    {
        // Depth first, so the order is that of the markup: "<p>ab<i>cd</i>ef</p>" gives ab, cd,
        // ef. A null child is skipped.
        for (uint32_t i = 0; i < node->getNumObjects(); ++i) {
            qor::xml::Element* child = node->getElement(i);
            if (auto* text = dynamic_cast<qor::xml::XmlText*>(child))
                out.push_back(text);
            else if (child)
                collectTexts(child, out);
        }
    }
    // Finds a node by its exact current value in the newest document, and the first match wins, so
    // a test's texts should differ. An edit changes the value, which is why tests that type keep
    // the pointer instead of looking the node up again. A miss records a failure but does not end
    // the test.
    qor::xml::XmlText* textNode(const std::string& value)
    {
        std::vector<qor::xml::XmlText*> texts;
        collectTexts(documents.back()->getRoot(), texts);
        for (qor::xml::XmlText* text : texts)
            if (bytesOf(text->getValue(qor::xml::plainOutput)) == value)
                return text;
        ADD_FAILURE() << "no text node " << value;
        return nullptr;
    }
    // The box whose lines show the node.
    static XML_VIEWER_BOX* boxOf(XML_VIEWER_BOX& box, const qor::xml::XmlText* node)
    {
        // A box's own lines are searched before the boxes below it. A paragraph with "ab", an
        // inline box and "cd" is therefore found for "cd" directly, while the text inside the
        // inline box leads to that inner box.
        for (uint32_t l = 0; l < box.lines.size(); ++l)
            for (uint32_t c = 0; c < box.lines[l].chunks.size(); ++c)
                if (box.lines[l].chunks[c].textNode == node)
                    return &box;
        // Items may have no box, so the pointer is tested before the descent; childBoxes are
        // followed without such a test.
        for (uint32_t i = 0; i < box.items.size(); ++i)
            if (box.items[i].box)
                if (XML_VIEWER_BOX* found = boxOf(*box.items[i].box, node))
                    return found;
        for (uint32_t i = 0; i < box.childBoxes.size(); ++i)
            if (XML_VIEWER_BOX* found = boxOf(*box.childBoxes[i], node))
                return found;
        return nullptr;
    }
    // The caret at a display position of the node's runs, the timer running.
    void placeCaret(qor::xml::XmlText* node, int32_t charPos)
    {
        // Sets the cursor without a click or keys, so that a failure in those cannot spoil the
        // starting point of another test. An ASSERT in here leaves only this helper; the calling
        // test runs on with whatever cursor there is.
        XML_VIEWER_BOX* box = boxOf(*viewer->rootBox, node);
        ASSERT_TRUE(box);
        FakeDrawDevice device(host());
        ASSERT_TRUE(findTextPosition(device, *box, node, charPos, viewer->cursor));
        viewer->startCaret();
        // The events run before the list is cleared, so whatever placing the caret gives rise to
        // is not counted. After this call count() starts from zero.
        runEvents();
        posted.clear();
    }
    // Needs a cursor with a box, hence the ASSERT_TRUE on cursor.box in many tests before it. The
    // reference points into the layout, so read it afresh after anything that may lay out again.
    const XML_LINE_CHUNK& caretChunk() const
    {
        return viewer->cursor.box->lines[viewer->cursor.lineIndex].chunks[viewer->cursor.chunkIndex];
    }
    // A full press and release. The events are run at once, so the caret and the posted list are
    // up to date when this returns.
    void key(Qt::Key k, bool ctrl = false)
    {
        QTest::keyClick(&host(), k, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        runEvents();
    }
    // Key presses that carry the characters, as an input method gives them.
    void type(const QString& text)
    {
        // Goes by code points, not by QChar: a character outside the basic plane is one key press
        // carrying both surrogates, not two presses with half a character each.
        for (const char32_t code : text.toUcs4()) {
            const QString one = QString::fromUcs4(&code, 1);
            QTest::sendKeyEvent(QTest::Press, &host(), Qt::Key_unknown, one, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, &host(), Qt::Key_unknown, one, Qt::NoModifier);
        }
        runEvents();
    }
    int count(UINT message) const
    {
        int n = 0;
        for (const auto& [m, l] : posted)
            n += m == message;
        return n;
    }
    // Searches from the newest entry back. The -1 for "none" is not a node address, so a missing
    // message fails the comparison with lp().
    LPARAM last(UINT message) const
    {
        for (auto it = posted.rbegin(); it != posted.rend(); ++it)
            if (it->first == message)
                return it->second;
        return -1;
    }
    // The messages carry the node's address, so comparing LPARAMs checks for the very same node,
    // not for an equal text.
    static LPARAM lp(qor::xml::XmlText* node) { return reinterpret_cast<LPARAM>(node); }
};

// ---- Focus and clicks ----

TEST_F(Caret, FocusPutsTheCaretAtTheFirstPositionEveryTime)
{
    FakeViewer& window = make(300, 200);
    // The first run lies two boxes down; its leading blank is skipped by the layout.
    window.setDocument(&document("<div><div><p> first words</p></div><p>second</p></div>"));
    qor::xml::XmlText* first = textNode(" first words");
    sendMessage(window.handle(), WM_SETFOCUS, 0, 0);
    ASSERT_TRUE(window.cursor.box);
    EXPECT_EQ(caretChunk().textNode, first);
    EXPECT_EQ(window.cursor.charPos, 1) << "the run's start, after the skipped blank";
    EXPECT_EQ(window.cursor.xOffset, 0);
    EXPECT_TRUE(window.timer1Running());

    // Moves the caret into the other paragraph first. Otherwise the checks after the second
    // WM_SETFOCUS could not tell a fresh start from a remembered position.
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(caretChunk().textNode, textNode("second"));
    sendMessage(window.handle(), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(window.cursor.box);
    EXPECT_FALSE(window.timer1Running());
    sendMessage(window.handle(), WM_SETFOCUS, 0, 0);
    ASSERT_TRUE(window.cursor.box);
    EXPECT_EQ(caretChunk().textNode, first) << "not where it was";
    EXPECT_EQ(window.cursor.charPos, 1);
}

TEST_F(Caret, ClicksPlaceTheCaretOrRemoveIt)
{
    FakeViewer& window = make(300, 200);
    window.setDocument(&document("<div><p>abcdef</p><p>ghi</p></div>"));
    const int h = lineHeight();
    qor::xml::XmlText* abc = textNode("abcdef");

    // On the right half of "c": before it.
    QTest::mouseClick(&host(), Qt::LeftButton, Qt::NoModifier, QPoint(2 * 8 + 6, h / 2));
    // The click is at x = 22. "c" covers 16 to 24 with its middle at 20, so going to the nearest
    // edge would give position 3; the caret goes before the character that was hit instead.
    runEvents();
    ASSERT_TRUE(window.cursor.box);
    EXPECT_EQ(caretChunk().textNode, abc);
    EXPECT_EQ(window.cursor.charPos, 2);
    EXPECT_EQ(window.cursor.xOffset, 16);
    EXPECT_TRUE(window.timer1Running());
    EXPECT_EQ(count(WM_USER), 1);
    EXPECT_EQ(last(WM_USER), lp(abc));

    // The empty area of the second paragraph: after its last character.
    QTest::mouseClick(&host(), Qt::LeftButton, Qt::NoModifier, QPoint(200, h + h / 2));
    runEvents();
    EXPECT_EQ(caretChunk().textNode, textNode("ghi"));
    EXPECT_EQ(window.cursor.charPos, 3);
    EXPECT_EQ(window.cursor.xOffset, 24);
    EXPECT_EQ(last(WM_USER), lp(textNode("ghi")));

    // Button down alone, a double click and a Ctrl+click change nothing.
    const XML_CURSOR_POS before = window.cursor;
    // The press below is released with Ctrl held, so it never becomes a plain click. The point
    // lies on "a", where a plain click would move the caret out of "ghi" and show up in the
    // checks.
    const QPoint onA(2, h / 2);
    QTest::mousePress(&host(), Qt::LeftButton, Qt::NoModifier, onA);
    sendMessage(window.handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, pointToLParam(onA));
    QTest::mouseRelease(&host(), Qt::LeftButton, Qt::ControlModifier, onA);
    QTest::mouseClick(&host(), Qt::LeftButton, Qt::ControlModifier, onA);
    runEvents();
    EXPECT_EQ(window.cursor.box.get(), before.box.get());
    EXPECT_EQ(window.cursor.charPos, 3);
    // Still the two messages of the two plain clicks above; the list is not cleared in this test.
    EXPECT_EQ(count(WM_USER), 2);

    // Outside every box: the caret goes away.
    QTest::mouseClick(&host(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    // The point is below both paragraphs. Losing the caret posts no WM_USER, so the count stays at
    // 2, and it is no error either, so no message box appears.
    runEvents();
    EXPECT_FALSE(window.cursor.box);
    EXPECT_FALSE(window.timer1Running());
    EXPECT_EQ(count(WM_USER), 2);
    EXPECT_TRUE(boxes.empty());
}

// ---- Keys ----

struct KeyCase {
    // Also the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores. The test body compares it with "LeftAtLineStart", so renaming that row means
    // changing the body too.
    const char* name;
    const char* markup;
    int width;
    const char* startText; // the node's value
    int startPos;
    Qt::Key key;
    bool ctrl;
    // Looked up by value like startText, so the texts of one markup must differ from each other.
    const char* endText; // the node of the chunk the caret ends on
    // The line and chunk are indexes in the box the caret is in, not in the paragraph.
    // "RightIntoAnInlineBox" ends on chunk 0 of the inner box; "RightOutOfAnInlineBox" ends on
    // chunk 2, because the inner box is itself chunk 1 of the paragraph's line.
    int line, chunk, charPos, xOffset;
    bool entersNode; // WM_USER with the new node
};

// charPos counts in the node's displayed text, while xOffset counts pixels from the left of the
// chunk: (charPos - chunk start) * 8. In "RightAtLineEnd" the second line starts at character 5,
// so position 5 has offset 0. In "End" the caret after "ef" has offset 16, not the 48 px it is
// away from the line's start. Stepping into a touching run passes no character: from the end of
// "ab", Right gives position 0 of "cd", and the next press gives 1.
const KeyCase keyCases[] = {
    // "ab" "cd" "ef" are three touching runs of one line.
    {"RightIntoTouchingRun", "<div><p>ab<i>cd</i>ef</p></div>", 300, "ab", 2, Qt::Key_Right, false, "cd", 0, 1, 0, 0,
     true},
    {"RightPassesItsFirstCharacter", "<div><p>ab<i>cd</i>ef</p></div>", 300, "cd", 0, Qt::Key_Right, false, "cd", 0,
     1, 1, 8, false},
    // 56 px: "aaaa " and "bbbb" on two lines.
    {"RightAtLineEnd", "<div><p>aaaa bbbb</p></div>", 56, "aaaa bbbb", 4, Qt::Key_Right, false, "aaaa bbbb", 1, 0, 5,
     0, false},
    {"LeftAtLineStart", "<div><p>aaaa bbbb</p></div>", 56, "aaaa bbbb", 5, Qt::Key_Left, false, "aaaa bbbb", 1, 0, 5,
     0, false},
    {"CtrlRightToNextWord", "<div><p>one two  three</p></div>", 300, "one two  three", 0, Qt::Key_Right, true,
     "one two  three", 0, 0, 4, 32, false},
    {"CtrlRightToRunEnd", "<div><p>one two</p></div>", 300, "one two", 5, Qt::Key_Right, true, "one two", 0, 0, 7, 56,
     false},
    {"CtrlLeftToWordStart", "<div><p>one two three</p></div>", 300, "one two three", 9, Qt::Key_Left, true,
     "one two three", 0, 0, 8, 64, false},
    {"CtrlLeftOverBlanks", "<div><p>one two three</p></div>", 300, "one two three", 8, Qt::Key_Left, true,
     "one two three", 0, 0, 4, 32, false},
    {"Home", "<div><p>ab<i>cd</i>ef</p></div>", 300, "ef", 1, Qt::Key_Home, false, "ab", 0, 0, 0, 0, true},
    {"End", "<div><p>ab<i>cd</i>ef</p></div>", 300, "ab", 1, Qt::Key_End, false, "ef", 0, 2, 2, 16, true},
    {"CtrlHome", "<div><p>abc</p><p>xyz</p></div>", 300, "xyz", 2, Qt::Key_Home, true, "abc", 0, 0, 0, 0, true},
    {"CtrlEndPastABoxWithoutText", "<div><p>abc</p><p>xyz</p><div><div></div></div></div>", 300, "abc", 0,
     Qt::Key_End, true, "xyz", 0, 0, 3, 24, true},
    {"DownKeepsX", "<div><p>abcdef</p><p>ghijkl</p></div>", 300, "abcdef", 4, Qt::Key_Down, false, "ghijkl", 0, 0, 4,
     32, true},
    {"UpKeepsX", "<div><p>abcdef</p><p>ghijkl</p></div>", 300, "ghijkl", 3, Qt::Key_Up, false, "abcdef", 0, 0, 3, 24,
     true},
    {"UpAtTheTopFailsQuietly", "<div><p>abcdef</p><p>ghijkl</p></div>", 300, "abcdef", 3, Qt::Key_Up, false,
     "abcdef", 0, 0, 3, 24, false},
    {"DownAtTheBottomFailsQuietly", "<div><p>abcdef</p><p>ghijkl</p></div>", 300, "ghijkl", 3, Qt::Key_Down, false,
     "ghijkl", 0, 0, 3, 24, false},
    {"BackspaceAtRunStartOnlyMoves", "<div><p>ab<i>cd</i>ef</p></div>", 300, "cd", 0, Qt::Key_Backspace, false, "ab",
     0, 0, 2, 16, true},
    {"DeleteAtRunEndChangesNothing", "<div><p>ab<i>cd</i>ef</p></div>", 300, "ab", 2, Qt::Key_Delete, false, "ab", 0,
     0, 2, 16, false},
    // A box without text between is passed over, sideways and by lines.
    {"RightOverAnEmptyBox", "<div><p>ab</p><e></e><p>cd</p></div>", 300, "ab", 2, Qt::Key_Right, false, "cd", 0,
     0, 0, 0, true},
    {"LeftOverAnEmptyBox", "<div><p>ab</p><e></e><p>cd</p></div>", 300, "cd", 0, Qt::Key_Left, false, "ab", 0,
     0, 2, 16, true},
    {"DownOverAnEmptyBox", "<div><p>ab</p><e></e><p>cd</p></div>", 300, "ab", 1, Qt::Key_Down, false, "cd", 0,
     0, 1, 8, true},
    {"UpOverAnEmptyBox", "<div><p>ab</p><e></e><p>cd</p></div>", 300, "cd", 1, Qt::Key_Up, false, "ab", 0, 0,
     1, 8, true},
    // Left from the start of a run after an inline box reaches the text before it.
    {"LeftOverAnInlineBox",
     "<div><p>ab<s>xy</s>cd</p></div>", 300, "cd", 0, Qt::Key_Left, false, "xy",
     0, 0, 2, 16, true},
    {"RightIntoAnInlineBox",
     "<div><p>ab<s>xy</s>cd</p></div>", 300, "ab", 2, Qt::Key_Right, false, "xy",
     0, 0, 0, 0, true},
    {"RightOutOfAnInlineBox",
     "<div><p>ab<s>xy</s>cd</p></div>", 300, "xy", 2, Qt::Key_Right, false, "cd",
     0, 2, 0, 0, true},
};

class CaretKeys : public Caret, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CaretKeys, MoveTheCaretAndNeverTheText)
{
    const KeyCase& c = GetParam();
    FakeViewer& window = make(c.width, 200);
    window.setDocument(&document(c.markup, "s { display: inline-block; width: 40px } e { display: block; height: 10px }"));
    // The values are taken before the key, in document order, and compared by index at the end.
    // Backspace and Delete are in the table too: at the edge of a run they must not reach into the
    // neighbouring node.
    std::vector<qor::xml::XmlText*> texts;
    collectTexts(documents.back()->getRoot(), texts);
    std::vector<std::string> values;
    for (qor::xml::XmlText* text : texts)
        values.push_back(bytesOf(text->getValue(qor::xml::plainOutput)));
    placeCaret(textNode(c.startText), c.startPos);
    // This row is checked against the numbers below and not against its end columns, and it
    // returns before the checks on messages and values. Position 4 is after the last "a", 4 * 8 =
    // 32 px in.
    if (std::string(c.name) == "LeftAtLineStart") {
        // The start of the second line.
        ASSERT_EQ(window.cursor.lineIndex, 1);
        key(c.key, c.ctrl);
        EXPECT_EQ(window.cursor.lineIndex, 0);
        EXPECT_EQ(window.cursor.charPos, 4) << "the blank between went with the line break";
        EXPECT_EQ(window.cursor.xOffset, 32);
        return;
    }
    key(c.key, c.ctrl);
    ASSERT_TRUE(window.cursor.box);
    EXPECT_EQ(caretChunk().textNode, textNode(c.endText));
    EXPECT_EQ(window.cursor.lineIndex, c.line);
    EXPECT_EQ(window.cursor.chunkIndex, c.chunk);
    EXPECT_EQ(window.cursor.charPos, c.charPos);
    EXPECT_EQ(window.cursor.xOffset, c.xOffset);
    // Exactly one message when the node changes, even if the key passes several nodes, as Home
    // does from "ef" over "cd" to "ab". None when the caret moves within its node or stays.
    EXPECT_EQ(count(WM_USER), c.entersNode ? 1 : 0);
    if (c.entersNode) {
        EXPECT_EQ(last(WM_USER), lp(textNode(c.endText)));
    }
    EXPECT_EQ(count(WM_USER + 1), 0);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(bytesOf(texts[i]->getValue(qor::xml::plainOutput)), values[i]);
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, CaretKeys, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(Caret, OtherKeysOnlyBringTheCaretIntoView)
{
    FakeViewer& window = make(300, 200);
    window.setDocument(&lines(40));
    placeCaret(textNode("line 0"), 2);
    const XML_CURSOR_POS before = window.cursor;
    // Takes the caret's line out of view. The ASSERT below makes sure of it; without a scrolled
    // window the later check for scrollY 0 would prove nothing.
    window.handleVertScroll(7, 0, nullptr);
    ASSERT_GT(window.scrollY, 0);
    // Called directly instead of through QTest, because the return value matters here:
    // psDO_DEFAULT leaves the key to the default handling, although the view has been scrolled
    // back to the caret.
    EXPECT_EQ(window.handleKeyDown(0x22), psDO_DEFAULT) << "Page Down";
    EXPECT_EQ(window.scrollY, 0);
    EXPECT_EQ(window.cursor.box.get(), before.box.get());
    EXPECT_EQ(window.cursor.charPos, 2);
    window.handleVertScroll(7, 0, nullptr);
    key(Qt::Key_Shift);
    EXPECT_EQ(window.scrollY, 0);
    // Without a caret keys do nothing.
    window.stopCaret();
    EXPECT_EQ(window.handleKeyDown(VK_RIGHT), psDO_DEFAULT);
    EXPECT_EQ(window.handleKeyDown(VK_LEFT), psDO_DEFAULT);
}

TEST_F(Caret, AStaleCursorReachesTheErrorBox)
{
    FakeViewer& window = make(300, 200);
    window.setDocument(&document("<div><p>abc</p></div>"));
    placeCaret(textNode("abc"), 1);
    // The line has one chunk, so index 5 is out of range. The access is checked, and the error
    // raised during the key's handling must end in a message box and not leave the event loop.
    window.cursor.chunkIndex = 5;
    key(Qt::Key_Right);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Array Index Range Error");
}

// ---- Typing ----

TEST_F(Caret, TypingThatFitsRepaintsOnlyItsLine)
{
    FakeViewer& window = make(300, 200);
    window.setDocument(&document("<div><p>first</p><p>abc</p><p>third</p></div>"));
    qor::xml::XmlText* node = textNode("abc");
    placeCaret(node, 1);
    const QImage before = surface();
    // A copy, not a reference: typing changes the line in place, and the area to compare is the
    // one from before.
    const XML_LINE line = window.cursor.box->lines[0];
    type("x");
    EXPECT_EQ(bytesOf(node->getValue(qor::xml::plainOutput)), "axbc");
    EXPECT_EQ(count(WM_USER + 1), 1);
    EXPECT_EQ(last(WM_USER + 1), lp(node));
    EXPECT_EQ(window.cursor.charPos, 2);
    EXPECT_EQ(window.cursor.xOffset, 16);
    EXPECT_EQ(caretChunk().length, 4);
    // Four characters of 8 px; the paragraph's other measures come from the earlier layout.
    EXPECT_EQ(window.cursor.box->lines[0].usedWidth, 32);
    EXPECT_TRUE(host().invalidRegion().isEmpty()) << "no repaint of the window";
    const QImage after = surface();
    const QRect lineArea(line.x, line.y, line.availableWidth + 1, line.height + 1);
    // Without this flag the pixel comparison would also pass if the typed character had not been
    // painted at all.
    bool lineChanged = false;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (lineArea.contains(x, y)) {
                lineChanged = lineChanged || before.pixel(x, y) != after.pixel(x, y);
                continue;
            }
            ASSERT_EQ(before.pixel(x, y), after.pixel(x, y)) << x << "," << y;
        }
    EXPECT_TRUE(lineChanged);
}

TEST_F(Caret, TypingThatOverflowsLaysOutAgainAndKeepsTheCaretAfterIt)
{
    // 56 px hold "ab cd" (40 px); "fgh" typed at the very end wraps "cdfgh".
    FakeViewer& window = make(56, 200);
    window.setDocument(&document("<div><p>ab cd</p><p>next</p></div>"));
    qor::xml::XmlText* node = textNode("ab cd");
    placeCaret(node, 5);
    // "f" and "g" still fit, since "ab cdfg" is exactly 7 * 8 = 56 px. "h" makes it 64 px and
    // brings on the layout, so the run covers both ways of typing in one go.
    type("fgh");
    EXPECT_EQ(bytesOf(node->getValue(qor::xml::plainOutput)), "ab cdfgh");
    EXPECT_EQ(count(WM_USER + 1), 3);
    ASSERT_TRUE(window.cursor.box);
    EXPECT_EQ(window.cursor.box->lines.size(), 2u);
    // The second line shows "cdfgh" from character 3 on, so position 8 lies (8 - 3) * 8 = 40 px
    // into it.
    EXPECT_EQ(window.cursor.lineIndex, 1);
    EXPECT_EQ(window.cursor.charPos, 8);
    EXPECT_EQ(window.cursor.xOffset, 40);
    // In the middle of the node too.
    placeCaret(node, 1);
    // "azzb" takes 32 px and fits its line, so here the text grows in front of a line that already
    // exists.
    type("zz");
    EXPECT_EQ(bytesOf(node->getValue(qor::xml::plainOutput)), "azzb cdfgh");
    EXPECT_EQ(window.cursor.charPos, 3);
    EXPECT_EQ(caretChunk().start, 0);
    EXPECT_EQ(window.cursor.xOffset, 24);
    // The later line's run starts where its text moved to.
    const XML_LINE_CHUNK& second = window.cursor.box->lines[1].chunks[0];
    // The two characters typed before it move its start from 3 to 5. With the old start the chunk
    // would show "b cdf".
    EXPECT_EQ(bytesOf(*second.text).substr(second.start, second.length), "cdfgh");
    // A tick of the caret timer uses the cursor once more, which would raise an error box if the
    // cursor still pointed into the old lines.
    sendMessage(window.handle(), WM_TIMER, 1, 0);
    EXPECT_TRUE(boxes.empty());
}

// Edits that fit their line may leave the run's length as it was (a blank typed, a
// character deleted): the next layout must break the edited text, not the words the
// layout before kept of the old one.
TEST_F(Caret, ALayoutAfterEditsThatFitBreaksTheEditedText)
{
    // "ab" and "cdefg" on two lines of 56 px.
    FakeViewer& window = make(56, 200);
    window.setDocument(&document("<div><p>ab cdefg</p></div>", "div { font-family: 'Kept Face' }\n"));
    qor::xml::XmlText* node = textNode("ab cdefg");
    placeCaret(node, 5);
    // Position 5 is before "e", so the text becomes "ab cd efg". The second line grows from 40 to
    // 48 px and still fits.
    type(" ");
    placeCaret(node, 8);
    // Takes out the "g" at position 8. The text is 8 characters long again, as at the start, so
    // its length alone does not show that it was edited.
    key(Qt::Key_Delete);
    ASSERT_EQ(bytesOf(node->getValue(qor::xml::plainOutput)), "ab cd ef");
    // One pixel more is enough to ask for a new layout but not for an eighth character. "ab cd"
    // now fits the first line; breaking at the old words "ab" and "cdefg" would leave "ab" alone
    // there.
    window.setBounds(0, 0, 57, 200);
    runEvents();
    XML_VIEWER_BOX* box = boxOf(*window.rootBox, node);
    ASSERT_TRUE(box);
    std::vector<std::string> shown;
    for (uint32_t l = 0; l < box->lines.size(); ++l)
        for (uint32_t c = 0; c < box->lines[l].chunks.size(); ++c) {
            const XML_LINE_CHUNK& chunk = box->lines[l].chunks[c];
            // Each entry reads line:text/width, so one comparison covers the break, the text and
            // the measured width.
            shown.push_back(std::to_string(l) + ":" + bytesOf(*chunk.text).substr(chunk.start, chunk.length) + "/" +
                            std::to_string(chunk.width));
        }
    EXPECT_EQ(shown, (std::vector<std::string>{"0:ab cd/40", "1:ef/16"}));
}

TEST_F(Caret, ABlankThatOverflowsAtTheEndOfANodeKeepsTheCaret)
{
    // "abcdefg" fills the 56 px; the blank typed after it goes with the line break.
    FakeViewer& window = make(56, 200);
    window.setDocument(&document("<div><p>abcdefg</p></div>"));
    qor::xml::XmlText* node = textNode("abcdefg");
    placeCaret(node, 7);
    type(" ");
    // The typed blank is in the value but hangs on the end of a full line, where the caret's
    // position has to be found again after the layout. The "x" typed next shows that the position
    // is still good for an insertion.
    ASSERT_TRUE(window.cursor.box) << "the caret went with the layout";
    type("x");
    EXPECT_EQ(bytesOf(node->getValue(qor::xml::plainOutput)), "abcdefg x");
    ASSERT_TRUE(window.cursor.box);
    EXPECT_EQ(window.cursor.charPos, 9);
    // The caret stands at the end of its chunk, so it went along with "x" to the new line.
    EXPECT_EQ(caretChunk().start + caretChunk().length, 9);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Caret, EditsThatFitShiftWhatFollowsWithoutALayout)
{
    FakeViewer& window = make(56, 200);
    // "aaaa" and "bbbb" on two lines of one node; "cd" and an inline box after "ab".
    window.setDocument(&document("<div><p>aaaa bbbb</p><p>ab<i>cd</i><s>xy</s></p></div>",
                                 "s { display: inline-block; width: 16px }"));
    const auto runText = [](const XML_LINE_CHUNK& chunk) {
        return bytesOf(*chunk.text).substr(static_cast<std::size_t>(chunk.start), static_cast<std::size_t>(chunk.length));
    };
    qor::xml::XmlText* wrapped = textNode("aaaa bbbb");
    placeCaret(wrapped, 1);
    // A plain pointer kept across the edits. It stays good only as long as no layout replaces the
    // boxes, which the paint count at the end confirms.
    XML_VIEWER_BOX* first = window.cursor.box.get();
    const int paints = window.paints;
    // "aaaa" becomes "axaaa" on the first line, so "bbbb" must start at character 6 instead of 5.
    // The Delete after it brings the start back to 5.
    type("x");
    ASSERT_EQ(first->lines.size(), 2u);
    EXPECT_EQ(runText(first->lines[0].chunks[0]), "axaaa");
    EXPECT_EQ(runText(first->lines[1].chunks[0]), "bbbb") << "the later line's start moved on";
    key(Qt::Key_Delete);
    EXPECT_EQ(bytesOf(wrapped->getValue(qor::xml::plainOutput)), "axaa bbbb");
    EXPECT_EQ(runText(first->lines[0].chunks[0]), "axaa");
    EXPECT_EQ(runText(first->lines[1].chunks[0]), "bbbb");

    placeCaret(textNode("ab"), 2);
    // A reference on purpose: the checks below read the line as the edits change it in place.
    const XML_LINE& line = window.cursor.box->lines[0];
    ASSERT_EQ(line.chunks.size(), 3u);
    const int32_t cdX = line.chunks[1].x;
    const int32_t boxLeft = line.chunks[2].box->left;
    type("z");
    EXPECT_EQ(line.chunks[1].x, cdX + 8);
    EXPECT_EQ(line.chunks[2].x, cdX + 16 + 8);
    EXPECT_EQ(line.chunks[2].box->left, boxLeft + 8) << "the box moved with its chunk";
    // 24 px of "abz", 16 of "cd" and 16 of the inline box fill the 56 px exactly, the most that
    // fits without a layout.
    EXPECT_EQ(line.usedWidth, 56);
    key(Qt::Key_Backspace);
    EXPECT_EQ(line.chunks[1].x, cdX);
    EXPECT_EQ(line.chunks[2].box->left, boxLeft);
    EXPECT_EQ(line.usedWidth, 48);
    EXPECT_EQ(window.paints, paints) << "no layout and no repaint of the window";
    // placeCaret cleared the list, so these are the typed "z" and the Backspace; the two edits in
    // the first paragraph are not counted.
    EXPECT_EQ(count(WM_USER + 1), 2);
}

struct WhiteSpaceCase {
    const char* whiteSpace;
    const char* value;
    // Counted in the text as shown, after white space is collapsed or tabs are expanded, not in
    // value.
    int caret; // display position
    int character; // 0: Delete
    const char* expected;
    const char* shown; // the run's text after
};

// A shown blank can stand for several characters of the value. "a\n  b\tc" is shown as "a b c",
// and Delete at position 1 takes out the line feed and both blanks, giving "ab\tc"; typing there
// goes in front of all three. With pre each blank counts by itself, but a tab is one character
// shown as several blanks: in "ax\tb" six of them reach column 8, where "b" stays.
const WhiteSpaceCase whiteSpaceCases[] = {
    {"normal", "a\n  b\tc", 1, 'x', "ax\n  b\tc", "ax b c"},
    {"normal", "a\n  b\tc", 1, 0, "ab\tc", "ab c"},
    {"pre", "\tx", 0, 0, "x", "x"},
    {"pre-line", "a  \n b", 1, 'x', "ax  \n b", "ax \nb"},
    {"pre", "a\tb", 1, 'x', "ax\tb", "ax      b"},
    {"pre", "a  b", 2, 0, "a b", "a b"},
    // A blank typed next to one it collapses into: the run shows what the value shows.
    {"normal", "a b", 1, ' ', "a  b", "a b"},
    {"normal", "a  b", 1, 0, "ab", "ab"},
    {"nowrap", "a\n\nb", 2, 'x', "a\n\nxb", "a xb"},
};

class CaretWhiteSpace : public Caret, public ::testing::WithParamInterface<WhiteSpaceCase> {};

TEST_P(CaretWhiteSpace, AnEditKeepsTheWhiteSpaceNotTouched)
{
    const WhiteSpaceCase& c = GetParam();
    FakeViewer& window = make(300, 200);
    window.setDocument(&document(std::string("<div><p>") + c.value + "</p></div>",
                                 std::string("p { white-space: ") + c.whiteSpace + " }"));
    qor::xml::XmlText* node = textNode(c.value);
    placeCaret(node, c.caret);
    if (c.character)
        type(QString(QChar(c.character)));
    else
        key(Qt::Key_Delete);
    EXPECT_EQ(bytesOf(node->getValue(qor::xml::plainOutput)), c.expected);
    // One message for each edit, even when Delete removes several characters of the value.
    EXPECT_EQ(count(WM_USER + 1), 1);
    ASSERT_TRUE(window.cursor.box);
    // Compares the whole text of the run and not only the chunk's part, so the later words are
    // checked as well.
    EXPECT_EQ(bytesOf(*caretChunk().text), c.shown);
    EXPECT_EQ(window.cursor.charPos, c.caret + (c.character ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Table, CaretWhiteSpace, ::testing::ValuesIn(whiteSpaceCases));

TEST_F(Caret, TypedCharactersAreWholeInEveryCharacterSet)
{
    FakeViewer& window = make(300, 200);
    window.setDocument(&document("<div><p>ab</p></div>"));
    qor::xml::XmlText* node = textNode("ab");
    const auto value = [&] { return bytesOf(node->getValue(qor::xml::plainOutput)); };
    // The bytes must already be in the character set that tag names. The refresh has to come
    // before placeCaret, which looks for the node in the boxes laid out.
    const auto setValue = [&](const char* bytes, int32_t tag) {
        qor::STRING text;
        text.assignText(bytes);
        text.setCharSet(tag);
        node->setValue(text);
        window.refresh();
    };

    struct Step {
        const char* start;
        int32_t tag;
        const char* expected;
        int32_t expectedTag;
    };
    // The same key is typed into both values, but it is stored in the value's own set: two bytes
    // in UTF-8, the single byte E9 in Windows-1252. The literals are split before "b" because it
    // is a hex digit and would be read as part of the escape.
    const Step steps[] = {
        {"ab", qor::STRING::utf8CharSet, "a\xC3\xA9" "b", qor::STRING::utf8CharSet},
        {"ab", qor::STRING::ansiCharSet, "a\xE9" "b", qor::STRING::ansiCharSet},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        setValue(step.start, step.tag);
        placeCaret(node, 1);
        type(QString::fromUtf8("\xC3\xA9"));
        EXPECT_EQ(value(), step.expected);
        EXPECT_EQ(node->getValue(qor::xml::plainOutput).getCharSet(), step.expectedTag);
        // Positions count bytes of the run's text, which holds this character as two bytes for
        // both values. So charPos goes from 1 to 3 while xOffset grows by a single character, from
        // 8 to 16.
        EXPECT_EQ(window.cursor.charPos, 3) << "two bytes in the run";
        EXPECT_EQ(window.cursor.xOffset, 16);
        key(Qt::Key_Left);
        EXPECT_EQ(window.cursor.charPos, 1);
        key(Qt::Key_Right);
        EXPECT_EQ(window.cursor.charPos, 3) << "one press passes it";
        // Removes the character as a whole; half of it left behind would show in the value.
        key(Qt::Key_Backspace);
        EXPECT_EQ(value(), "ab");
        EXPECT_EQ(window.cursor.charPos, 1);
    }

    // Outside Windows-1252: the value becomes UTF-8, its other characters unchanged.
    setValue("\xE9t\xE9", qor::STRING::ansiCharSet);
    // Position 3 is before the second accented letter: the first one takes positions 0 and 1, and
    // "t" is 2.
    placeCaret(node, 3);
    type(QString::fromUtf8("\xCE\xA9"));
    EXPECT_EQ(value(), "\xC3\xA9t\xCE\xA9\xC3\xA9");
    EXPECT_EQ(node->getValue(qor::xml::plainOutput).getCharSet(), qor::STRING::utf8CharSet);

    // Control codes type nothing.
    posted.clear();
    // Sent as WM_CHAR directly, so no key press is involved. Code 8 must not delete and 13 must
    // not break the line, nor may any of them be put into the value.
    for (int code : {0, 8, 9, 10, 13, 27, 31})
        sendMessage(window.handle(), WM_CHAR, static_cast<WPARAM>(code), 0);
    runEvents();
    EXPECT_EQ(value(), "\xC3\xA9t\xCE\xA9\xC3\xA9");
    EXPECT_EQ(count(WM_USER + 1), 0);

    // A stray byte of a UTF-8 value stays.
    setValue("a\xFF" "b", qor::STRING::utf8CharSet);
    placeCaret(node, 1);
    type("x");
    EXPECT_EQ(value(), "ax\xFF" "b");
    // The caret is after "x". Right passes the one byte FF, so Delete takes out "b" and not the
    // stray byte.
    key(Qt::Key_Right);
    key(Qt::Key_Delete);
    EXPECT_EQ(value(), "ax\xFF") << "the stray byte is one character";
    EXPECT_TRUE(boxes.empty());
}

// ---- Anything in any order ----

TEST_F(Caret, ARandomRunOfEverythingNeverBreaksTheWindow)
{
    FakeViewer& window = make(300, 200);
    std::vector<std::string> pages;
    for (const char* name : {"blocks", "floats", "inline_blocks", "pre", "table", "absolute"}) {
        QFile file(QString::fromUtf8(LEDRA_SOURCE_DIR "/tests/frond/viewer/compare/") + name + ".xhtml");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        pages.push_back(file.readAll().toStdString());
    }
    // A page with what the caret code treats specially: touching runs, a tab and a line feed in
    // pre, an inline box and a box without text.
    pages.push_back("<div><p>ab<i>cd</i>ef</p><pre>\tx\n  y</pre><p>one <s>two</s> three</p><div></div></div>");
    // A fixed seed, so a failing step number can be reached again by running the test again.
    // Adding or removing a call of pick changes everything that follows it.
    std::mt19937 random(113);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,       Qt::Key_Down,   Qt::Key_Home,
                            Qt::Key_End,  Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_PageDown, Qt::Key_A};
    // One and two byte characters, one of three bytes or more in UTF-8, and two control codes that
    // must type nothing.
    const char32_t characters[] = {'x', ' ', 0xE9, 0x3A9, 0x1F600, '\t', '\r'};
    const std::string inlineBlocks = "s { display: inline-block; width: 40px }";
    window.setDocument(&document(pages[0], inlineBlocks));
    for (int step = 0; step < 3000; ++step) {
        // Keys have four of the twelve numbers and typing and clicks two each, so the caret mostly
        // has something to do between the resizes, new documents and focus changes. The last
        // number, 11, falls to default and is a timer tick.
        switch (pick(12)) {
        case 0:
        case 1:
        case 2:
        case 3:
            key(keys[pick(10)], pick(3) == 0);
            break;
        case 4:
        case 5: {
            const char32_t c = characters[pick(7)];
            sendMessage(window.handle(), WM_CHAR, c, 0);
            break;
        }
        case 6:
        case 7:
            QTest::mouseClick(&host(), Qt::LeftButton, Qt::NoModifier, QPoint(pick(300), pick(200)));
            break;
        case 8:
            // Widths from 80 to 479 and heights from 60 to 359 make the lines break differently
            // under a caret already placed. Later clicks may then miss the window's new area.
            window.setBounds(0, 0, 80 + pick(400), 60 + pick(300));
            break;
        case 9:
            // Three times in four the same document is only laid out again; otherwise its nodes
            // give way to those of another page while the caret may still be set.
            if (pick(4) == 0)
                window.setDocument(&document(pages[pick(static_cast<int>(pages.size()))], inlineBlocks));
            else
                window.refresh();
            break;
        case 10:
            sendMessage(window.handle(), pick(2) ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
            break;
        default:
            sendMessage(window.handle(), WM_TIMER, 1, 0);
            break;
        }
        // Runs after each step, so an error is reported with the step that caused it. The message
        // reads boxes.front() only when the assertion has failed, and then the list is not empty.
        runEvents();
        ASSERT_TRUE(boxes.empty()) << "step " << step << ": " << boxes.front().text.toStdString();
    }
}

} // namespace
