// The base layout on the fake-metrics device (7 px a character at the default 14 px,
// lines of 17): box widths, lines of text, margins, floats, alignment, positioned and
// shrinking boxes, moving laid-out boxes, text fitting and the hit test in a line.

#include <gtest/gtest.h>

#include <QImage>

#include <sstream>
#include <string>
#include <vector>

#include "frond/viewer/viewer_box.h"
#include "qor/exceptions.h"
#include "tests/frond/viewer/viewer_fixture.h"

namespace {

using frond::ResizeException;
using frond::XML_VIEWER_BOX;
using frond::XML_VIEWER_BOX_PTR;
using frond_viewer_test::buildTree;
using frond_viewer_test::dumpLayout;
using frond_viewer_test::layOut;
using frond_viewer_test::readDocument;
using frond_viewer_test::TestDevice;
using qor::STRING;

// Tags other than div and p have no display rule here. Tests give b, i and c theirs in a style
// attribute or append rules of their own to this sheet.
const char* const sheet = "div, p { display: block }\n";

// Parses, builds and lays out once in the constructor. A ResizeException from the layout leaves
// the constructor, so this suits only pages that fit the width; missingWidth() serves the others.
// The device and the document are declared before root and so outlive it.
struct LaidOut {
    TestDevice test;
    std::unique_ptr<qor::xml::Document> document;
    XML_VIEWER_BOX_PTR root;
    LaidOut(const std::string& markup, int width) : document(readDocument(markup, sheet))
    {
        root = buildTree(test.device, *document);
        layOut(test.device, *root, width);
    }
    // The n-th box item of a box (in items order).
    static XML_VIEWER_BOX& boxAt(XML_VIEWER_BOX& box, int n)
    {
        // n drops only at items that hold a box, because the && skips the decrement for text. In
        // "aa<p>b</p>" box 0 is therefore the p, although it is not the first item.
        for (uint32_t i = 0; i < box.items.size(); ++i)
            if (box.items[i].box && n-- == 0)
                return *box.items[i].box;
        // Throwing fails the test with a message where a returned reference would have nothing to
        // refer to.
        throw std::out_of_range("no such box item");
    }
};

// The lines of the root alone, as the dump writes them.
std::string linesOf(const XML_VIEWER_BOX& box)
{
    // Only lines indented by exactly two blanks before the word "line" belong to the root; those
    // of inner boxes do not match the prefix. The two blanks are cut off, so expectations start at
    // the word itself.
    std::istringstream in(dumpLayout(box));
    std::string line, lines;
    while (std::getline(in, line))
        if (line.rfind("  line ", 0) == 0)
            lines += line.substr(2) + "\n";
    return lines;
}

// Gives the pixels the layout asked for on top of width, or 0 when it fitted. It builds its own
// tree because the exception has to be caught around the layout alone.
int missingWidth(const std::string& markup, int width)
{
    TestDevice test;
    auto document = readDocument(markup, sheet);
    XML_VIEWER_BOX_PTR root = buildTree(test.device, *document);
    try {
        layOut(test.device, *root, width);
    } catch (const ResizeException& e) {
        return e.missing;
    }
    return 0;
}

TEST(ViewerLayout, BoxWidths)
{
    LaidOut solid("<div><p style='width:100px; padding:5px; border:2px solid'>x</p></div>", 300);
    XML_VIEWER_BOX& p = LaidOut::boxAt(*solid.root, 0);
    // The given width covers the borders but not the padding: 100 + 2 * 5 = 110 outside, and 110
    // less 10 of padding and 4 of border leaves 96 for the content.
    EXPECT_EQ(p.right - p.left, 110);
    EXPECT_EQ(p.contentWidth, 96);
    LaidOut hidden("<div><p style='width:100px; padding:5px; border:2px hidden'>x</p></div>", 300);
    EXPECT_EQ(LaidOut::boxAt(*hidden.root, 0).contentWidth, 96) << "a hidden border takes its width";
    LaidOut percent("<div><p style='width:301px'><p style='width:50%'>x</p></p></div>", 400);
    XML_VIEWER_BOX& half = LaidOut::boxAt(LaidOut::boxAt(*percent.root, 0), 0);
    // Half of 301 is 150.5, and the half pixel is dropped.
    EXPECT_EQ(half.right - half.left, 150);
    // The margins alone take 120 of the 100 px, so 20 are missing; the 7 px of the letter are not
    // part of that figure.
    EXPECT_EQ(missingWidth("<div style='margin-left:60px; margin-right:60px'>x</div>", 100), 20);
}

TEST(ViewerLayout, AGivenHeightTakesItsRoom)
{
    LaidOut laidOut("<div><p style='height:50px; margin-bottom:5px'>a</p><p>b</p>"
                    "<b style='display:inline-block; width:10px; height:30px'></b></div>",
                    300);
    // A box's bottom includes its bottom margin: 50 + 5 = 55, and the next block starts right
    // there.
    EXPECT_EQ(LaidOut::boxAt(*laidOut.root, 0).bottom, 55);
    EXPECT_EQ(LaidOut::boxAt(*laidOut.root, 1).top, 55);
    EXPECT_EQ(laidOut.root->lines[2].height, 30);
    EXPECT_EQ(laidOut.root->bottom, 55 + 17 + 30);
}

TEST(ViewerLayout, LinesOfText)
{
    // An expected line reads: x,y of the line, + its used width, h= its height, then for each
    // chunk its start + length, its x,y and its width. Start and length count bytes, widths are
    // pixels. At width 50 seven characters of 7 px fit, so 16 letters split into 7, 7 and 2. In
    // the indent case 55 px would hold all of "aaa bbb" (49 px), but the 20 px indent leaves 35,
    // so the second word wraps.
    struct Case {
        const char* what;
        int width;
        const char* style;
        const char* text;
        const char* lines;
    } cases[] = {
        {"a word wider than an empty line is broken inside it", 50, "", "abcdefghijklmnop",
         "line 0,0 +49 h=17 [0+7 0,0 49]\n"
         "line 0,17 +49 h=17 [7+7 0,17 49]\n"
         "line 0,34 +14 h=17 [14+2 0,34 14]\n"},
        {"the same word after text goes to the next line", 50, "", "ab abcdefghijklmnop",
         "line 0,0 +14 h=17 [0+2 0,0 14]\n"
         "line 0,17 +49 h=17 [3+7 0,17 49]\n"
         "line 0,34 +49 h=17 [10+7 0,34 49]\n"
         "line 0,51 +14 h=17 [17+2 0,51 14]\n"},
        {"the blank at a break is skipped", 35, "", "aaa bbb",
         "line 0,0 +21 h=17 [0+3 0,0 21]\n"
         "line 0,17 +21 h=17 [4+3 0,17 21]\n"},
        {"the blank at a line start is skipped", 100, "", " aaa", "line 0,0 +21 h=17 [1+3 0,0 21]\n"},
        {"and kept under pre", 100, "white-space:pre", " aaa", "line 0,0 +28 h=17 [0+4 0,0 28]\n"},
        {"text-indent moves line 0 only", 55, "text-indent:20px", "aaa bbb",
         "line 20,0 +21 h=17 [0+3 20,0 21]\n"
         "line 0,17 +21 h=17 [4+3 0,17 21]\n"},
        {"pre-line breaks at line feeds and wraps", 35, "white-space:pre-line", "aa\nbbb ccc",
         "line 0,0 +14 h=17 [0+2 0,0 14]\n"
         "line 0,17 +21 h=17 [3+3 0,17 21]\n"
         "line 0,34 +21 h=17 [7+3 0,34 21]\n"},
        {"a kept blank before a long word takes a line of its own", 35, "white-space:pre-wrap", " abcdefgh",
         "line 0,0 +7 h=17 [0+1 0,0 7]\n"
         "line 0,17 +35 h=17 [1+5 0,17 35]\n"
         "line 0,34 +21 h=17 [6+3 0,34 21]\n"},
        {"a UTF-8 word is broken between characters", 20, "", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "line 0,0 +14 h=17 [0+4 0,0 14]\n"
         "line 0,17 +14 h=17 [4+4 0,17 14]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The encoding is declared so that the pair C3 A9 is read as one character; the last case
        // then breaks after two characters, which are 4 bytes.
        LaidOut laidOut(std::string("<?xml version='1.0' encoding='UTF-8'?><div style='") + c.style + "'>" + c.text +
                            "</div>",
                        c.width);
        EXPECT_EQ(linesOf(*laidOut.root), c.lines);
    }
}

TEST(ViewerLayout, TextThatMayNotWrapAsksForTheMissingWidth)
{
    for (const char* whiteSpace : {"pre", "nowrap"}) {
        SCOPED_TRACE(whiteSpace);
        // Ten characters take 70 px and 40 are there, so 30 are missing.
        EXPECT_EQ(missingWidth(std::string("<div style='white-space:") + whiteSpace + "'>aaaaaaaaaa</div>", 40), 30);
    }
    // Normal text can be broken inside a word but not inside a character, so the least width is 7
    // px.
    EXPECT_EQ(missingWidth("<div>a</div>", 5), 2) << "not even one character fits";
}

// A layout that asks for more width stops inside a box whose lines of the layout
// before lie further down: none of those may stay for painting and the caret.
TEST(ViewerLayout, ALayoutThatAsksForWidthLeavesNoLineOfTheOneBefore)
{
    TestDevice test;
    auto document = readDocument("<div><p>aa <span style='display: inline-block; width: 70px'>box</span> bb cc dd ee "
                                 "ff gg hh ii jj kk ll mm nn oo pp</p></div>",
                                 std::string(sheet) + "span { display: inline }\n");
    XML_VIEWER_BOX_PTR root = buildTree(test.device, *document);
    // 80 px holds the 70 px inline block, so this layout finishes and fills the lines that the
    // next one must not leave behind.
    layOut(test.device, *root, 80);
    XML_VIEWER_BOX& paragraph = LaidOut::boxAt(*root, 0);
    // With fewer lines there would be nothing below the inline block that could go stale, and the
    // checks after the throw would prove little.
    ASSERT_GE(paragraph.lines.size(), 4u) << frond_viewer_test::dumpLayout(*root);
    // The block needs 70 px and gets 60, so the layout stops in the middle of the paragraph. The
    // same tree is used on purpose, since a fresh one has no old lines.
    EXPECT_THROW(layOut(test.device, *root, 60), ResizeException);
    uint32_t withChunks = 0;
    for (uint32_t l = 0; l < paragraph.lines.size(); ++l) {
        // An old line that still held the 70 px block, or text wrapped for 80 px, could show here
        // as too wide.
        EXPECT_LE(paragraph.lines[l].usedWidth, 60) << "line " << l;
        withChunks += paragraph.lines[l].chunks.size() > 0;
    }
    EXPECT_LE(withChunks, 2u) << "only the lines before the box that did not fit";
}

TEST(ViewerLayout, SiblingMarginsCollapse)
{
    const char* markup = "<div><p style='margin-bottom:15px'>a</p><p style='margin-top:20px'>b</p></div>";
    LaidOut laidOut(markup, 300);
    // The second round lays out the same tree again. The collapse must start from the margins as
    // given, not from the reduced value the first round worked out.
    for (int layout = 0; layout < 2; ++layout) {
        SCOPED_TRACE(layout);
        if (layout == 1)
            layOut(laidOut.test.device, *laidOut.root, 300);
        XML_VIEWER_BOX& first = LaidOut::boxAt(*laidOut.root, 0);
        XML_VIEWER_BOX& second = LaidOut::boxAt(*laidOut.root, 1);
        // The gap is the larger margin, 20, not the sum of 35. The first box already carries its
        // 15 px inside its bottom, so the second adds only 20 - 15 = 5 as usedMarginTop, while
        // marginTop keeps the styled 20.
        EXPECT_EQ(second.top + second.usedMarginTop - (first.bottom - first.marginBottom), 20);
        EXPECT_EQ(second.usedMarginTop, 5);
        EXPECT_EQ(second.marginTop, 20);
        // Measured on the text, the distance is one line of 17 px plus the collapsed margin of 20.
        EXPECT_EQ(second.lines[0].y, first.lines[0].y + 17 + 20);
    }
    LaidOut broken("<div><p style='margin-bottom:15px'>a</p>x<p style='margin-top:20px'>b</p></div>", 300);
    EXPECT_EQ(LaidOut::boxAt(*broken.root, 1).usedMarginTop, 20) << "an inline run between breaks the collapse";
}

TEST(ViewerLayout, Floats)
{
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "aaaa ";
    for (const char* side : {"left", "right"}) {
        SCOPED_TRACE(side);
        LaidOut laidOut(std::string("<div><i style='float:") + side + "; width:100px; height:50px'></i>" + words +
                            "</div>",
                        200);
        const XML_VIEWER_BOX& root = *laidOut.root;
        const bool left = std::string(side) == "left";
        const auto& floats = left ? root.leftFloats : root.rightFloats;
        ASSERT_EQ(floats.size(), 1u);
        // The right float ends at the container's edge, so it starts at 200 - 100 = 100.
        EXPECT_EQ(floats[0].left, left ? 0 : 100);
        EXPECT_EQ(floats[0].bottom, 50);
        ASSERT_GE(root.lines.size(), 5u);
        for (uint32_t l = 0; l < root.lines.size(); ++l) {
            const frond::XML_LINE& line = root.lines[l];
            // A line counts as beside the float when its top is above 50. Tops at 0, 17 and 34
            // are, and the one at 51 is the first to get the full 200 px. The 30 words are enough
            // to go on below the float.
            const bool beside = line.y < 50;
            EXPECT_EQ(line.x, beside && left ? 100 : 0) << "line " << l;
            EXPECT_EQ(line.availableWidth, beside ? 100 : 200) << "line " << l;
            EXPECT_LE(line.usedWidth, line.availableWidth) << "line " << l;
        }
    }
}

TEST(ViewerLayout, AnInlineBlockThatDoesNotFitGoesBelowTheLineBesideTheFloats)
{
    LaidOut laidOut("<div><i style='float:left; width:50px; height:100px'></i>aaaa"
                    "<b style='display:inline-block; width:130px; height:10px'></b></div>",
                    200);
    // Box 0 is the float, so the inline block is box 1. After the float and 28 px of text it would
    // end at 50 + 28 + 130 = 208, past 200. On the next line, at y 17, it still has the float to
    // its left and ends at 180, which fits.
    const XML_VIEWER_BOX& block = LaidOut::boxAt(*laidOut.root, 1);
    EXPECT_EQ(block.left, 50);
    EXPECT_EQ(block.top, 17);
    ASSERT_EQ(laidOut.root->lines.size(), 2u);
    EXPECT_EQ(laidOut.root->lines[1].x, 50);
}

TEST(ViewerLayout, FindFloatFreeY)
{
    // No document or layout is needed here: the search works on the box's right edge and its two
    // float lists, filled by hand. Each entry gives left, top, right and bottom.
    XML_VIEWER_BOX box;
    box.right = 300;
    box.leftFloats.elementAt(0) = {0, 0, 100, 50};
    box.leftFloats.elementAt(1) = {0, 50, 200, 80};
    box.rightFloats.elementAt(0) = {250, 0, 300, 120};
    // A float's bottom still counts as occupied, so the first free y is one below it: 81 after the
    // float ending at 80, and 121 after the one ending at 120. At y 60 the gap runs from 200 to
    // 250, so a width of 40 stays at 60 while 51 has to go down to 81. A width of 301 exceeds the
    // 300 px available at any y and gives -1.
    struct Case {
        int y, width, free;
    } cases[] = {
        {0, 150, 0},   // 100..250 beside both
        {0, 151, 81},  // below the left floats, beside the right one
        {60, 40, 60},  // 200..250
        {60, 51, 81},
        {0, 200, 81},  // 0..250 below the left floats
        {0, 251, 121}, // only below all floats
        {50, 300, 121},
        {0, 301, -1},
        {200, 10, 200}, // no float there
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.findFloatFreeY(c.y, c.width, 0, 300), c.free) << c.y << " " << c.width;
}

TEST(ViewerLayout, AlignmentMovesEveryLine)
{
    struct Case {
        const char* align;
        // "aa" is 14 px wide, which leaves 86 of the 100 px: centring moves it by 43, right
        // alignment by 86. The 50 px block leaves 50, so it moves by 25 or 50.
        int textX, blockX;
    } cases[] = {{"left", 0, 0}, {"center", 43, 25}, {"right", 86, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        LaidOut laidOut(std::string("<div style='text-align:") + c.align + "'>aa<p style='width:50px'>b</p></div>", 100);
        ASSERT_EQ(laidOut.root->lines.size(), 2u);
        EXPECT_EQ(laidOut.root->lines[0].x, c.textX);
        // The chunk stores its own x, so alignment has to move it along with the line.
        EXPECT_EQ(laidOut.root->lines[0].chunks[0].x, c.textX);
        EXPECT_EQ(LaidOut::boxAt(*laidOut.root, 0).left, c.blockX);
    }
}

TEST(ViewerLayout, BoxesSitAtTheBottomOfTheirLine)
{
    LaidOut laidOut("<div><b style='display:inline-block; width:10px; height:40px'></b>"
                    "<b style='display:inline-block; width:10px; height:10px'></b>a</div>",
                    100);
    const frond::XML_LINE& line = laidOut.root->lines[0];
    // The tallest box sets the line's height. The 10 px box is then moved down to 40 - 10 = 30,
    // and its chunk goes with it.
    EXPECT_EQ(line.height, 40);
    EXPECT_EQ(LaidOut::boxAt(*laidOut.root, 0).top, 0);
    EXPECT_EQ(LaidOut::boxAt(*laidOut.root, 1).top, 30);
    EXPECT_EQ(line.chunks[1].y, 30);
    EXPECT_EQ(line.chunks[2].y, 0) << "text keeps the line's top; painting puts it at the bottom";
}

TEST(ViewerLayout, PositionedShrinkingAndEmpty)
{
    LaidOut absolute("<div><b style='position:absolute; left:10px; top:20px; width:30px; height:100px'></b></div>", 300);
    // The positioned box is read from childBoxes directly rather than through boxAt(), which looks
    // only at items.
    const XML_VIEWER_BOX& placed = *absolute.root->childBoxes[0];
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 20);
    EXPECT_EQ(placed.bottom, 120);
    // Top 20 plus height 100 gives 120, although the root has no content in the normal flow.
    EXPECT_EQ(absolute.root->bottom, 120) << "an absolute box extends its parent";
    LaidOut fixed("<div><b style='position:fixed; left:10px; top:20px; width:30px; height:100px'></b></div>", 300);
    EXPECT_EQ(fixed.root->bottom, 0) << "a fixed box does not";

    LaidOut floating("<div><i style='float:left'>aaa</i><p>b</p></div>", 300);
    EXPECT_EQ(LaidOut::boxAt(*floating.root, 0).right, 21) << "a float shrinks to its widest line";
    EXPECT_EQ(LaidOut::boxAt(*floating.root, 1).right, 300) << "a block keeps the full width";
    LaidOut table("<div><c style='display:table-cell'>aaaa</c></div>", 300);
    const XML_VIEWER_BOX* cell = table.root->childBoxes[0].get();
    // Follows the first child down to the innermost box, so the check does not depend on how many
    // boxes the layout puts around a cell that has no table of its own.
    while (cell->childBoxes.size() > 0)
        cell = cell->childBoxes[0].get();
    EXPECT_EQ(cell->right - cell->left, 28) << "a cell shrinks to its widest line";

    LaidOut flat("<div style='line-height:0px'>aaa</div>", 300);
    EXPECT_EQ(flat.root->lines.size(), 0u) << "a line without height is removed";
}

// Every coordinate of a laid-out tree, in one order.
void collectCoordinates(const XML_VIEWER_BOX& box, std::vector<int>& xs, std::vector<int>& ys)
{
    // Coordinates are gathered in the same walk order each time, so two calls on a tree of
    // unchanged shape can be compared index by index. A box listed in both items and childBoxes is
    // simply gathered twice.
    xs.insert(xs.end(), {box.left, box.right});
    ys.insert(ys.end(), {box.top, box.bottom});
    for (const auto* floats : {&box.leftFloats, &box.rightFloats})
        for (uint32_t f = 0; f < floats->size(); ++f) {
            xs.insert(xs.end(), {(*floats)[f].left, (*floats)[f].right});
            ys.insert(ys.end(), {(*floats)[f].top, (*floats)[f].bottom});
        }
    for (uint32_t l = 0; l < box.lines.size(); ++l) {
        xs.push_back(box.lines[l].x);
        ys.push_back(box.lines[l].y);
        for (uint32_t c = 0; c < box.lines[l].chunks.size(); ++c) {
            xs.push_back(box.lines[l].chunks[c].x);
            ys.push_back(box.lines[l].chunks[c].y);
        }
    }
    for (uint32_t i = 0; i < box.items.size(); ++i)
        if (box.items[i].box)
            collectCoordinates(*box.items[i].box, xs, ys);
    for (uint32_t i = 0; i < box.childBoxes.size(); ++i)
        collectCoordinates(*box.childBoxes[i], xs, ys);
}

TEST(ViewerLayout, MoveBoxMovesEverythingOnce)
{
    LaidOut laidOut("<div><i style='float:left; width:20px; height:20px'>f</i>text<p>block "
                    "<b style='display:inline-block'>in<i style='float:right'>g</i></b></p></div>",
                    300);
    std::vector<int> xs, ys;
    collectCoordinates(*laidOut.root, xs, ys);
    laidOut.root->moveBox(5, 7);
    std::vector<int> movedXs, movedYs;
    collectCoordinates(*laidOut.root, movedXs, movedYs);
    ASSERT_EQ(movedXs.size(), xs.size());
    // The page nests a float, text, a block and an inline block with its own float; this makes
    // sure that the walk really reached more than a few values.
    ASSERT_GT(xs.size(), 20u);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // A coordinate reached by two routes must still move once: the x shift has to be 5, and 10
        // would mean that a box was moved both as an item and as a child.
        EXPECT_EQ(movedXs[i], xs[i] + 5) << i;
        EXPECT_EQ(movedYs[i], ys[i] + 7) << i;
    }
}

TEST(ViewerLayout, FitWordsAndFitChars)
{
    TestDevice test;
    // No layout runs here to select a font, so the 14 px size that gives 7 px a character is set
    // by hand, and create() follows the change.
    test.device.font().logFont().height = -14;
    test.device.font().create();
    // start and count are in bytes, and count is relative to start. In 50 px seven characters fit,
    // but the break falls back to the blank after "hello", giving 35 px; with an accented letter
    // that is 6 bytes for the same width. force allows a break inside a word: "abcdefghij" in 30
    // px gives 4 characters when forced, and nothing otherwise. "ab cd" would fit its 35 px
    // exactly, yet the answer stops at the blank.
    struct Fit {
        const char* text;
        int start, available;
        bool force;
        int width, count;
    } words[] = {
        {"hello world", 0, 50, false, 35, 5},
        {"h\xC3\xA9llo w\xC3\xB6rld", 0, 50, false, 35, 6},
        {"abcdefghij", 0, 30, true, 28, 4},
        {"abcdefghij", 0, 30, false, 0, 0},
        {"abcdefghij", 0, 40, true, 35, 5}, // the search's last probe is one too many
        {"aaaa bbbb", 0, 28, false, 28, 4}, // ends on the blank
        {"aaaa bbbb", 0, 30, false, 28, 4},
        {"ab cd", 0, 35, false, 14, 2},     // never the whole rest
        {"xx ab cd", 3, 35, false, 14, 2},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 0, 20, true, 14, 4},
    };
    for (const Fit& f : words) {
        SCOPED_TRACE(f.text);
        STRING text(f.text);
        text.setCharSet(STRING::utf8CharSet);
        // -1 is a value no case expects, so a call that leaves count unset is noticed.
        int count = -1;
        EXPECT_EQ(frond::fitWords(test.device, f.available, f.force, text, f.start, count), f.width);
        EXPECT_EQ(count, f.count);
    }
    // Only whole characters left of x count: 15 px covers two of them, which are 3 bytes when the
    // second is accented. Even at x 100 the last character of "abc" is left out, giving 14 px and
    // 2.
    struct Chars {
        const char* text;
        int x, width, count;
    } chars[] = {
        {"h\xC3\xA9llo", 10, 7, 1}, {"h\xC3\xA9llo", 15, 14, 3}, {"abc", 100, 14, 2}, {"abc", 0, 0, 0}, {"abc", 7, 7, 1},
    };
    for (const Chars& c : chars) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x));
        STRING text(c.text);
        text.setCharSet(STRING::utf8CharSet);
        int count = -1;
        EXPECT_EQ(frond::fitChars(test.device, c.x, text, 0, count), c.width);
        EXPECT_EQ(count, c.count);
    }
}

