/*
 * Carries GDI's pens, brushes, fonts and bitmaps on Qt's classes. Pens and brushes are set up as a
 * GDI description from which the Qt object is derived; fonts also go the other way, from a QFont
 * back to a description. handleState records where an object came from: created, stock, read from
 * a window, or none. Font::create, selectStockFont and shareAsCreated end in applyToOwner, which
 * hands the font to the owner window and sizes that window again where its size is automatic.
 */
#include "frond/gdi.h"

#include "frond/text.h"
#include "frond/window.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace frond {

QColor toQColor(COLORREF colour)
{
    // Red is the lowest byte: 0xFF8000 gives red 0x00, green 0x80 and blue 0xFF. Bits above the
    // lowest 24 are ignored.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                  static_cast<int>(colour >> 16 & 0xFF));
}

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // Widened before multiplying, so the product of two ints cannot overflow.
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    // Half the divisor is added to round to nearest, on magnitudes so that halves go away from
    // zero: -5 * 1 / 2 gives (5 + 1) / 2 = 3, then -3.
    const long long magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

void LogFont::setFaceName(const qor::STRING& name)
{
    // Counted in characters: a UTF-8 name keeps whole sequences.
    const bool utf8 = name.getCharSet() == qor::STRING::utf8CharSet || name.getCharSet() == qor::STRING::utf8WideCharSet;
    int characters = 0;
    int end = 0;
    const int length = name.getLength();
    const char* bytes = name.getText();
    while (end < length && characters < maxFaceName) {
        ++end;
        // UTF-8 continuation bytes have the form 10xxxxxx. They are taken along with their lead
        // byte, so a two-byte letter counts as one character and is never cut in half.
        if (utf8)
            while (end < length && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
                ++end;
        ++characters;
    }
    if (end == length) {
        face = name;
        return;
    }
    face = name.leftString(end);
    // The cut name must be read in the same encoding as the whole one.
    face.setCharSet(name.getCharSet());
}

namespace {

// GDI's dash patterns of geometric pens, in pen widths.
QList<qreal> dashPattern(int style)
{
    switch (style) {
    case PS_DASH:
        return {3, 1};
    case PS_DOT:
        return {1, 1};
    case PS_DASHDOT:
        return {3, 1, 1, 1};
    case PS_DASHDOTDOT:
        return {3, 1, 1, 1, 1, 1};
    default:
        // An empty pattern means a solid line, for PS_SOLID as for any style not named above.
        return {};
    }
}

QPen qtPen(const LogPen& description)
{
    // Leaves the line style alone, without the other flags a pen style may carry.
    const int style = description.style & PS_STYLE_MASK;
    if (style == PS_NULL)
        return QPen(Qt::NoPen);
    QPen pen(toQColor(description.colour));
    // GDI's width 0 means one pixel, so widths below 1 become 1.
    pen.setWidth(description.width > 1 ? description.width : 1);
    pen.setCosmetic(false);
    // Qt's default square cap lengthens a dash by half a pen width at both ends, which would close
    // the gaps of one pen width entirely.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    const QList<qreal> dashes = dashPattern(style);
    if (!dashes.isEmpty())
        pen.setDashPattern(dashes);
    return pen;
}

QBrush qtBrush(const LogBrush& description)
{
    if (description.style == BS_NULL)
        return QBrush(Qt::NoBrush);
    // Every style but BS_NULL is painted as a solid brush.
    return QBrush(toQColor(description.colour));
}

int screenDpi()
{
    // The cast yields null when there is no application object or only a QCoreApplication; 96 dots
    // per inch is then assumed.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

} // namespace

void Pen::create(int style, int width, COLORREF colour)
{
    description = {style, width, colour};
    pen = qtPen(description);
    handleState = HandleState::created;
}

bool Pen::selectStock(int stockId)
{
    switch (stockId) {
    case NULL_PEN:
        description = {PS_NULL, 0, 0};
        break;
    case BLACK_PEN:
        description = {PS_SOLID, 0, rgb(0, 0, 0)};
        break;
    case WHITE_PEN:
        description = {PS_SOLID, 0, rgb(255, 255, 255)};
        break;
    default:
        // An unknown id leaves the pen as it was.
        return false;
    }
    pen = qtPen(description);
    handleState = HandleState::stock;
    return true;
}

void Pen::release()
{
    // Only the Qt pen and the state are reset; the description keeps its last values.
    pen = QPen();
    handleState = HandleState::none;
}

void Brush::createSolid(COLORREF colour)
{
    description = {BS_SOLID, colour, 0};
    brush = qtBrush(description);
    handleState = HandleState::created;
}

bool Brush::selectStock(int stockId)
{
    switch (stockId) {
    case NULL_BRUSH:
        description = {BS_NULL, 0, 0};
        break;
    case WHITE_BRUSH:
        description = {BS_SOLID, rgb(255, 255, 255), 0};
        break;
    case BLACK_BRUSH:
        description = {BS_SOLID, rgb(0, 0, 0), 0};
        break;
    default:
        return false;
    }
    brush = qtBrush(description);
    handleState = HandleState::stock;
    return true;
}

void Brush::release()
{
    brush = QBrush();
    handleState = HandleState::none;
}

int Font::getPixelHeight() const
{
    // A point size of 0 means that the description's height counts, whatever its sign.
    if (pointSize == 0)
        return std::abs(description.height);
    // A point is 1/72 inch: 10 points at 96 dots per inch are 960 / 72, rounded to 13 pixels.
    return mulDiv(pointSize, selection.surface ? selection.surface->logicalDpiY() : screenDpi(), 72);
}

bool Font::create()
{
    const int pixels = getPixelHeight();
    // In GDI a negative height is that of the characters without internal leading. getPixelHeight
    // drops the sign, so creating again from this description gives the same size.
    description.height = -pixels;
    QFont made(description.faceName().isEmpty() ? QStringLiteral("sans-serif") : toQString(description.faceName()));
    // Qt accepts only sizes above 0; otherwise the font keeps Qt's default size.
    if (pixels > 0)
        made.setPixelSize(pixels);
    // Weights of FW_DONTCARE and below become normal, and 1000 is the top of Qt's range.
    made.setWeight(static_cast<QFont::Weight>(
        description.weight <= FW_DONTCARE ? FW_NORMAL : std::min(description.weight, 1000)));
    made.setItalic(description.italic);
    made.setUnderline(description.underline);
    made.setStrikeOut(description.strikeOut);
    font = made;
    handleState = HandleState::created;
    // Comes after font and handleState are set, because applyToOwner passes both on.
    applyToOwner();
    return true;
}

bool Font::selectStockFont(int stockId)
{
    if (stockId != ANSI_VAR_FONT)
        return false;
    describe(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Otherwise an earlier point size would outrank the height that describe has just stored.
    pointSize = 0;
    handleState = HandleState::stock;
    applyToOwner();
    return true;
}

void Font::describe(const QFont& source)
{
    font = source;
    // A layout's device reads its window's font back at every change of font: a new
    // handle each time, but of a few descriptions, and resolving one is what costs.
    // Equal fonts resolve alike.
    auto known = std::find_if(resolved.begin(), resolved.end(),
                              [&](const Resolved& r) { return r.source.isCopyOf(source) || r.source == source; });
    if (known == resolved.end()) {
        // QFontInfo tells the font that was really matched, which may differ from the family and
        // size asked for.
        const QFontInfo info(font);
        qor::STRING face(info.family().toStdString().c_str());
        face.setCharSet(qor::STRING::utf8CharSet);
        // New entries go to the back and a hit moves nothing, so the front one is the oldest. Both
        // changes can invalidate iterators, hence known is taken afresh.
        if (resolved.size() >= maxResolvedFonts)
            resolved.erase(resolved.begin());
        resolved.push_back({source, info.pixelSize(), info.weight(), info.italic(), face});
        known = resolved.end() - 1;
    }
    description.height = -known->pixelSize;
    description.weight = known->weight;
    description.italic = known->italic;
    description.underline = font.underline();
    description.strikeOut = font.strikeOut();
    description.setFaceName(known->family);
}

bool Font::getWindowFont()
{
    // True means that nothing was read, for want of a window or of a font; only the path to the
    // end returns false.
    if (!ownerWindow || !ownerWindow->hasWindow())
        return true;
    const std::optional<QFont> windowFont = ownerWindow->getFontMessage();
    if (!windowFont)
        return true;
    describe(*windowFont);
    handleState = HandleState::fromWindow;
    return false;
}

void Font::useParentFont()
{
    // Cleared before the checks, so each early return leaves this object without a font.
    font = QFont();
    handleState = HandleState::none;
    if (!ownerWindow || !ownerWindow->hasWindow() || !ownerWindow->parent() || !ownerWindow->parent()->hasWindow())
        return;
    const std::optional<QFont> parentFont = ownerWindow->parent()->getFontMessage();
    if (!parentFont)
        return;
    ownerWindow->setFontMessage(*parentFont, true);
    // The window's own font object reads the font back, which brings its description and state in
    // line with what the window was given.
    ownerWindow->font.getWindowFont();
}

void Font::applyToOwner()
{
    BasicWindow* window = ownerWindow;
    if (!window || !window->hasWindow())
        return;
    // This object may be another font that names the window as its owner. The window's font then
    // takes its values; share leaves ownerWindow out, so it is set here.
    if (&window->font != this) {
        window->font.share(*this);
        window->font.ownerWindow = window;
    }
    window->setFontMessage(font, true);
    // Done after the font is set, since the measure may depend on it. An automatic dimension is
    // passed as 0, a fixed one with its present size.
    if (window->autoWidth || window->autoHeight) {
        window->autoSize(window->autoWidth ? 0 : window->width(), window->autoHeight ? 0 : window->height());
        window->handle()->resize(std::max(window->width(), 0), std::max(window->height(), 0));
    }
}

void Font::share(const Font& other)
{
    if (&other == this)
        return;
    // ownerWindow is not copied: each font stays with its own window, and no window is changed
    // here.
    font = other.font;
    handleState = other.handleState;
    description = other.description;
    pointSize = other.pointSize;
}

void Font::shareAsCreated(const Font& other)
{
    share(other);
    applyToOwner();
}

void Bitmap::create(const QImage& picture)
{
    image = picture;
    // A null picture leaves the bitmap in the same state as release does.
    handleState = picture.isNull() ? HandleState::none : HandleState::created;
}

void Bitmap::release()
{
    image = QImage();
    handleState = HandleState::none;
}

} // namespace frond
