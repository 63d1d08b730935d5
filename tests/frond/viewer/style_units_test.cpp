// CSS lengths in device pixels, the font and colours that an element puts into the
// device, and line heights.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "frond/device.h"
#include "frond/viewer/style_units.h"
#include "qor/xml/node.h"
#include "tests/frond/viewer/viewer_fixture.h"
#include "tests/support/german_locale.h"

namespace {

using frond_viewer_test::readDocument;
using frond_viewer_test::TestDevice;
using qor::STRING;

// The last element of the tag in the document.
const qor::xml::Element* lastOf(const qor::xml::Element* node, const char* tag)
{
    // Children are searched after the node itself and a later find replaces an earlier one, so a
    // nested match wins over its ancestor. Without a match the result is nullptr.
    const qor::xml::Element* found = node->getTag() == tag ? node : nullptr;
    for (uint32_t i = 0; i < node->getNumObjects(); ++i)
        if (const qor::xml::Element* below = lastOf(node->getElement(i), tag))
            found = below;
    return found;
}

TEST(ViewerStyleUnits, ToPixels)
{
    auto sized = readDocument("<div style='font-size:10px'><span>x</span></div>", "");
    auto unsized = readDocument("<div><span>x</span></div>", "");
    const qor::xml::Element* underTenPixels = lastOf(sized.get(), "span");
    const qor::xml::Element* withoutSize = lastOf(unsized.get(), "span");
    // An inch is 96 px at 96 dpi, so 12pt give 12 * 96 / 72 = 16, and 20 at 120 dpi. em and ex
    // follow the element's font size, or 14 px without one or without an element: 2em is 28 and
    // 1ex half the size, 7. A bare number counts as pixels and a percentage gives its number. 1.5
    // rounds to 2, but -2.5 to -2. Text that is no number, "nan" included, gives 0, and results
    // are held within 2^20 either way, even when the number overflows to infinity.
    struct Case {
        int dpi;
        const char* value;
        const qor::xml::Element* element;
        int pixels;
    } cases[] = {
        {96, "12pt", withoutSize, 16},      {96, "1in", withoutSize, 96},     {96, "2.54cm", withoutSize, 96},
        {96, "25.4mm", withoutSize, 96},    {96, "6pc", withoutSize, 96},     {96, "2em", underTenPixels, 20},
        {96, "2em", withoutSize, 28},       {96, "1ex", withoutSize, 7},      {96, "1.5", withoutSize, 2},
        {96, "normal", withoutSize, 0},     {96, "50%", withoutSize, 50},     {96, "", withoutSize, 0},
        {96, "-3px", withoutSize, -3},      {96, "-2.5px", withoutSize, -2},  {96, "1e400px", withoutSize, 1048576},
        {96, "-1e9px", withoutSize, -1048576}, {96, "nan", withoutSize, 0},   {96, "2em", nullptr, 28},
        {120, "12pt", withoutSize, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + c.value);
        TestDevice test(c.dpi);
        EXPECT_EQ(frond::toPixels(test.device, STRING(c.value), c.element), c.pixels);
    }
}

TEST(ViewerStyleUnits, NumbersReadTheSameInALocaleWithADecimalComma)
{
    const qor_test::GermanLocale german;
    ASSERT_TRUE(german.made) << "localedef needs the locale sources (Debian package locales)";
    // Copied into a string, because a later setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, qor_test::GermanLocale::name), nullptr);
    TestDevice test;
    const int pixels = frond::toPixels(test.device, STRING("1.5in"), nullptr);
    // Shows that the comma locale is really in force; otherwise the 144 (1.5 * 96) would prove
    // nothing. Both numbers are read before the locale is put back, and checked after.
    const double comma = std::strtod("1,5", nullptr);
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(comma, 1.5) << "the locale made reads a decimal comma";
    EXPECT_EQ(pixels, 144);
}

// Holds copies of the values, since the device and the document they are read from end with
// select().
struct SelectedFont {
    int pixels;
    int weight;
    bool italic, underline, strikeOut;
    std::string face;
    int extra;
};

SelectedFont select(const std::string& outerStyle, const std::string& innerStyle)
{
    auto document = readDocument("<div style='" + outerStyle + "'><span style='" + innerStyle + "'>x</span></div>", "");
    TestDevice test;
    // The font is selected for the inner span, so the outer style acts only through inheritance.
    frond::selectFont(test.device, lastOf(document.get(), "span"), false);
    const frond::Font& font = test.device.font();
    const frond::LogFont& description = font.logFont();
    EXPECT_TRUE(font.hasHandle());
    return {font.getPixelHeight(),   description.weight,           description.italic,
            description.underline,   description.strikeOut,        description.faceName().getText(),
            test.device.getTextCharacterExtra()};
}

TEST(ViewerStyleUnits, SelectFont)
{
    // The keyword counts in capitals, while a numeric weight of 600 gives the normal 400. For
    // font-style, "Italic" with a capital letter is not recognised.
    EXPECT_EQ(select("", "font-weight:BOLD").weight, 700);
    EXPECT_EQ(select("", "font-weight:600").weight, 400);
    EXPECT_TRUE(select("", "font-style:oblique").italic);
    EXPECT_TRUE(select("", "font-style:italic").italic);
    EXPECT_FALSE(select("", "font-style:Italic").italic);
    // The span takes both decorations over from the div; its own "none" switches them off.
    const SelectedFont decorated = select("text-decoration:underline line-through", "");
    EXPECT_TRUE(decorated.underline);
    EXPECT_TRUE(decorated.strikeOut);
    EXPECT_FALSE(select("text-decoration:underline", "text-decoration:none").underline);
    // A face name holds 32 characters with its terminating zero, so 40 are cut to 31.
    const std::string family(40, 'f');
    EXPECT_EQ(select("", "font-family:" + family).face, std::string(31, 'f'));
    EXPECT_EQ(select("", "").pixels, 14);
    // In font-size, em refers to the size of the parent: 2 * 10 = 20. The pixel height stays
    // between 1 and 10000, also for an infinite or negative size.
    EXPECT_EQ(select("font-size:10px", "font-size:2em").pixels, 20);
    EXPECT_EQ(select("font-size:10px", "").pixels, 10);
    EXPECT_EQ(select("", "font-size:1e999em").pixels, 10000);
    EXPECT_EQ(select("", "font-size:-5px").pixels, 1);
    EXPECT_EQ(select("", "letter-spacing:2px").extra, 2);
}

TEST(ViewerStyleUnits, SelectFontWithColours)
{
    struct Case {
        const char* style;
        frond::COLORREF text;
        int mode;
        frond::COLORREF background;
    } cases[] = {
        {"color:nonsense", frond::rgb(0, 0, 0), frond::TRANSPARENT, 0},
        {"color:#00ff00; background-color:red", frond::rgb(0, 255, 0), frond::OPAQUE, frond::rgb(255, 0, 0)},
        {"background-color:none", frond::rgb(0, 0, 0), frond::TRANSPARENT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto document = readDocument(std::string("<div style='") + c.style + "'>x</div>", "");
        TestDevice test;
        // A colour that no case expects: black afterwards must have been set by selectFont, not
        // left over.
        test.device.setTextColor(frond::rgb(1, 2, 3));
        frond::selectFont(test.device, document->getRoot(), true);
        EXPECT_EQ(test.device.getTextColor(), c.text);
        EXPECT_EQ(test.device.getBkMode(), c.mode);
        // In transparent mode the background colour has no effect, so the 0 in those cases is not
        // compared.
        if (c.mode == frond::OPAQUE) {
            EXPECT_EQ(test.device.getBkColor(), c.background);
        }
    }
}

TEST(ViewerStyleUnits, LineHeight)
{
    // Without a line-height the results match 1.2 times the font size, rounded: 16.8 gives 17, and
    // 20 px give 24. A given line-height replaces this.
    struct Case {
        const char* style;
        int height;
    } cases[] = {{"font-size:14px", 17}, {"font-size:14px; line-height:20px", 20}, {"font-size:20px", 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto document = readDocument(std::string("<div style='") + c.style + "'>x</div>", "");
        TestDevice test;
        frond::selectFont(test.device, document->getRoot(), false);
        EXPECT_EQ(frond::getLineHeight(test.device, document->getRoot()), c.height);
    }
}

} // namespace
