// The drawing objects: colours, MulDiv's rounding, the pixel height and creation of
// fonts on surfaces of several resolutions, the stock objects read back, and fonts
// shared between holders.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "frond/device.h"
#include "frond/gdi.h"

namespace {

using frond::Font;

// Tests the drawing objects on small in-memory images whose resolution is set in dots per metre,
// so that font heights can be worked out by hand for a known dpi. A font reached through a device
// takes that device's resolution, and one that stands alone takes the primary screen's. The tests
// change the description, call create and compare the stored height with the pixel size of the
// QFont made. The rest covers colours, rounding, stock objects and the independence of copies.
QImage imageAt(int dotsPerMetre)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

// Marks the bytes as UTF-8, so that the face name's limit counts characters and not bytes.
qor::STRING utf8(const char* bytes)
{
    qor::STRING text(bytes);
    text.setCharSet(qor::STRING::utf8CharSet);
    return text;
}

TEST(Colours, AColourrefIsBlueGreenRedFromTheHighByteDown)
{
    // Red sits in the low byte: 0x12 + (0x34 << 8) + (0x56 << 16) gives 0x563412.
    EXPECT_EQ(frond::rgb(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(frond::toQColor(0x000000FF), QColor(255, 0, 0));
    EXPECT_EQ(frond::toQColor(0x00FF0000), QColor(0, 0, 255));
    EXPECT_EQ(frond::toQColor(frond::rgb(1, 2, 3)), QColor(1, 2, 3));
    // The byte above blue is no alpha.
    EXPECT_EQ(frond::toQColor(0xFF00FF00).alpha(), 255);
}

TEST(MulDiv, RoundsHalfAwayFromZeroWithoutOverflow)
{
    // 7 * 1 / 2 is 3.5 and gives 4, and -3.5 gives -4; 5 / 3 rounds up to 2 and 4 / 3 down to 1. A
    // divisor of 0 answers -1. 100000 * 100000 does not fit in 32 bits, so the product needs a
    // wider type before it is divided.
    const struct {
        int a, b, c, result;
    } cases[] = {
        {12, 96, 72, 16}, {12, 120, 72, 20}, {7, 1, 2, 4},         {-7, 1, 2, -4},  {7, -1, 2, -4},
        {7, 1, -2, -4},   {-7, -1, 2, 4},    {5, 1, 3, 2},         {4, 1, 3, 1},    {1, 1, 0, -1},
        {100000, 100000, 100000, 100000},   {2000000000, 2, 4, 1000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frond::mulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

TEST(Fonts, CreateGivesMinusThePixelHeightOfTheSurfaceTheFontIsSelectedInto)
{
    // 3780 dots per metre is about 96 dpi and 4724 about 120. Height is points * dpi / 72, stored
    // negative: 12 * 96 / 72 gives -16 and 12 * 120 / 72 gives -20. A point size other than 0
    // overrides the old height; with 0 the height counts, and a positive 20 becomes -20.
    const struct {
        const char* name;
        int dotsPerMetre;
        int pointSize;
        int height;
        int created;
    } cases[] = {
        {"12 points at 96 dpi", 3780, 12, 0, -16},
        {"12 points at 120 dpi", 4724, 12, 0, -20},
        {"9 points at 96 dpi: 12 px", 3780, 9, 0, -12},
        {"an old height is replaced", 3780, 12, -40, -16},
        {"point size 0: the height as it stands", 3780, 0, -20, -20},
        {"point size 0: the absolute height", 3780, 0, 20, -20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = imageAt(c.dotsPerMetre);
        frond::Device device(image);
        // A reference to the device's own font, which is what ties create to the image's dpi. A
        // copy would use the screen's.
        Font& font = device.font();
        font.pointSize = c.pointSize;
        font.logFont().height = c.height;
        EXPECT_TRUE(font.create());
        EXPECT_EQ(font.logFont().height, c.created);
        // QFont takes a positive pixel size, so the sign of the stored height is turned.
        EXPECT_EQ(font.handle().pixelSize(), -c.created);
        EXPECT_EQ(font.state(), frond::HandleState::created);
    }
}

TEST(Fonts, WithoutASurfaceThePrimaryScreensDpiCounts)
{
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    Font font;
    font.pointSize = 12;
    // The 36 is half of 72, which makes the integer division round to nearest: at 96 dpi, 1188 /
    // 72 gives 16.
    EXPECT_EQ(font.getPixelHeight(), (12 * dpi + 36) / 72);
}

TEST(Fonts, AFontGivenToADeviceWithoutHandleIsMadeAtTheDevicesDpi)
{
    QImage image = imageAt(4724);
    frond::Device device(image);
    Font font;
    font.pointSize = 12;
    device.setFont(font);
    // The device creates the handle on its own font, so the one passed in stays without.
    EXPECT_FALSE(font.hasHandle());
    // 12 points at about 120 dpi: 12 * 120 / 72 = 20.
    EXPECT_EQ(device.font().logFont().height, -20);
    EXPECT_EQ(device.font().handle().pixelSize(), 20);
    EXPECT_EQ(device.font().pointSize, 12);
}

TEST(Fonts, CreateTakesTheDescriptionAndNeverFailsForAFaceNoFontHas)
{
    Font font;
    font.logFont().height = -14;
    font.logFont().weight = frond::FW_BOLD;
    font.logFont().italic = true;
    font.logFont().underline = true;
    font.logFont().strikeOut = true;
    // create must succeed all the same, because font matching substitutes another face for an
    // unknown one.
    font.logFont().setFaceName("No Such Face Anywhere");
    ASSERT_TRUE(font.create());
    const QFont& made = font.handle();
    EXPECT_EQ(made.weight(), QFont::Bold);
    EXPECT_TRUE(made.italic());
    EXPECT_TRUE(made.underline());
    EXPECT_TRUE(made.strikeOut());
    EXPECT_EQ(made.pixelSize(), 14);
    // fontconfig's fallback answers with a font that exists.
    EXPECT_FALSE(QFontInfo(made).family().isEmpty());

    // With nothing but a height set, the empty face name becomes the generic sans-serif family and
    // the unset weight becomes normal.
    Font plain;
    plain.logFont().height = -14;
    ASSERT_TRUE(plain.create());
    EXPECT_EQ(plain.handle().family(), "sans-serif");
    EXPECT_EQ(plain.handle().weight(), QFont::Normal) << "FW_DONTCARE draws as normal";
}

TEST(Fonts, AFaceNameKeepsAtMost31WholeCharacters)
{
    const struct {
        const char* name;
        qor::STRING face;
        // The UTF-8 case has 32 characters of two bytes, and 31 of them make 62 bytes. A cut at 31
        // bytes would split the sixteenth character.
        int keptBytes;
    } cases[] = {
        {"short: as it is", "DejaVu Sans", 11},
        {"31 letters: as it is", "abcdefghijklmnopqrstuvwxyzABCDE", 31},
        {"40 letters: 31", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 31},
        {"UTF-8: characters, not bytes", utf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
         62},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frond::LogFont description;
        description.setFaceName(c.face);
        EXPECT_EQ(description.faceName().getLength(), c.keptBytes);
        EXPECT_EQ(std::string(description.faceName().getText()), std::string(c.face.getText(), c.keptBytes));
        // The character set must survive the cut, or the kept bytes would be read as other
        // characters.
        EXPECT_EQ(description.faceName().getCharSet(), c.face.getCharSet());
    }
}

TEST(Fonts, TheStockFontIsTheApplicationsGeneralFontReadBack)
{
    QImage image = imageAt(3780);
    frond::Device device(image);
    Font& font = device.font();
    // Set so that the reset to 0 below shows. Were it kept, the next create would work out the
    // height from 12 points and not from the stock font.
    font.pointSize = 12;
    ASSERT_TRUE(font.selectStockFont(frond::ANSI_VAR_FONT));
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    EXPECT_EQ(font.handle(), general);
    EXPECT_EQ(font.state(), frond::HandleState::stock);
    EXPECT_EQ(font.pointSize, 0);
    // Read back from QFontInfo, which gives pixels even where the system font is specified in
    // points.
    EXPECT_EQ(font.logFont().height, -QFontInfo(general).pixelSize());
    EXPECT_LT(font.logFont().height, 0);
    EXPECT_EQ(font.getPixelHeight(), QFontInfo(general).pixelSize());
    EXPECT_FALSE(font.logFont().faceName().isEmpty());

    // An id of another kind of object is refused, and the font selected before stays in place.
    EXPECT_FALSE(font.selectStockFont(frond::BLACK_PEN)) << "no stock font";
    EXPECT_EQ(font.handle(), general);
}

TEST(Fonts, UseParentFontDropsTheHandleAndKeepsTheDescription)
{
    Font font;
    font.logFont().height = -14;
    font.create();
    // The kept height is enough for a later create to make the same size again.
    font.useParentFont();
    EXPECT_FALSE(font.hasHandle());
    EXPECT_EQ(font.state(), frond::HandleState::none);
    EXPECT_EQ(font.logFont().height, -14);
}

TEST(Fonts, ACopySharesTheHandleAndARecreatedCopyLeavesTheOriginal)
{
    Font original;
    original.logFont().height = -14;
    original.create();
    Font copy = original;
    // isCopyOf is true only while both QFonts share the same data, which equal but separate fonts
    // would not.
    EXPECT_TRUE(copy.handle().isCopyOf(original.handle())) << "shared, not duplicated";

    copy.logFont().height = -20;
    // create gives the copy a new handle and does not alter the shared one, so the original keeps
    // its 14 pixels.
    copy.create();
    EXPECT_EQ(copy.handle().pixelSize(), 20);
    EXPECT_EQ(original.handle().pixelSize(), 14);
    EXPECT_EQ(original.logFont().height, -14);

    // The same rule for share: a later create on the sharer must not reach back into the
    // original's handle or point size.
    Font shared;
    shared.share(original);
    shared.pointSize = 30;
    shared.create();
    EXPECT_EQ(original.handle().pixelSize(), 14);
    EXPECT_EQ(original.pointSize, 0);
}

TEST(Fonts, ACopyIsSelectedIntoNoSurface)
{
    QImage image = imageAt(4724);
    frond::Device device(image);
    device.font().pointSize = 12;
    // The copy takes the point size but not the tie to the device.
    Font copy = device.font();
    EXPECT_EQ(device.font().getPixelHeight(), 20);
    // Away from the device, the screen's dpi counts, not the image's.
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    EXPECT_EQ(copy.getPixelHeight(), frond::mulDiv(12, dpi, 72));
    // Assigning to the device's font keeps it on the device.
    Font other;
    // Assignment replaces the description but not the tie to the device, so 6 points at about 120
    // dpi give 6 * 120 / 72 = 10 pixels.
    other.pointSize = 6;
    device.font() = other;
    EXPECT_EQ(device.font().getPixelHeight(), 10);
}

TEST(StockObjects, PensAndBrushesReadBackTheirDescription)
{
    const struct {
        int id;
        int style;
        frond::COLORREF colour;
        Qt::PenStyle qtStyle;
    } pens[] = {
        {frond::NULL_PEN, frond::PS_NULL, 0, Qt::NoPen},
        {frond::BLACK_PEN, frond::PS_SOLID, frond::rgb(0, 0, 0), Qt::SolidLine},
        {frond::WHITE_PEN, frond::PS_SOLID, frond::rgb(255, 255, 255), Qt::SolidLine},
    };
    for (const auto& c : pens) {
        SCOPED_TRACE(c.id);
        frond::Pen pen;
        // An ASSERT, because the checks below would otherwise read a pen that was not selected.
        ASSERT_TRUE(pen.selectStock(c.id));
        EXPECT_EQ(pen.logPen().style, c.style);
        EXPECT_EQ(pen.logPen().colour, c.colour);
        EXPECT_EQ(pen.state(), frond::HandleState::stock);
        EXPECT_EQ(pen.handle().style(), c.qtStyle);
        // A null pen draws nothing, so the colour of its handle is not compared; the null brush is
        // treated alike.
        if (c.qtStyle != Qt::NoPen) {
            EXPECT_EQ(pen.handle().color(), frond::toQColor(c.colour));
        }
    }
    const struct {
        int id;
        int style;
        frond::COLORREF colour;
        Qt::BrushStyle qtStyle;
    } brushes[] = {
        {frond::NULL_BRUSH, frond::BS_NULL, 0, Qt::NoBrush},
        {frond::WHITE_BRUSH, frond::BS_SOLID, frond::rgb(255, 255, 255), Qt::SolidPattern},
        {frond::BLACK_BRUSH, frond::BS_SOLID, frond::rgb(0, 0, 0), Qt::SolidPattern},
    };
    for (const auto& c : brushes) {
        SCOPED_TRACE(c.id);
        frond::Brush brush;
        ASSERT_TRUE(brush.selectStock(c.id));
        EXPECT_EQ(brush.logBrush().style, c.style);
        EXPECT_EQ(brush.logBrush().colour, c.colour);
        EXPECT_EQ(brush.handle().style(), c.qtStyle);
        if (c.qtStyle != Qt::NoBrush) {
            EXPECT_EQ(brush.handle().color(), frond::toQColor(c.colour));
        }
    }
    // A new pen, so that the missing handle shows that the refused id left nothing behind.
    frond::Pen pen;
    EXPECT_FALSE(pen.selectStock(frond::WHITE_BRUSH)) << "a brush is no pen";
    EXPECT_FALSE(pen.hasHandle());
}

} // namespace
