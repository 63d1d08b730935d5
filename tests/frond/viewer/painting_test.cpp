// Painting laid-out boxes offscreen into 96-dpi images with the fake-metrics device,
// which records the texts it draws: backgrounds and borders checked at the edges of
// the border box, list markers, scrolling and the client-area test, frames, text on the
// bottom of its line, and a line repainted.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <string>
#include <vector>

#include "frond/viewer/viewer_box.h"
#include "frond/viewer/viewer_view.h"
#include "tests/frond/viewer/viewer_fixture.h"

namespace {

using frond::XML_VIEWER_BOX;
using frond::XML_VIEWER_BOX_PTR;
using frond_viewer_test::buildTree;
using frond_viewer_test::layOut;
using frond_viewer_test::readDocument;

// Put ahead of a test's own css. It sets nothing but the display of the tags, so the distances in
// the tests come from the inline styles and the default font, 14 px high in lines of 17.
const char* const sheet = "div, p, ul { display: block }\n"
                          "li { display: list-item }\n"
                          "t { display: table } r { display: table-row } c { display: table-cell }\n";

// The whole document in a client area 400 wide.
struct TestView : frond::FixedViewerView {
    TestView()
    {
        // The width equals both the layout width and the image width. The height lets the
        // client-area test leave nothing out by itself, even far below the 300 rows of the image;
        // tests that want scrolling or a lower client area change y and height before paint().
        width = 400;
        height = 100000;
    }
};

// A document laid out at 400 px and painted into a white image.
struct Painted {
    // The order of the members matters: the image must exist before the device that is constructed
    // on it, and destruction in reverse order releases the boxes before the document whose
    // elements they were built from.
    QImage image{400, 300, QImage::Format_RGB32};
    frond_test::FakeMetricsDevice device{image};
    std::unique_ptr<qor::xml::Document> document;
    XML_VIEWER_BOX_PTR root;
    TestView view;

