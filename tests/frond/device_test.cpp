// The drawing device: measuring on the fake-metrics device and with real fonts, bad
// texts on both, drawing text at the current position, sharing a font between
// devices, and GDI's pixel conventions for rectangles, lines, pens, R2_NOT and the
// opaque text background. The pixel-convention image and a text sample are written as
// PNG files into frond_output/ of the test's working folder, for a person to look at.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <memory>

#include "frond/device.h"
#include "frond/text.h"
#include "tests/frond/support/fake_metrics_device.h"
#include "tests/support/qt_warnings.h"

namespace {

using frond::Device;
using frond::Font;
using frond_test::FakeMetricsDevice;
using qor::STRING;

// 96 dots per inch divided by 0.0254 metres per inch is 3779.5, rounded to 3780, in the dots per
// metre QImage takes.
constexpr int dotsAt96Dpi = 3780;

QImage whiteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(dotsAt96Dpi);
    image.setDotsPerMeterY(dotsAt96Dpi);
    // A new QImage has undefined pixels; the tests compare against white, so the fill has to come
    // first.
    image.fill(Qt::white);
    return image;
}

STRING tagged(const char* bytes, int32_t tag)
{
    STRING text(bytes);
    // The tag decides how the same bytes are read: the byte 82 tagged as OEM is é, as rows further
    // down show.
    text.setCharSet(tag);
    return text;
}

STRING utf8(const char* bytes) { return tagged(bytes, STRING::utf8CharSet); }

Font dejaVuSans(int pixels)
{
    Font font;
    // A negative height sets the character size in pixels. The fields come before create(), which
    // makes the handle from them; a later change to them needs another create().
    font.logFont().height = -pixels;
    font.logFont().setFaceName("DejaVu Sans");
    font.create();
    return font;
}

// Qt's own measure of a ready QString, as the device's width rounds it.
int qtWidth(const Font& font, const QImage& image, const QString& text, int extra = 0)
{
    // Works on a copy, so the spacing added for the measure does not reach the caller's font.
    QFont spaced = font.handle();
    if (extra)
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, extra);
    // Rounds up, not to the nearest: an advance of 33.2 counts as 34.
    return static_cast<int>(std::ceil(QFontMetricsF(spaced, &image).horizontalAdvance(text)));
}

QString outputFolder()
{
    const QString folder = QDir::current().absoluteFilePath("frond_output");
    QDir().mkpath(folder);
    return folder;
}

// The pixels of the image that differ from white, and where they lie.
QRect inkedArea(const QImage& image, const QColor& background = Qt::white)
{
    // Starts as a null rectangle, which takes on the first pixel joined to it. An image without
    // ink therefore returns an invalid rectangle, which callers test with isValid(); ink at (3, 4)
    // and (7, 5) gives QRect(3, 4, 5, 2).
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                area |= QRect(x, y, 1, 1);
    return area;
}

// Every pixel of the image is colour inside the area and white outside it; the first
// pixel that is not is reported.
::testing::AssertionResult paintedExactly(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor wanted = area.contains(x, y) ? colour : QColor(Qt::white);
            if (image.pixelColor(x, y) != wanted)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << image.pixelColor(x, y).name().toStdString() << ", not "
                                                     << wanted.name().toStdString();
        }
    return ::testing::AssertionSuccess();
}

// The fake device gives each character half the font's pixel height plus the extra, and each line
// the full height. At 14 pixels, the first row has bb as its widest line, 2 x 7 = 14, and three
// lines, 3 x 14 = 42. With extra 3, the line ab is 2 x (7 + 3) = 20 wide. A character that needs
// two UTF-16 units still counts once.
TEST(FakeMetrics, LinesAreMeasuredAtHalfThePixelHeightPerCharacter)
{
    const struct {
        const char* name;
        STRING text;
        int extra;
        QSize extent;
    } cases[] = {
        {"two lines ending in a line feed: three lines", "a\nbb\n", 0, {14, 42}},
        {"one line", "abc", 0, {21, 14}},
        {"a carriage return is a character", "a\r\nb", 0, {14, 28}},
        {"an empty text is one empty line", "", 0, {0, 14}},
        {"a lone line feed: two empty lines", "\n", 0, {0, 28}},
        {"character extra 3", "abc", 3, {30, 14}},
        {"character extra on every line", "ab\nc", 3, {20, 28}},
        {"é in Windows-1252", tagged("\xE9", STRING::ansiCharSet), 0, {7, 14}},
        {"é in OEM 850", tagged("\x82", STRING::oemCharSet), 0, {7, 14}},
        {"é in UTF-8", utf8("\xC3\xA9"), 0, {7, 14}},
        {"a character beyond the 16-bit range is one", utf8("\xF0\x9F\x98\x80"), 0, {7, 14}},
    };
    QImage image = whiteImage(50, 50);
    FakeMetricsDevice device(image);
    device.setFont(dejaVuSans(14));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one device, and the extra stays set until changed, so each row sets its
        // own, 0 included.
        device.setTextCharacterExtra(c.extra);
        EXPECT_EQ(device.getMultiLineExtent(c.text), c.extent);
    }
}