TEST(ViewerLayout, FindPositionInLine)
{
    LaidOut laidOut("<div style='padding-left:10px'>aaa bbb</div>", 300);
    XML_VIEWER_BOX& root = *laidOut.root;
    // x is measured from the box's edge and xOffset from the start of the text, after the 10 px of
    // padding. So 18 is 8 px into the text, past one character, giving charPos 1 and offset 7. A
    // point in the padding gives the start, and one far to the right the end, 7 characters and 49
    // px.
    struct Case {
        int x;
        int chunk, charPos, xOffset;
    } cases[] = {{0, 0, 0, 0}, {12, 0, 0, 0}, {18, 0, 1, 7}, {200, 0, 7, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        frond::XML_CURSOR_POS position;
        ASSERT_TRUE(root.findPositionInLine(laidOut.test.device, 0, c.x, position, true));
        EXPECT_EQ(position.box.get(), &root);
        EXPECT_EQ(position.chunkIndex, c.chunk);
        EXPECT_EQ(position.charPos, c.charPos);
        EXPECT_EQ(position.xOffset, c.xOffset);
    }
    frond::XML_CURSOR_POS position;
    EXPECT_THROW(root.findPositionInLine(laidOut.test.device, 1, 0, position, true), qor::IndexError);

    LaidOut boxes("<div><b style='display:inline-block; width:20px; height:10px'></b>"
                  "<b style='display:inline-block; width:20px; height:10px'></b>"
                  "<b style='display:inline-block; width:20px; height:10px'></b></div>",
                  300);
    // The three points fall into the first, second and third box in turn. A line made only of
    // boxes has no text position to offer, so the answer is false for each.
    for (int x : {5, 25, 45})
        EXPECT_FALSE(boxes.root->findPositionInLine(boxes.test.device, 0, x, position, true)) << x;
}

TEST(ViewerLayout, APercentageWiderThanItsParentOverflows)
{
    LaidOut laidOut("<div style='width:100px'><p style='width:200%'>a</p></div>", 300);
    const XML_VIEWER_BOX& wide = LaidOut::boxAt(*laidOut.root, 0);
    // 200% of the parent's 100 px is 200. The child sticks out of its parent and no
    // ResizeException is thrown, or the constructor above would have failed.
    EXPECT_EQ(wide.right - wide.left, 200);
    const std::string first = dumpLayout(*laidOut.root);
    layOut(laidOut.test.device, *laidOut.root, 300);
    EXPECT_EQ(dumpLayout(*laidOut.root), first);
}

// Fixed metrics twice as wide.
class WideMetricsDevice : public frond_test::FakeMetricsDevice {
public:
    using FakeMetricsDevice::FakeMetricsDevice;

protected:
    // Doubling each advance makes a default character 14 px wide, so measures kept from the normal
    // device would give visibly different line breaks.
    double lineAdvance(const QString& line) override { return 2 * FakeMetricsDevice::lineAdvance(line); }
};

// A layout again fits the runs from the measures the one before kept, for runs whose
// font is their own (font-family set): at every width in turn, and on a device that
// measures otherwise, it must give what measuring on the device gives, as runs
// without a font-family of their own still do (the fixed metrics ignore the face).
TEST(ViewerLayout, LayingOutAgainFromKeptMeasuresGivesWhatMeasuringGives)
{
    const std::string tableSheet = "table { display: table } tr { display: table-row } td { display: table-cell }\n"
                                   "span { display: inline }\n";
    // The pages cover mixed fonts and spacing, a word that must be broken inside, text that may
    // not wrap, floats with inline blocks, a table and kept blanks.
    const char* const pages[] = {
        "<div><p>alpha beta <b>gamma delta</b> epsilon <i>zeta eta theta</i> iota kappa lambda mu</p>"
        "<p style='text-indent: 20px; letter-spacing: 2px'>nu xi omicron pi rho sigma tau</p>"
        "<p style='font-size: 22px'>upsilon <b style='font-size: 9px'>phi chi</b> psi omega</p></div>",
        "<div><p>a verylongwordwithoutanyblank b <b>c</b> dd</p></div>",
        "<div><p style='white-space: nowrap'>no wrap here at all</p><p>after it</p></div>",
        "<div><p><span style='float: left; width: 30px'>fl oat</span>text beside the float that wraps "
        "around it <span style='display: inline-block'>in line</span> end</p></div>",
        "<div><table><tr><td>cell one text</td><td>two</td></tr><tr><td>three four</td><td>five</td></tr>"
        "</table></div>",
        "<div><p style='white-space: pre-wrap'>a  b   c d    e</p><p>x <span> y</span> z</p></div>",
    };
    struct Step {
        int width;
        bool wide; // on the device of wider metrics
    };
    // The widths go down and up again, so kept measures are used for both longer and shorter
    // lines. 7 px is a single default character, where many pages can only ask for more. The
    // device changes to the wide one after 150 and back for the last step, so measures from either
    // must not serve the other.
    const Step steps[] = {{300, false}, {61, false}, {23, false}, {300, false}, {7, false},
                          {150, false}, {90, true},  {300, true},  {44, false}};
    // The layout's dump, or the missing width it asked for.
    auto result = [](frond::Device& device, XML_VIEWER_BOX& root, int width) {
        try {
            layOut(device, root, width);
            return dumpLayout(root);
        } catch (const ResizeException& e) {
            return "missing " + std::to_string(e.missing);
        }
    };
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        // Both trees go through the same widths: a table keeps its columns' widths from
        // the layouts before.
        auto kept = readDocument(page, std::string(sheet) + tableSheet + "div { font-family: 'Kept Face' }\n");
        auto plain = readDocument(page, std::string(sheet) + tableSheet);
        // Each tree has its own pair of devices, so font state left by one layout cannot influence
        // the other.
        TestDevice normal, normalMeasuring;
        QImage surface(8, 8, QImage::Format_RGB32);
        WideMetricsDevice wide(surface), wideMeasuring(surface);
        XML_VIEWER_BOX_PTR root = buildTree(normal.device, *kept);
        XML_VIEWER_BOX_PTR reference = buildTree(normalMeasuring.device, *plain);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.width);
            SCOPED_TRACE(step.wide);
            // The cast gives both arms of the conditional the common type frond::Device&.
            EXPECT_EQ(result(step.wide ? static_cast<frond::Device&>(wide) : normal.device, *root, step.width),
                      result(step.wide ? static_cast<frond::Device&>(wideMeasuring) : normalMeasuring.device,
                             *reference, step.width));
        }
    }
}
} // namespace
