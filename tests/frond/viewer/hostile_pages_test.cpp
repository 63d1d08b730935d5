// Large and hostile pages laid out with real fonts: each layout ends (a hang shows as
// the test's time-out), breaks what it must and repeats itself exactly.

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "frond/device.h"
#include "frond/viewer/style_units.h"
#include "frond/viewer/viewer_box.h"
#include "tests/frond/viewer/viewer_fixture.h"

namespace {

using frond::XML_VIEWER_BOX;
using frond_viewer_test::buildTree;
using frond_viewer_test::dumpLayout;
using frond_viewer_test::layOut;
using frond_viewer_test::readDocument;

const char* const sheet = "div { display: block; font-family: 'DejaVu Sans'; font-size: 14px }\n";

struct RealFonts {
    QImage surface{8, 8, QImage::Format_RGB32};
    frond::Device device{surface};
    RealFonts()
    {
        surface.setDotsPerMeterX(3780);
        surface.setDotsPerMeterY(3780);
    }
};

// Builds and lays the page out twice at 800 px; both layouts must be the same.
struct TwiceLaidOut {
    RealFonts fonts;
    std::unique_ptr<qor::xml::Document> document;
    frond::XML_VIEWER_BOX_PTR root;
    explicit TwiceLaidOut(const std::string& markup) : document(readDocument(markup, sheet))
    {
        root = buildTree(fonts.device, *document);
        layOut(fonts.device, *root, 800);
        const std::string first = dumpLayout(*root);
        layOut(fonts.device, *root, 800);
        EXPECT_EQ(dumpLayout(*root), first) << "a second layout differs";
    }
};

TEST(ViewerHostilePages, AWordOfAMegabyteIsBrokenInsideWithFullLines)
{
    const std::string word(1 << 20, 'x');
    TwiceLaidOut page("<div>" + word + "</div>");
    const XML_VIEWER_BOX& root = *page.root;
    ASSERT_GT(root.lines.size(), 1000u);
    frond::selectFont(page.fonts.device, root.items[0].textNode, false);
    const int oneCharacter = page.fonts.device.getTextExtent(qor::STRING("x"), 1).width();
    int64_t bytes = 0;
    for (uint32_t l = 0; l < root.lines.size(); ++l) {
        const frond::XML_LINE& line = root.lines[l];
        ASSERT_EQ(line.chunks.size(), 1u);
        EXPECT_EQ(line.chunks[0].start, bytes);
        bytes += line.chunks[0].length;
        EXPECT_LE(line.usedWidth, line.availableWidth) << "line " << l;
        if (l + 1 < root.lines.size()) {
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