// A text that is not what its tag says, and lengths that do not fit it, on both
// devices: each row names the text that is to be measured; the device's measure must
// be that of the row's text as a ready QString.
TEST(Measuring, BadTextsAndLengthsMeasureWhatTheyStandFor)
{
    STRING million;
    // 2^20 = 1,048,576 letters at 7 pixels each make the fake width of 7,340,032, far past 16
    // bits.
    million.assignChars('x', 1 << 20);
    const struct {
        const char* name;
        // Some literals are written in two parts because a hex escape takes in every hex digit
        // after it, and the letter b is one.
        STRING text;
        // Counted in bytes, not characters. Of the bytes a, C3, A9, b, length 3 covers a and é,
        // two characters of 7 pixels; length 2 ends inside é, which is then left out.
        int length;
        QString measured;
        int fakeWidth;
    } cases[] = {
        {"a stray byte in UTF-8 is one replacement character", utf8("a\xFF" "b"), 3, QStringLiteral("a\uFFFDb"), 21},
        {"a cut inside a sequence keeps the character before it", utf8("a\xC3\xA9" "b"), 2, "a", 7},
        {"a cut after a sequence keeps it", utf8("a\xC3\xA9" "b"), 3, QStringLiteral("a\u00E9"), 14},
        {"a cut inside a four-byte sequence", utf8("a\xF0\x9F\x98\x80"), 4, "a", 7},
        {"a cut after a stray continuation byte keeps it", utf8("a\x80" "b"), 2, QStringLiteral("a\uFFFD"), 14},
        {"a cut inside Windows-1252 is by bytes", tagged("\xE9\xE8\xE0", STRING::ansiCharSet), 2,
         QStringLiteral("\u00E9\u00E8"), 14},
        {"a length past the end: up to the end", "abc", 10, "abc", 21},
        {"length 0: nothing", "abc", 0, "", 0},
        {"a negative length: nothing", "abc", -5, "", 0},
        {"a text of 1,048,576 letters", million, million.getLength(), QString(1 << 20, u'x'), 7340032},
    };
    QImage image = whiteImage(50, 50);
    FakeMetricsDevice fake(image);
    Device real(image);
    const Font font = dejaVuSans(14);
    fake.setFont(font);
    real.setFont(font);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The height is a full line of 14 even when nothing is measured, as for length 0.
        EXPECT_EQ(fake.getTextExtent(c.text, c.length), QSize(c.fakeWidth, 14));
        EXPECT_EQ(real.getTextExtent(c.text, c.length).width(), qtWidth(font, image, c.measured));
    }
}

