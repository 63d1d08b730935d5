// Large and hostile pages laid out with real fonts: each layout ends (a hang shows as
// the test's time-out), breaks what it must and repeats itself exactly.

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "frond/device.h"
#include "frond/viewer/style_units.h"
#include "frond/viewer/viewer_box.h"
#include "frond/viewer/viewer_view.h"
#include "tests/frond/viewer/viewer_fixture.h"

namespace {

using frond::XML_VIEWER_BOX;
using frond_viewer_test::buildTree;
using frond_viewer_test::dumpLayout;
using frond_viewer_test::layOut;
using frond_viewer_test::readDocument;

// The tags t, r and c become table parts only through these rules, so pages built from them depend
// on this sheet. The named font family applies to div and, by inheritance, to what lies inside it.
const char* const sheet = "div { display: block; font-family: 'DejaVu Sans'; font-size: 14px }\n"
                          "t { display: table } r { display: table-row } c { display: table-cell }\n";


// Members are initialised in declaration order, so surface has to stay above device, which is
// constructed from it.
struct RealFonts {
    QImage surface{8, 8, QImage::Format_RGB32};
    frond::Device device{surface};
    RealFonts()
    {
        // 3780 dots a metre times 0.0254 is about 96 dots an inch.
        surface.setDotsPerMeterX(3780);
        surface.setDotsPerMeterY(3780);
    }
};

// Builds and lays the page out twice at 800 px; both layouts must be the same.
struct TwiceLaidOut {
    // The declaration order matters at the end too: root is destroyed first, then the document and
    // the device it was built from.
    RealFonts fonts;
    std::unique_ptr<qor::xml::Document> document;
    frond::XML_VIEWER_BOX_PTR root;
    int fitted = 0; // the width the window's widening came to
    explicit TwiceLaidOut(const std::string& markup, int width = 800) : document(readDocument(markup, sheet))
    {
        root = buildTree(fonts.device, *document);
        fitted = frond::layoutToFit(fonts.device, *root, width, width, 600);
        const std::string first = dumpLayout(*root);
        // The second layout takes the width the first one ended with. For the huge-border page
        // that is more than 2,097,152 px, and the 800 asked for could not hold it.
        layOut(fonts.device, *root, fitted);
        // Only the EXPECT form works here, because a fatal GoogleTest assertion returns from its
        // function and cannot be used in a constructor.
        EXPECT_EQ(dumpLayout(*root), first) << "a second layout differs";
    }
    // Paints every page of the document (at most the first 50); the number painted.
    int paint()
    {
        QImage picture(800, 600, QImage::Format_RGB32);
        frond::Device painter(picture);
        frond::FixedViewerView view;
        int pages = 0;
        // The first pass runs even when root->bottom is 0, so at least one page is painted. The
        // step of 600 is the picture's height, so pages neither overlap nor leave gaps.
        for (; (pages == 0 || view.y < root->bottom) && pages < 50; view.y += 600, ++pages) {
            picture.fill(Qt::white);
            root->drawBox(painter, view);
        }
        return pages;
    }
};

TEST(ViewerHostilePages, AWordOfAMegabyteIsBrokenInsideWithFullLines)
{
    const std::string word(1 << 20, 'x');
    TwiceLaidOut page("<div>" + word + "</div>");
    const XML_VIEWER_BOX& root = *page.root;
    ASSERT_GT(root.lines.size(), 1000u);
    // The font of the text node has to be selected before measuring, or the width of x would come
    // from whatever font the device held.
    frond::selectFont(page.fonts.device, root.items[0].textNode, false);
    const int oneCharacter = page.fonts.device.getTextExtent(qor::STRING("x"), 1).width();
    int64_t bytes = 0;
    for (uint32_t l = 0; l < root.lines.size(); ++l) {
        const frond::XML_LINE& line = root.lines[l];
        ASSERT_EQ(line.chunks.size(), 1u);
        // Each chunk must start at the byte where the one before ended. Together with the total
        // after the loop this shows that no byte is lost or laid out twice.
        EXPECT_EQ(line.chunks[0].start, bytes);
        bytes += line.chunks[0].length;
        EXPECT_LE(line.usedWidth, line.availableWidth) << "line " << l;
        if (l + 1 < root.lines.size()) {
            // A line counts as full when one more x would overflow it. The last line holds the
            // remainder and is exempt.
            EXPECT_GT(line.usedWidth + oneCharacter, line.availableWidth) << "line " << l << " is not full";
        }
    }
    EXPECT_EQ(bytes, static_cast<int64_t>(word.size()));
}

TEST(ViewerHostilePages, AParagraphOfAHundredThousandWords)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "word" + std::to_string(i % 10) + " ";
    TwiceLaidOut page("<div>" + text + "</div>");
    const XML_VIEWER_BOX& root = *page.root;
    ASSERT_GT(root.lines.size(), 1000u);
    for (uint32_t l = 0; l < root.lines.size(); ++l)
        ASSERT_LE(root.lines[l].usedWidth, 800) << "line " << l;
}