    explicit Painted(const std::string& markup, const std::string& css = "")
        : document(readDocument(markup, std::string(sheet) + css))
    {
        // 3780 dots per metre are 96 dpi (3780 * 0.0254 = 96.01). They are set before the tree is
        // built and laid out, since lengths in points or inches depend on the resolution.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        root = buildTree(device, *document);
        layOut(device, *root, 400);
    }
    void paint()
    {
        // A second paint() shows no pixels of the first. The device's list of drawn texts is not
        // cleared here, so after two paints it is up to the test to tell them apart.
        image.fill(Qt::white);
        root->drawBox(device, view);
    }
    // The mask drops the alpha byte, which is 0xFF in this image format, so pixels compare equal
    // to plain 0xRRGGBB values.
    QRgb at(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
    XML_VIEWER_BOX& box(int n) { return boxAt(*root, n); }
    static XML_VIEWER_BOX& boxAt(XML_VIEWER_BOX& box, int n)
    {
        // Counts from 0 over the items that hold a box. Text items are skipped without using up n,
        // because n-- is evaluated only once a box is found: with items box, text, box and n = 1,
        // the third item is returned.
        for (uint32_t i = 0; i < box.items.size(); ++i)
            if (box.items[i].box && n-- == 0)
                return *box.items[i].box;
        throw std::out_of_range("no such box item");
    }
    // The texts drawn, in order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const auto& drawn : device.drawn())
            all.push_back(drawn.text.toStdString());
        return all;
    }
    // Gives the first match in drawing order, or nullptr if the text was not drawn, so callers
    // assert the result before they use it.
    const frond_test::DrawnText* drawnText(const std::string& text) const
    {
        for (const auto& drawn : device.drawn())
            if (drawn.text.toStdString() == text)
                return &drawn;
        return nullptr;
    }
};

constexpr QRgb white = 0xFFFFFF;
constexpr QRgb yellow = 0xFFFF00;
constexpr QRgb red = 0xFF0000;

TEST(ViewerPainting, TheBackgroundFillsTheBorderBox)
{
    // The first line covers y 10..26, so the rows from 30 on meet no glyph at the left edge, and
    // the columns 100 and 300 lie to the right of the text. Each edge is checked by the last pixel
    // inside and the first one outside.
    Painted page("<div><p style='margin:10px; background-color:yellow; height:30px'>x</p></div>");
    page.paint();
    // The border box: x 10..389, y 10..39; the text lies at the top left.
    for (int y : {30, 35, 39}) {
        EXPECT_EQ(page.at(10, y), yellow) << y;
        EXPECT_EQ(page.at(9, y), white) << y;
        EXPECT_EQ(page.at(389, y), yellow) << y;
        EXPECT_EQ(page.at(390, y), white) << y;
    }
    for (int x : {100, 300}) {
        EXPECT_EQ(page.at(x, 10), yellow) << x;
        EXPECT_EQ(page.at(x, 9), white) << x;
        EXPECT_EQ(page.at(x, 39), yellow) << x;
        EXPECT_EQ(page.at(x, 40), white) << x;
    }
}

TEST(ViewerPainting, AfterCollapsedMarginsTheBackgroundStartsAtTheFirstLine)
{
    // The margins of 15 and 20 collapse into the larger one, so the second line starts at 17 + 20
    // = 37; added up they would put it at 52. Row 36 must still be white: the margin is not part
    // of the background.
    Painted page("<div><p style='margin-bottom:15px'>a</p>"
                 "<p style='margin-top:20px; background-color:yellow'>b</p></div>");
    page.paint();
    const XML_VIEWER_BOX& second = page.box(1);
    const int firstLine = second.lines[0].y;
    EXPECT_EQ(firstLine, 17 + 20);
    EXPECT_EQ(page.at(300, firstLine), yellow);
    EXPECT_EQ(page.at(300, firstLine - 1), white);
}

TEST(ViewerPainting, BordersRunAlongTheMiddleOfTheirStrips)
{
    // Two red pixels followed by white on the inner side pin each border to its strip; a line
    // drawn one pixel off its middle would miss one of them. Row 30 and column 200 stay clear of
    // the corners and the text.
    Painted page("<div><p style='margin:10px; height:40px; border:2px solid red'>x</p></div>");
    page.paint();
    // The border box: x 10..389, y 10..53 (40 plus the borders).
    const int middleY = 30;
    EXPECT_EQ(page.at(10, middleY), red);
    EXPECT_EQ(page.at(11, middleY), red);
    EXPECT_EQ(page.at(12, middleY), white);
    EXPECT_EQ(page.at(9, middleY), white);
    EXPECT_EQ(page.at(389, middleY), red);
    EXPECT_EQ(page.at(388, middleY), red);
    EXPECT_EQ(page.at(387, middleY), white);
    EXPECT_EQ(page.at(200, 10), red);
    EXPECT_EQ(page.at(200, 11), red);
    EXPECT_EQ(page.at(200, 12), white);
    EXPECT_EQ(page.at(200, 53), red);
    EXPECT_EQ(page.at(200, 52), red);
    EXPECT_EQ(page.at(200, 51), white);
}

TEST(ViewerPainting, TheBorderColourFallsBack)
{
    // The order of choice is the side's own colour, then border-color, then the text colour, then
    // black. A side colour that cannot be read counts as not given. The border shorthand in the
    // markup names no colour, so it decides nothing.
    struct Case {
        const char* style;
        QRgb colour;
    } cases[] = {
        {"border-color:#00ff00; border-left-color:#0000ff; color:#ff0000", 0x0000FF},
        {"border-color:#00ff00; color:#ff0000", 0x00FF00},
        {"border-left-color:nonsense; color:#ff0000", 0xFF0000},
        {"", 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Painted page(std::string("<div><p style='margin:10px; height:40px; border-left:4px solid; ") + c.style +
                     "'>x</p></div>");
        page.paint();
        // The left border takes x 10..13, so x = 11 lies inside it.
        EXPECT_EQ(page.at(11, 30), c.colour);
    }
}

TEST(ViewerPainting, HiddenBordersDrawNothingButTakeTheirWidth)
{
    // The left and right borders would both cross row 30, so one row is enough to find them. The
    // content starts at the margin of 10 plus the border of 4.
    Painted page("<div><p style='margin:10px; height:40px; border:4px hidden red'>x</p></div>");
    page.paint();
    for (int x = 0; x < 400; ++x)
        ASSERT_NE(page.at(x, 30), red) << x;
    EXPECT_EQ(page.box(0).lines[0].x, 14) << "the content lies inside the border";
}

TEST(ViewerPainting, DottedAndDashedBordersShowGaps)
{
    for (const char* style : {"dotted", "dashed"}) {
        SCOPED_TRACE(style);
        Painted page(std::string("<div><p style='margin:10px; height:100px; border-left:2px ") + style +
                     " red'>x</p></div>");
        page.paint();
        int inked = 0;
        // The border runs over y 10..109; two rows at each end are left out, so 96 are counted. A
        // solid line would ink all 96, and the loose bounds leave the exact length of dots and
        // gaps open.
        for (int y = 12; y < 108; ++y)
            inked += page.at(10, y) == red ? 1 : 0;
        EXPECT_GT(inked, 10);
        EXPECT_LT(inked, 90) << "no gaps";
    }
}

TEST(ViewerPainting, TextMarkers)
{
    std::string items;
    // A hundred items reach the numbers where markers start over: after Z the letters begin again
    // with A, and item 100 shows its last digit, or its last two with a leading zero. Most items
    // lie below the image, which does no harm, since the device's record is checked and not the
    // pixels.
    for (int i = 0; i < 100; ++i)
        items += "<li>i</li>";
    struct Case {
        const char* type;
        int item; // 1-based
        const char* marker;
    } cases[] = {
        {"decimal", 3, "3. "},     {"decimal-leading-zero", 3, "03. "}, {"upper-alpha", 3, "C. "},
        {"lower-alpha", 3, "c. "}, {"upper-alpha", 26, "Z. "},          {"upper-alpha", 27, "A. "},
        {"decimal", 100, "0. "},   {"decimal-leading-zero", 100, "00. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.item));
        Painted page(std::string("<ul style='padding-left:40px; list-style-type:") + c.type + "'>" + items + "</ul>");
        page.paint();
        const XML_VIEWER_BOX& item = page.box(c.item - 1);
        // A marker is known by lying at the top of its item and not being the item's own text "i".
        std::vector<const frond_test::DrawnText*> markers;
        for (const auto& drawn : page.device.drawn())
            if (drawn.topLeft.y() == item.top && drawn.text.toStdString() != "i")
                markers.push_back(&drawn);
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(markers[0]->text.toStdString(), c.marker);
        // Characters are 7 px wide at 14 px, and the blank after the dot counts: "3. " is 21 wide
        // and starts 21 px left of the box.
        EXPECT_EQ(markers[0]->topLeft.x() + 7 * static_cast<int>(std::string(c.marker).size()), item.left)
            << "ends at the box's outer left edge";
    }
}

TEST(ViewerPainting, FigureMarkers)
{
    // The centre and the edge tell the shapes apart: a disc is filled, while a circle and a square
    // are outlines. With "none" or an empty type, neither pixel is inked.
    struct Case {
        const char* type;
        bool centre, edge;
    } cases[] = {{"disc", true, true}, {"circle", false, true}, {"square", false, true}, {"none", false, false},
                 {"", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Painted page(std::string("<ul style='padding-left:40px; color:#ff0000; list-style-type:") + c.type +
                     "'><li>i</li></ul>");
        page.paint();
        const XML_VIEWER_BOX& item = page.box(0);
        // The figure spans x from left - 16 to left - 8, y from top to top + 8.
        EXPECT_EQ(page.at(item.left - 12, item.top + 4) == red, c.centre);
        EXPECT_EQ(page.at(item.left - 16, item.top + 4) == red, c.edge);
        EXPECT_EQ(page.at(item.left - 17, item.top + 4), white);
        EXPECT_EQ(page.at(item.left - 7, item.top + 4), white);
        // Figures are drawn as shapes, so the item's own text is the only one recorded.
        EXPECT_EQ(page.texts(), std::vector<std::string>{"i"});
    }
}

TEST(ViewerPainting, AFixedBoxStaysWhenTheViewScrolls)
{
    const std::string markup = "<div><p style='height:150px'>a</p>"
                               "<p style='background-color:yellow; height:20px'>moves</p>"
                               "<p style='position:fixed; left:0px; top:250px; width:50px; height:20px; "
                               "background-color:#ff0000'>stays</p></div>";
    // The yellow box covers y 150..169 of the document and, scrolled by 100, rows 50..69 of the
    // image. The fixed box keeps rows 250..269. The tree is not laid out again between the paints;
    // only the view changes.
    Painted page(markup);
    page.paint();
    EXPECT_EQ(page.at(200, 160), yellow);
    EXPECT_EQ(page.at(20, 260), red);
    page.view.y = 100;
    page.paint();
    EXPECT_EQ(page.at(200, 60), yellow) << "moved up by the scroll";
    EXPECT_EQ(page.at(200, 160), white);
    EXPECT_EQ(page.at(20, 260), red) << "a fixed box stays";
}

TEST(ViewerPainting, ItemBoxesOutsideTheClientAreaAreLeftOutChildBoxesNot)
{
    Painted page("<div><p>above</p><p style='height:300px'>inside</p>"
                 "<p style='position:absolute; left:0px; top:0px'>absolute</p></div>");
    // The client area shows y 200..299 of the document. The second paragraph covers 17..316 and so
    // reaches into it; its text is drawn although its line, at 17..33, lies above the area. It is
    // the item's box that is tested, not the line.
    page.view.y = 200;
    page.view.height = 100;
    page.paint();
    const std::vector<std::string> texts = page.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "above"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "inside"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "absolute"), 1) << "child boxes are always drawn";
}

TEST(ViewerPainting, FramesLabelAnonymousBoxesAuto)
{
    // A cell directly in a div gets a table, a row group and a row made around it. These have no
    // tag to show, and each frame writes its label four times, hence 3 * 4.
    Painted page("<div><c>x</c></div>");
    page.view.frames = true;
    page.paint();
    const std::vector<std::string> texts = page.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "auto"), 3 * 4) << "table, group and row are anonymous";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "c"), 4);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "div"), 4);
}