TEST(Measuring, AStrayByteDrawsAsTheReplacementCharacter)
{
    const Font font = dejaVuSans(14);
    QImage drawn = whiteImage(60, 30);
    {
        Device device(drawn);
        device.setFont(font);
        device.setBkMode(frond::TRANSPARENT);
        device.moveTo(5, 5);
        device.drawText(utf8("a\xFF" "b"));
    }
    QImage expected = whiteImage(60, 30);
    {
        QPainter painter(&expected);
        painter.setFont(font.handle());
        painter.setPen(Qt::black);
        // QPainter places text by its baseline and the device by its top, so the ascent is added
        // to row 5.
        painter.drawText(QPointF(5, 5 + QFontMetricsF(font.handle(), &expected).ascent()), QStringLiteral("a\uFFFDb"));
    }
    EXPECT_EQ(drawn, expected);
    // Two blank images would be equal as well; this makes sure something was drawn.
    EXPECT_TRUE(inkedArea(drawn).isValid());

    QImage image = whiteImage(60, 30);
    FakeMetricsDevice fake(image);
    fake.setFont(font);
    fake.drawText(utf8("a\xFF" "b"));
    ASSERT_EQ(fake.drawn().size(), 1u);
    EXPECT_EQ(fake.drawn()[0].text, QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(fake.currentPosition(), QPoint(21, 0));
}

TEST(DrawText, TextIsDrawnAtTheCurrentPositionAndAdvancesIt)
{
    QImage image = whiteImage(100, 40);
    FakeMetricsDevice device(image);
    device.setFont(dejaVuSans(14));
    // From x = 4, abc ends at 4 + 21 = 25, where de starts, and de ends at 25 + 14 = 39. The row
    // stays 6: drawing moves the position sideways only.
    device.moveTo(4, 6);
    device.drawText("abc");
    device.drawText("de");
    device.drawText(STRING()); // draws nothing
    ASSERT_EQ(device.drawn().size(), 2u);
    EXPECT_EQ(device.drawn()[0].text, "abc");
    EXPECT_EQ(device.drawn()[0].topLeft, QPoint(4, 6));
    EXPECT_EQ(device.drawn()[1].text, "de");
    EXPECT_EQ(device.drawn()[1].topLeft, QPoint(25, 6));
    EXPECT_EQ(device.drawn()[1].font.handle().pixelSize(), 14);
    EXPECT_EQ(device.currentPosition(), QPoint(39, 6));
    // It draws into its image still.
    EXPECT_TRUE(inkedArea(image).intersects(QRect(4, 6, 35, 14)));
}

TEST(RealFonts, TheExtentIsQtsAdvanceRoundedUpAndTextSitsInsideIt)
{
    const Font font = dejaVuSans(14);
    ASSERT_EQ(QFontInfo(font.handle()).family(), "DejaVu Sans") << "fonts-dejavu-core is needed";
    QImage image = whiteImage(120, 50);
    Device device(image);
    device.setFont(font);
    const QFontMetricsF metrics(font.handle(), &image);
    const QSize extent = device.getTextExtent("Hello", 5);
    EXPECT_EQ(extent.width(), qtWidth(font, image, "Hello"));
    // Ascent and descent are added before rounding, and the gap between lines is left out.
    // Rounding each on its own could give one pixel more.
    EXPECT_EQ(extent.height(), static_cast<int>(std::ceil(metrics.ascent() + metrics.descent())));
    EXPECT_EQ(device.getMultiLineExtent("Hello\nHello"), QSize(extent.width(), 2 * extent.height()));
    device.setTextCharacterExtra(3);
    EXPECT_EQ(device.getTextExtent("Hello", 5).width(), qtWidth(font, image, "Hello", 3));
    // Twelve is the extra of the four gaps between five letters, which must count whatever happens
    // after the last one.
    EXPECT_GE(device.getTextExtent("Hello", 5).width(), extent.width() + 12) << "the extra counts in measuring";
    device.setTextCharacterExtra(0);

    device.moveTo(10, 10);
    device.setBkMode(frond::TRANSPARENT);
    device.drawText("Hello");
    EXPECT_EQ(device.currentPosition(), QPoint(10 + extent.width(), 10));
    const QRect ink = inkedArea(image);
    ASSERT_TRUE(ink.isValid());
    EXPECT_GE(ink.top(), 10) << "placed by its top";
    EXPECT_TRUE(QRect(QPoint(10, 10), extent).contains(ink)) << "ink at " << ink.x() << ", " << ink.y() << " size "
                                                             << ink.width() << " x " << ink.height();
    // Placed at its top, not its baseline: the capitals reach up near row 10.
    EXPECT_LT(ink.top(), 10 + metrics.ascent() / 2);
}

TEST(RealFonts, LetterSpacingCountsInDrawingAsInMeasuring)
{
    const Font font = dejaVuSans(14);
    QImage image = whiteImage(200, 40);
    Device device(image);
    device.setFont(font);
    device.setBkMode(frond::TRANSPARENT);
    device.setTextCharacterExtra(6);
    const QSize extent = device.getTextExtent("llll", 4);
    // Drawn from a new device's start at (0, 0), so columns of ink compare directly with measured
    // widths.
    device.drawText("llll");
    const QRect ink = inkedArea(image);
    // The last 'l' sits where the spaced advance puts it: past three spaced letters.
    EXPECT_GT(ink.right(), qtWidth(font, image, "lll") + 3 * 6 - 1);
    EXPECT_LE(ink.right(), extent.width());
}

TEST(RealFonts, AFaceNoFontHasDrawsWithTheFallback)
{
    Font font;
    font.logFont().height = -14;
    font.logFont().setFaceName("Ledra No Such Face");
    // create() succeeds for an unknown face, because Qt picks a substitute. Which one depends on
    // the machine, so the checks ask only for some width and some ink.
    ASSERT_TRUE(font.create());
    QImage image = whiteImage(100, 40);
    Device device(image);
    device.setFont(font);
    EXPECT_GT(device.getTextExtent("Hello", 5).width(), 0);
    device.drawText("Hello");
    EXPECT_TRUE(inkedArea(image).isValid());
}

TEST(SharedFonts, ASecondDeviceKeepsMeasuringAndDrawingWithAFontTheFirstTookToo)
{
    QImage first = whiteImage(100, 40);
    QImage second = whiteImage(100, 40);
    auto one = std::make_unique<Device>(first);
    Device two(second);
    int expected = 0;
    {
        // The local font ends with this block; from then on the devices have to manage with the
        // fonts they took.
        const Font font = dejaVuSans(14);
        one->setFont(font);
        two.setFont(font);
        EXPECT_TRUE(one->font().handle().isCopyOf(two.font().handle())) << "one font, not two";
        expected = qtWidth(font, second, "Hello");
    }
    EXPECT_EQ(one->getTextExtent("Hello", 5).width(), expected);
    one.reset();
    EXPECT_EQ(two.getTextExtent("Hello", 5).width(), expected);
    EXPECT_EQ(two.font().handle().pixelSize(), 14);
    two.drawText("Hello");
    EXPECT_TRUE(inkedArea(second).isValid());
}

// A layout that runs again inside a paint opens a second device on the same surface.
TEST(TwoDevices, OneSurfaceTakesBothInTurnAndEachKeepsItsOwnSettings)
{
    // Collects Qt's warnings during the test. Qt complains when two painters are active on one
    // surface, so the two devices must take turns at it.
    const qor_test::QtWarnings warnings;
    QImage image = whiteImage(30, 40);
    Device outer(image);
    outer.selectStockPen(frond::NULL_PEN);
    outer.createSolidBrush(frond::rgb(255, 0, 0));
    // With the null pen one more row and column are left out at the far edges: 0 to 11 fills
    // pixels 0 to 9.
    outer.rectangle(0, 0, 11, 11);
    {
        Device inner(image);
        inner.selectStockPen(frond::NULL_PEN);
        inner.createSolidBrush(frond::rgb(0, 0, 255));
        inner.rectangle(10, 0, 21, 11);
        // The outer device draws again while the inner one is open, and must still use its own red
        // brush and null pen.
        outer.rectangle(20, 0, 31, 11);
        inner.setBkMode(frond::TRANSPARENT);
        inner.moveTo(0, 14);
        inner.drawText("x");
    }
    EXPECT_TRUE(paintedExactly(image.copy(0, 0, 10, 10), QRect(0, 0, 10, 10), Qt::red));
    EXPECT_TRUE(paintedExactly(image.copy(20, 0, 10, 10), QRect(0, 0, 10, 10), Qt::red));
    EXPECT_TRUE(paintedExactly(image.copy(10, 0, 10, 10), QRect(0, 0, 10, 10), Qt::blue));
    EXPECT_EQ(image.pixelColor(15, 11), QColor(Qt::white));
    EXPECT_EQ(outer.getBkMode(), frond::OPAQUE);
    EXPECT_EQ(outer.currentPosition(), QPoint(0, 0));
    EXPECT_TRUE(inkedArea(image.copy(0, 14, 30, 26)).isValid()) << "the inner device's text";
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

TEST(SharedFonts, MeasuringFollowsAFontMadeAgainOnTheDevice)
{
    QImage image = whiteImage(100, 40);
    FakeMetricsDevice device(image);
    device.setFont(dejaVuSans(14));
    EXPECT_EQ(device.getTextExtent("abc", 3), QSize(21, 14));
    // font() gives access to the device's own font, not a copy. Metrics kept from 14 pixels would
    // still answer 21; made again at 20 pixels, three characters are 3 x 10 = 30.
    device.font().logFont().height = -20;
    device.font().create();
    EXPECT_EQ(device.getTextExtent("abc", 3), QSize(30, 20));
    device.setFont(dejaVuSans(10));
    EXPECT_EQ(device.getTextExtent("abc", 3), QSize(15, 10));
}

// From 2 to 10, the outline runs in columns 2 to 9, 8 pixels wide. Without a pen the fill takes
// over the outline's left column but not its right one, so it covers 2 to 8, 7 pixels. The same
// holds for the rows.
TEST(Shapes, RectanglesLeaveOutTheirRightAndBottomEdges)
{
    const struct {
        const char* name;
        int pen;
        frond::COLORREF brush;
        QRect outline; // the black frame, or none
        QRect filled;  // the brush's colour
    } cases[] = {
        {"black pen, white brush: the outline in columns and rows 2 and 9", frond::BLACK_PEN,
         frond::rgb(255, 255, 255), QRect(2, 2, 8, 8), QRect()},
        {"null pen, red brush: red in columns and rows 2-8 only", frond::NULL_PEN, frond::rgb(255, 0, 0), QRect(),
         QRect(2, 2, 7, 7)},
        {"black pen, red brush: red inside the outline", frond::BLACK_PEN, frond::rgb(255, 0, 0),
         QRect(2, 2, 8, 8), QRect(3, 3, 6, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = whiteImage(14, 14);
        Device device(image);
        device.selectStockPen(c.pen);
        device.createSolidBrush(c.brush);
        device.rectangle(2, 2, 10, 10);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x) {
                // The frame is the outline's rectangle less the same one shrunk by a pixel on each
                // side. A case with no outline has a null rectangle, which contains no point.
                const bool onOutline = c.outline.contains(x, y) && !c.outline.adjusted(1, 1, -1, -1).contains(x, y);
                const QColor wanted = onOutline               ? QColor(Qt::black)
                                      : c.filled.contains(x, y) ? frond::toQColor(c.brush)
                                                                : QColor(Qt::white);
                ASSERT_EQ(image.pixelColor(x, y), wanted) << "pixel (" << x << ", " << y << ")";
            }
    }
}

// The start point is drawn and the end point is not, so direction matters: down from row 0 to 10
// covers 0 to 9, up from 10 to 0 covers 10 to 1. Width 3 spreads evenly about the line, while
// width 2 puts its second pixel on the left: columns 10 and 11 for x = 11.
TEST(Shapes, LinesLeaveOutTheirEndPointAndWidePensSpreadAsGdisDo)
{
    const struct {
        const char* name;
        int style;
        int width;
        QPoint from, to;
        QRect covered;
    } cases[] = {
        {"1 pixel down: rows 0-9, not 10", frond::PS_SOLID, 1, {5, 0}, {5, 10}, QRect(5, 0, 1, 10)},
        {"1 pixel up: rows 10-1", frond::PS_SOLID, 1, {5, 10}, {5, 0}, QRect(5, 1, 1, 10)},
        {"1 pixel right", frond::PS_SOLID, 1, {2, 4}, {9, 4}, QRect(2, 4, 7, 1)},
        {"1 pixel left", frond::PS_SOLID, 1, {9, 4}, {2, 4}, QRect(3, 4, 7, 1)},
        {"width 0 is one pixel", frond::PS_SOLID, 0, {5, 0}, {5, 10}, QRect(5, 0, 1, 10)},
        {"width 2 at x = 11: columns 10-11", frond::PS_SOLID, 2, {11, 0}, {11, 10}, QRect(10, 0, 2, 10)},
        {"width 3 at x = 11: columns 10-12", frond::PS_SOLID, 3, {11, 0}, {11, 10}, QRect(10, 0, 3, 10)},
        {"width 3 across at y = 6: rows 5-7", frond::PS_SOLID, 3, {0, 6}, {8, 6}, QRect(0, 5, 8, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = whiteImage(16, 14);
        Device device(image);
        device.createPen(c.style, c.width, frond::rgb(0, 0, 0));
        device.moveTo(c.from.x(), c.from.y());
        device.lineTo(c.to.x(), c.to.y());
        // The position moves to the end point itself, though its pixel is left out, so a following
        // lineTo would start by drawing it.
        EXPECT_EQ(device.currentPosition(), c.to);
        EXPECT_TRUE(paintedExactly(image, c.covered, Qt::black));
    }
    // A diagonal of one pixel: one pixel in each row, the end point left out.
    for (const QPoint& end : {QPoint(10, 10), QPoint(0, 0)}) {
        const QPoint start = end == QPoint(0, 0) ? QPoint(10, 10) : QPoint(0, 0);
        SCOPED_TRACE(end.x());
        QImage image = whiteImage(12, 12);
        Device device(image);
        device.moveTo(start.x(), start.y());
        device.lineTo(end.x(), end.y());
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                // Leaves out (10, 10) or (0, 0), whichever is the end. The limit of 10 keeps row
                // 11 blank, past the line in the 12-pixel image.
                const bool onLine = x == y && QPoint(x, y) != end && x <= 10;
                ASSERT_EQ(image.pixelColor(x, y), onLine ? QColor(Qt::black) : QColor(Qt::white))
                    << "pixel (" << x << ", " << y << ")";
            }
    }
}

TEST(Shapes, StyledPensLeaveGapsAndTheNullPenDrawsNothing)
{
    for (int style : {frond::PS_DASH, frond::PS_DOT, frond::PS_DASHDOT, frond::PS_DASHDOTDOT}) {
        SCOPED_TRACE(style);
        QImage image = whiteImage(40, 5);
        Device device(image);
        device.createPen(style, 1, frond::rgb(0, 0, 0));
        device.moveTo(0, 2);
        device.lineTo(40, 2);
        int black = 0;
        for (int x = 0; x < 40; ++x)
            black += image.pixelColor(x, 2) == Qt::black;
        // Loose bounds: they ask for dashes and gaps without fixing the lengths, which differ by
        // style.
        EXPECT_GT(black, 8);
        EXPECT_LT(black, 35) << "gaps";
        // Holds only when all ink lies in row 2: cutting the area down to that row must change
        // nothing.
        EXPECT_EQ(inkedArea(image), QRect(0, 2, 40, 1).intersected(inkedArea(image)));
        EXPECT_EQ(image.pixelColor(0, 2), QColor(Qt::black)) << "a pattern starts with a dash";
    }
    QImage image = whiteImage(20, 5);
    Device device(image);
    device.createPen(frond::PS_NULL, 3, frond::rgb(0, 0, 0));
    device.moveTo(0, 2);
    device.lineTo(20, 2);
    EXPECT_FALSE(inkedArea(image).isValid());
    // The null pen draws nothing even at width 3, but the line still moves the position.
    EXPECT_EQ(device.currentPosition(), QPoint(20, 2));
}

TEST(Shapes, AnEllipseStaysInsideItsRectangleLessTheRightAndBottomEdges)
{
    for (int pen : {frond::BLACK_PEN, frond::NULL_PEN}) {
        SCOPED_TRACE(pen);
        QImage image = whiteImage(24, 24);
        Device device(image);
        device.selectStockPen(pen);
        device.createSolidBrush(frond::rgb(255, 0, 0));
        device.ellipse(2, 2, 20, 14);
        const QRect ink = inkedArea(image);
        // With the pen the shape spans columns 2 to 19 and rows 2 to 13, 18 x 12; without it one
        // column and one row fewer, 17 x 11, like the rectangles.
        EXPECT_EQ(ink, pen == frond::NULL_PEN ? QRect(2, 2, 17, 11) : QRect(2, 2, 18, 12));
        EXPECT_EQ(image.pixelColor(11, 8), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white)) << "round, not a box";
    }
}

TEST(RasterOperations, RNotInvertsAndTwiceLeavesTheImageAsItWas)
{
    QImage image = whiteImage(20, 20);
    FakeMetricsDevice device(image);
    device.setFont(dejaVuSans(14));
    device.moveTo(3, 3);
    device.drawText("ab"); // something that is not white under the line
    // Taken after the text and before the first line, so it is the state two inversions must
    // restore, glyph edges included.
    const QImage before = image;
    device.setROP2(frond::R2_NOT);
    device.createPen(frond::PS_SOLID, 3, frond::rgb(255, 0, 0));
    auto drawLine = [&device] {
        // Needed in each call: lineTo leaves the position at (10, 20), and the second line has to
        // cover the same pixels to cancel the first.
        device.moveTo(10, 0);
        device.lineTo(10, 20);
    };
    drawLine();
    EXPECT_EQ(image.pixelColor(10, 0), QColor(Qt::black)) << "white turns black, whatever the pen's colour";
    EXPECT_EQ(image.pixelColor(14, 0), QColor(Qt::white));
    drawLine();
    EXPECT_EQ(image, before);
}

TEST(TextBackground, TheOpaqueModeFillsTheTextCellAndTheTransparentModeLeavesIt)
{
    const QColor yellow = frond::toQColor(frond::rgb(255, 255, 0));
    for (int mode : {frond::OPAQUE, frond::TRANSPARENT}) {
        SCOPED_TRACE(mode);
        QImage image = whiteImage(80, 30);
        Device device(image);
        device.setFont(dejaVuSans(14));
        device.setBkColor(frond::rgb(255, 255, 0));
        device.setBkMode(mode);
        device.moveTo(5, 5);
        const QSize extent = device.getTextExtent("Hello", 5);
        device.drawText("Hello");
        const QRect cell(QPoint(5, 5), extent);
        int white = 0, yellowPixels = 0, ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                if (!cell.contains(x, y)) {
                    ASSERT_EQ(colour, QColor(Qt::white)) << "outside the cell: (" << x << ", " << y << ")";
                    continue;
                }
                // Each pixel in the cell falls in one of three groups; the blended edges of the
                // glyphs match neither pure colour and count as ink.
                white += colour == Qt::white;
                yellowPixels += colour == yellow;
                ink += colour != Qt::white && colour != yellow;
            }
        EXPECT_GT(ink, 20) << "the glyphs";
        if (mode == frond::OPAQUE) {
            // A white pixel would be a hole in the background, as glyph edges blend with yellow in
            // this mode.
            EXPECT_EQ(white, 0);
            EXPECT_GT(yellowPixels, cell.width() * cell.height() / 2);
        } else {
            EXPECT_EQ(yellowPixels, 0);
            EXPECT_GT(white, cell.width() * cell.height() / 2);
        }
        if (mode == frond::OPAQUE) {
            const QString file = outputFolder() + "/text_sample.png";
            EXPECT_TRUE(image.scaled(image.size() * 4).save(file)) << file.toStdString();
        }
    }
}

// The conventions together in one picture, for a person to look at.
TEST(Shapes, ThePixelConventionPictureIsWritten)
{
    QImage image = whiteImage(40, 24);
    Device device(image);
    device.selectStockPen(frond::BLACK_PEN);
    device.createSolidBrush(frond::rgb(255, 255, 255));
    device.rectangle(2, 2, 10, 10);
    device.selectStockPen(frond::NULL_PEN);
    device.createSolidBrush(frond::rgb(255, 0, 0));
    device.rectangle(12, 2, 20, 10);
    // createPen takes the place of the null pen. A pen or brush stays until the next choice, so
    // the ellipse at the end is still filled with red.
    device.createPen(frond::PS_SOLID, 1, frond::rgb(0, 0, 0));
    device.moveTo(23, 0);
    device.lineTo(23, 10);
    device.createPen(frond::PS_SOLID, 3, frond::rgb(0, 0, 255));
    device.moveTo(27, 0);
    device.lineTo(27, 10);
    device.createPen(frond::PS_DOT, 1, frond::rgb(0, 0, 0));
    device.moveTo(2, 14);
    device.lineTo(38, 14);
    device.createPen(frond::PS_DASH, 2, frond::rgb(0, 128, 0));
    device.moveTo(2, 18);
    device.lineTo(38, 18);
    device.selectStockPen(frond::BLACK_PEN);
    device.ellipse(30, 2, 38, 10);
    EXPECT_EQ(image.pixelColor(2, 5), QColor(Qt::black));
    // The red rectangle from 12 to 20 has no pen and so ends at column 18, which leaves 19 white.
    EXPECT_EQ(image.pixelColor(19, 5), QColor(Qt::white));
    const QString file = outputFolder() + "/pixel_conventions.png";
    // Twelve times larger, 480 x 288, so that single pixels can be told apart by eye.
    EXPECT_TRUE(image.scaled(image.size() * 12).save(file)) << file.toStdString();
}

TEST(Texts, ToQStringReadsEachTagAsTheDatabaseLayerDoes)
{
    const struct {
        const char* name;
        // é is two bytes in UTF-8, E9 in Windows-1252 and 82 in OEM 850, and must come out the
        // same from each.
        STRING text;
        QString shown;
    } cases[] = {
        {"UTF-8", utf8("\xC3\xA9t\xC3\xA9"), QStringLiteral("\u00E9t\u00E9")},
        {"Windows-1252", tagged("\xE9t\x80", STRING::ansiCharSet), QStringLiteral("\u00E9t\u20AC")},
        {"OEM 850", tagged("\x82t\x9C", STRING::oemCharSet), QStringLiteral("\u00E9t\u00A3")},
        {"no tag: Windows-1252", tagged("\xE9", 0), QStringLiteral("\u00E9")},
        {"empty", STRING(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frond::toQString(c.text), c.shown) << c.name;
}

} // namespace

// measureRange sums the advances of the pieces between blanks, which it keeps per
// font: the sum stays within a pixel of measuring the range whole, with and without a
// character extra, and follows a change of font.
TEST(RealFonts, MeasuringARangeFromItsPiecesAgreesWithMeasuringItWhole)
{
    const Font font = dejaVuSans(14);
    ASSERT_EQ(QFontInfo(font.handle()).family(), "DejaVu Sans") << "fonts-dejavu-core is needed";
    QImage image = whiteImage(8, 8);
    Device device(image);
    device.setFont(font);
    const STRING text = utf8("The quick brown fox jumps over the lazy dog: h\xC3\xA9llo w\xC3\xB6rld, "
                             "AVATAR Type Wave, to ofttimes ffi fl 1234.56 (parenthesised) \xE2\x82\xAC 99");
    for (int extra : {0, 2}) {
        device.setTextCharacterExtra(extra);
        // Offsets are bytes, with the end left out. The steps of 7 and 5 also cut words and
        // characters: the range 21 to 47 ends between the two bytes of the first é, and both ways
        // of measuring must agree there as well.
        for (int start = 0; start < text.getLength(); start += 7)
            for (int end = start + 1; end <= text.getLength(); end += 5) {
                STRING part = text.subString(start, end - start);
                part.setCharSet(STRING::utf8CharSet);
                const int whole = device.getTextExtent(part, part.getLength()).width();
                EXPECT_NEAR(device.measureRange(text, start, end), whole, 1) << start << ".." << end << " extra " << extra;
            }
    }
    device.setTextCharacterExtra(0);
    const int at14 = device.measureRange(text, 0, 19);
    device.setFont(dejaVuSans(28));
    // Twice the pixel size should give about twice the width. The bound of one and a half leaves
    // room for rounding, yet fails if the 14-pixel widths were used again.
    EXPECT_GT(device.measureRange(text, 0, 19), at14 + at14 / 2) << "the pieces are kept per font";
}

// A device switching between fonts at every run, as a layout does, keeps the metrics of
// the ones it selected last: each measure equals a fresh device's with that font alone,
// also for a new handle equal to a known one, for fonts that differ only in weight,
// slant or character extra, and after more fonts than it keeps.
TEST(RealFonts, SwitchingFontsMeasuresAsAFreshDeviceDoes)
{
    ASSERT_EQ(QFontInfo(dejaVuSans(14).handle()).family(), "DejaVu Sans") << "fonts-dejavu-core is needed";
    struct Face {
        int pixels, weight;
        bool italic;
        int extra;
    };
    std::vector<Face> faces;
    // Sizes 10 to 28 fill places 0 to 9, so place 2 is plain 14 pixels. The four variants that
    // follow take places 10 to 13.
    for (int pixels = 10; pixels < 30; pixels += 2)
        faces.push_back({pixels, frond::FW_NORMAL, false, 0});
    faces.push_back({14, frond::FW_BOLD, false, 0});
    faces.push_back({14, frond::FW_NORMAL, true, 0});
    faces.push_back({14, frond::FW_NORMAL, false, 3});
    faces.push_back({14, frond::FW_BOLD, true, 1});
    auto fontOf = [](const Face& face) {
        Font font;
        font.logFont().height = -face.pixels;
        font.logFont().weight = face.weight;
        font.logFont().italic = face.italic;
        font.logFont().setFaceName("DejaVu Sans");
        font.create(); // a new handle at every selection
        return font;
    };
    const STRING text = utf8("Wave AVATAR ofttimes h\xC3\xA9llo, the lazy dog");
    QImage image = whiteImage(8, 8);
    auto measures = [&](Device& device) {
        // The range 5 to 17 starts at AVATAR and stops inside ofttimes, so a piece cut short is
        // measured too.
        return std::vector<int>{device.measureRange(text, 0, text.getLength()), device.measureRange(text, 5, 17),
                                device.getTextExtent(text, text.getLength()).width(),
                                device.getTextExtent(text, text.getLength()).height()};
    };
    std::vector<std::vector<int>> alone;
    for (const Face& face : faces) {
        // A new device for each face has no metrics of another font to mix up, which makes its
        // answers the yardstick.
        Device fresh(image);
        fresh.setFont(fontOf(face));
        fresh.setTextCharacterExtra(face.extra);
        alone.push_back(measures(fresh));
    }
    // Were these faces to measure alike, a mix-up below could go unseen. Among 14 faces, size() -
    // 4 is place 10, bold, and size() - 2 is place 12, extra 3, so a face added at the end shifts
    // both.
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_NE(alone[2], alone[faces.size() - 4]) << "bold measures otherwise";
    EXPECT_NE(alone[2], alone[faces.size() - 2]) << "the extra counts";

    Device device(image);
    for (int round = 0; round < 3; ++round)
        for (std::size_t f = 0; f < faces.size(); ++f) {
            // Back and forth, as a run of bold text inside a plain paragraph.
            for (std::size_t g : {f, std::size_t{2}, f}) {
                // For f = 5 the order is 5, 2, 5; for f = 2 the same font is set three times, each
                // time through a new handle.
                device.setFont(fontOf(faces[g]));
                // The extra belongs to the device, not the font, so it has to be set even when it
                // is 0, or an earlier face's 3 would still count.
                device.setTextCharacterExtra(faces[g].extra);
                EXPECT_EQ(measures(device), alone[g]) << "round " << round << " font " << g;
            }
        }
}