TEST(ViewerHostilePages, TenThousandNestedInlineSpans)
{
    std::string markup = "<div>";
    // No span is closed until all 10,000 are open, so the depth grows with each one. The blank
    // after each number gives the text places to wrap.
    for (int i = 0; i < 10000; ++i)
        markup += "<span>s" + std::to_string(i) + " ";
    for (int i = 0; i < 10000; ++i)
        markup += "</span>";
    TwiceLaidOut page(markup + "</div>");
    EXPECT_GT(page.root->lines.size(), 10u);
}

TEST(ViewerHostilePages, TwoThousandFloatsInOneContainer)
{
    std::string markup = "<div>";
    // Every third float goes right, which makes 667 right and 1,333 left. Widths run from 20 to 26
    // px and heights from 10 to 14, so the floats do not stack into even rows.
    for (int i = 0; i < 2000; ++i)
        markup += "<i style='float:" + std::string(i % 3 ? "left" : "right") + "; width:" + std::to_string(20 + i % 7) +
                  "px; height:" + std::to_string(10 + i % 5) + "px'>f</i>";
    TwiceLaidOut page(markup + "text after the floats</div>");
    const XML_VIEWER_BOX& root = *page.root;
    EXPECT_EQ(root.leftFloats.size() + root.rightFloats.size(), 2000u);
    for (const auto* floats : {&root.leftFloats, &root.rightFloats})
        for (uint32_t f = 0; f < floats->size(); ++f) {
            EXPECT_GE((*floats)[f].left, 0);
            EXPECT_LE((*floats)[f].right, 800);
        }
}

} // namespace

namespace {

std::string cells(int count, const std::string& content)
{
    std::string row;
    for (int i = 0; i < count; ++i)
        row += "<c>" + content + std::to_string(i) + "</c>";
    return row;
}

TEST(ViewerHostilePages, LargeTables)
{
    std::string rows;
    for (int i = 0; i < 10000; ++i)
        rows += "<r>" + cells(5, "cell ") + "</r>";
    TwiceLaidOut manyRows("<div><t>" + rows + "</t></div>");
    // At a minimum of 17 px a row the table is 170,000 px tall, which is over 280 pages; paint()
    // stops at 50 of them.
    EXPECT_GE(manyRows.root->bottom, 10000 * 17);
    EXPECT_GT(manyRows.paint(), 1);

    std::string wide;
    for (int i = 0; i < 1000; ++i)
        wide += "<c style='width:1px'></c>";
    TwiceLaidOut wideRow("<div><t><r>" + wide + "</r></t></div>", 1000); // the fixed columns take 1,000 px
    EXPECT_EQ(wideRow.root->items[0].box->right, 1000);
    EXPECT_GT(wideRow.paint(), 0);

    std::string nested = "innermost";
    // Each turn wraps the string so far in another table, so the text ends up 100 tables deep.
    for (int i = 0; i < 100; ++i)
        nested = "<t><r><c>" + nested + "</c></r></t>";
    TwiceLaidOut nestedTables("<div>" + nested + "</div>");
    EXPECT_GT(nestedTables.paint(), 0);
}

TEST(ViewerHostilePages, AHugeBorderWidthIsClampedAndPaints)
{
    TwiceLaidOut page("<div><div style='border:1e9px solid red'>x</div></div>");
    const XML_VIEWER_BOX& box = *page.root->items[0].box;
    // 1e9 px is cut to 1,048,576, which is 2 to the power of 20. Two such borders still fit easily
    // in an int, but not in 800 px, so the layout has to widen.
    EXPECT_EQ(box.borderLeftWidth, 1048576);
    EXPECT_EQ(box.borderTopWidth, 1048576);
    EXPECT_EQ(box.right - box.left, page.fitted) << "widened to hold both borders";
    EXPECT_GT(page.fitted, 2 * 1048576);
    EXPECT_GT(page.paint(), 0);
}

} // namespace