TEST(ViewerPainting, TextSitsOnTheBottomOfItsLine)
{
    Painted page("<div>a<span style='font-size:28px'>B</span></div>");
    page.paint();
    const frond::XML_LINE& line = page.root->lines[0];
    // The larger font decides the height: 34 for 28 px. The tops then lie 20 and 6 below the top
    // of the line, so the texts share their bottom edge.
    EXPECT_EQ(line.height, 34);
    ASSERT_TRUE(page.drawnText("a"));
    ASSERT_TRUE(page.drawnText("B"));
    EXPECT_EQ(page.drawnText("a")->topLeft.y(), line.y + 34 - 14);
    EXPECT_EQ(page.drawnText("B")->topLeft.y(), line.y + 34 - 28);
}

TEST(ViewerPainting, DrawLineWithEraseFillsTheLineAndDrawsItsBoxesAgain)
{
    for (const char* outer : {"background-color:#0000ff", ""}) {
        SCOPED_TRACE(outer);
        Painted page(std::string("<div style='") + outer + "'><p>text <b style='display:inline-block; width:30px'>ib</b></p></div>");
        page.paint();
        // Red stands for old content: any pixel that drawLine does not fill stays red, and the
        // expected white cannot be left over from paint().
        page.image.fill(Qt::red);
        XML_VIEWER_BOX& p = page.box(0);
        // The record already holds the texts of the whole paint, so only what is added after this
        // count belongs to drawLine.
        const std::size_t before = page.device.drawn().size();
        p.drawLine(page.device, page.view, 0, true);
        // The paragraph has no background of its own, so the colour comes from the div around it,
        // or is white if that has none either.
        const QRgb expected = std::string(outer).empty() ? white : 0x0000FF;
        // x = 300 lies far right of the text and the inline block, so the whole width of the line
        // must have been filled.
        EXPECT_EQ(page.at(300, p.lines[0].y + 2), expected);
        std::vector<std::string> drawn;
        for (std::size_t i = before; i < page.device.drawn().size(); ++i)
            drawn.push_back(page.device.drawn()[i].text.toStdString());
        EXPECT_EQ(drawn, (std::vector<std::string>{"text ", "ib"}));
    }
}

} // namespace
