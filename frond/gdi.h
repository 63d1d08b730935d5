#pragma once
// The drawing objects of the window library: colours, pens, brushes, fonts and bitmaps
// as small values over Qt's QPen, QBrush, QFont and QImage. Qt shares those implicitly,
// so copying a font into a device, a window or a viewer box costs one counter, and the
// object goes with its last holder. Each value keeps its logical description (the
// fields a caller sets before it creates the object, or reads back from a stock one)
// and where its handle came from.
//
// A value may be selected into a paint surface (a device's own pen, brush and font are):
// that link belongs to the holder, so a copy of a value is never linked and assigning
// to a linked value keeps its link.

#include "qor/string.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>

#include <cstdint>
#include <vector>

class QPaintDevice;

namespace frond {

class BasicWindow; // the windows' base; a font may belong to one

// A colour as 0x00BBGGRR.
using COLORREF = std::uint32_t;

constexpr COLORREF rgb(int red, int green, int blue)
{
    return static_cast<COLORREF>(red & 0xFF) | static_cast<COLORREF>(green & 0xFF) << 8 |
           static_cast<COLORREF>(blue & 0xFF) << 16;
}

// The one place where a COLORREF becomes a Qt colour.
QColor toQColor(COLORREF colour);

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int ANSI_VAR_FONT = 12; // the application's general font

// Pen styles; PS_GEOMETRIC and PS_ENDCAP_FLAT are what every pen made here carries.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_STYLE_MASK = 0xF;
constexpr int PS_ENDCAP_FLAT = 0x200;
constexpr int PS_GEOMETRIC = 0x10000;

// Brush styles.
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HATCHED = 2;

// Font weights as GDI counts them (Qt 6 counts the same way).
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

// Where a value's handle came from. Only created handles are the library's own; stock
// handles and a window's are borrowed (Qt's sharing makes the difference one of record).
enum class HandleState {
    none,       // no handle
    created,    // made from the logical description
    stock,      // a stock object
    fromWindow, // the font a window uses
};

struct LogPen {
    int style = 0;
    int width = 0; // 0: one pixel
    COLORREF colour = 0;
    bool operator==(const LogPen&) const = default;
};

struct LogBrush {
    int style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;
    bool operator==(const LogBrush&) const = default;
};

struct LogFont {
    static constexpr int maxFaceName = 31; // characters

    int height = 0; // < 0: the pixel height of the characters; > 0: of the cell
    int weight = FW_DONTCARE;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    const qor::STRING& faceName() const { return face; }
    // Keeps the first 31 characters (never half of one).
    void setFaceName(const qor::STRING& name);

private:
    qor::STRING face;
};

// A value's link to the surface it is selected into; not copied (see the header's top).
class Selection {
public:
    Selection() = default;
    Selection(const Selection&) {}
    Selection& operator=(const Selection&) { return *this; }

    const QPaintDevice* surface = nullptr;
};

class Pen {
public:
    const LogPen& logPen() const { return description; }
    HandleState state() const { return handleState; }
    bool hasHandle() const { return handleState != HandleState::none; }
    const QPen& handle() const { return pen; }

    // The pen of the given style (PS_SOLID ... PS_NULL), width and colour, geometric
    // with flat ends. A width of 0 or 1 is one pixel.
    void create(int style, int width, COLORREF colour);
    // NULL_PEN, BLACK_PEN or WHITE_PEN; false (nothing changed) for any other id.
    bool selectStock(int stockId);
    void release();

    Selection selection;

private:
    LogPen description;
    HandleState handleState = HandleState::none;
    QPen pen;
};

class Brush {
public:
    const LogBrush& logBrush() const { return description; }
    HandleState state() const { return handleState; }
    bool hasHandle() const { return handleState != HandleState::none; }
    const QBrush& handle() const { return brush; }

    void createSolid(COLORREF colour);
    // NULL_BRUSH, WHITE_BRUSH or BLACK_BRUSH; false (nothing changed) for any other id.
    bool selectStock(int stockId);
    void release();

    Selection selection;

private:
    LogBrush description;
    HandleState handleState = HandleState::none;
    QBrush brush;
};

class Font {
public:
    LogFont& logFont() { return description; }
    const LogFont& logFont() const { return description; }
    int pointSize = 0; // 0: the height comes from the LOGFONT
    BasicWindow* ownerWindow = nullptr;

    HandleState state() const { return handleState; }
    bool hasHandle() const { return handleState != HandleState::none; }
    const QFont& handle() const { return font; }

    // The pixel height of the characters: with point size 0 the absolute height; else
    // point size x dpi / 72, rounded half away from zero, the dpi being that of the
    // surface the font is selected into or, without one, the primary screen's.
    int getPixelHeight() const;
    // The height becomes minus the pixel height and a new handle is made from the
    // description: a face no font has gets fontconfig's nearest one, an empty face
    // "sans-serif". The font is then applied to its owner window (below). True: the
    // font has a handle.
    bool create();
    // The stock font becomes the handle and its description is read back (its height
    // minus its pixel size, point size 0), and the font is applied to its owner
    // window. False (nothing changed) for an id that is no stock font.
    bool selectStockFont(int stockId);
    // With an owner window that has a window and a font (WM_GETFONT), that font becomes
    // the handle with its description: false. True, changing nothing, otherwise.
    bool getWindowFont();
    // Drops the handle; the description stays. Then, when the owner window has a
    // parent with a window, the parent's font is set in the owner window (WM_SETFONT)
    // and the owner window's font takes it (getWindowFont).
    void useParentFont();
    // This font takes the other's handle (shared, not copied) with its description
    // and point size.
    void share(const Font& other);
    // What create() does when the other font was made from the description this one
    // would get: its handle and description are taken (shared), and the font is
    // applied to its owner window.
    void shareAsCreated(const Font& other);

    Selection selection;

private:
    // Applying the font to its owner window (which has a window): the window's font
    // shares this one unless it is this one, the window is told (WM_SETFONT), and a
    // window sized from its caption is measured again and resized.
    void applyToOwner();
    void describe(const QFont& source);

    LogFont description;
    HandleState handleState = HandleState::none;
    QFont font;
    // What the font database made of the handles described last.
    struct Resolved {
        QFont source;
        int pixelSize, weight;
        bool italic;
        qor::STRING family;
    };
    static constexpr std::size_t maxResolvedFonts = 8;
    std::vector<Resolved> resolved;
};

// A picture (a button's), shared as the image is.
class Bitmap {
public:
    HandleState state() const { return handleState; }
    bool hasHandle() const { return handleState != HandleState::none; }
    const QImage& handle() const { return image; }

    void create(const QImage& picture);
    void release();

private:
    HandleState handleState = HandleState::none;
    QImage image;
};

// What MulDiv answers: a x b / c, rounded half away from zero; -1 for c = 0.
int mulDiv(int a, int b, int c);

} // namespace frond
