#pragma once
// A drawing device: what the window library draws and measures through, over any Qt
// paint surface (an image here, a window's surface for the windows). It carries the
// selected pen, brush and font, the current position and the text settings, and draws
// by GDI's pixel rules: a rectangle or an ellipse leaves out its right and bottom
// edges (with the null pen one pixel more), a line leaves out its end point, and text
// is placed by its top at the current position, which it advances.
//
// Each call paints with a painter of its own, so that two devices may be open on one
// surface at once (a layout that lays out again inside a paint) and neither sees the
// other's settings.
//
// Measuring is one virtual step (the extent of one line): the device measures with the
// font's metrics on its surface; the tests' fake-metrics device answers fixed widths.

#include "frond/gdi.h"

#include "qor/string.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPaintDevice;
class QPainter;

namespace frond {

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Raster operations.
constexpr int R2_NOT = 6;      // inverts the destination
constexpr int R2_COPYPEN = 13; // draws with the pen's colour

// The advances a device measured (device.cpp).
struct MeasureStore;

class Device {
public:
    // The surface must outlive the device. Pen, brush and font start empty: drawing
    // then uses a black pen of one pixel, a white brush and the application's font.
    explicit Device(QPaintDevice& surface);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    QPaintDevice& surface() const { return *paintSurface; }
    // The surface's vertical dots per inch (an image: its dots per metre).
    int dpi() const;

    Pen& pen() { return currentPen; }
    Brush& brush() { return currentBrush; }
    Font& font() { return currentFont; }
    const Font& font() const { return currentFont; }

    // The device's font shares the font's handle (made first when it has none) and
    // takes its description and point size, and its owner when it has none.
    void setFont(const Font& font);
    bool selectStockPen(int stockId) { return currentPen.selectStock(stockId); }
    bool selectStockBrush(int stockId) { return currentBrush.selectStock(stockId); }
    void createSolidBrush(COLORREF colour) { currentBrush.createSolid(colour); }
    void createPen(int style, int width, COLORREF colour) { currentPen.create(style, width, colour); }

    // Settings (GDI's defaults: black text on an opaque white background, no extra,
    // copying the pen).
    void setTextColor(COLORREF colour) { textColour = colour; }
    COLORREF getTextColor() const { return textColour; }
    void setBkColor(COLORREF colour) { backgroundColour = colour; }
    COLORREF getBkColor() const { return backgroundColour; }
    void setBkMode(int mode) { backgroundMode = mode; }
    int getBkMode() const { return backgroundMode; }
    // Pixels added after every character, in drawing as in measuring.
    void setTextCharacterExtra(int extra) { characterExtra = extra; }
    int getTextCharacterExtra() const { return characterExtra; }
    // R2_COPYPEN or R2_NOT; any other value draws as R2_COPYPEN.
    void setROP2(int operation) { rasterOperation = operation; }
    int getROP2() const { return rasterOperation; }

    void moveTo(int x, int y) { position = {x, y}; }
    QPoint currentPosition() const { return position; }
    // From the current position to (x, y), without the end point, which becomes the
    // current position.
    void lineTo(int x, int y);
    void rectangle(int left, int top, int right, int bottom);
    void ellipse(int left, int top, int right, int bottom);
    // The whole rectangle with the brush (no pen, nothing left out); nothing for a
    // brush without a handle.
    void fillRect(const QRect& area, const Brush& brush);

    // The whole text at the current position, placed by its top; the position moves
    // right by the text's width. An empty text draws nothing.
    void drawText(const qor::STRING& text);
    // The extent of the first length bytes, cut back to the start of a character;
    // past the end: the whole text; 0 or less: no character (the width 0).
    QSize getTextExtent(const qor::STRING& text, int length);
    // The width of the bytes start..end of a UTF-8 or ASCII text on one line, from the
    // advances of its pieces (each up to and including a blank), which the device keeps
    // per font: a layout measures the same words again at every width. Rounded up once,
    // as getTextExtent rounds; a text of another code page is measured as a whole.
    int measureRange(const qor::STRING& text, int start, int end);
    // measureRange measures longer ranges whole.
    static constexpr int maxPieceText = 4096;
    // The advance of one such piece (UTF-8 bytes, at most one blank, at its end), as
    // measureRange adds it up: callers that keep the advances of a text's pieces
    // measure the text as it would, without looking them up again.
    double pieceAdvance(std::string_view piece);

    // The pieces' advances are kept in a store that devices measuring alike (on one
    // surface, from one font) may share, so that one device finds what another
    // measured. Each store has an id of its own, never used again: what was kept
    // from the measures of one store is valid while the device's id is the same.
    uint64_t measuresId() const { return measureId; }
    const std::shared_ptr<MeasureStore>& measureStore() const { return measures; }
    // This device measures into the store from now on (null changes nothing).
    void useMeasures(std::shared_ptr<MeasureStore> store);
    // The widest line and the sum of the lines' heights, the lines split at line feeds
    // (a text ending in one has an empty last line); carriage returns are characters.
    QSize getMultiLineExtent(const qor::STRING& text);

protected:
    // Every drawing stays inside the region from now on; an empty one clips nothing.
    void setClipRegion(const QRegion& region) { clip = region; }

    // The font as it draws: the selected one with the character extra as letter spacing.
    const QFont& drawingFont();
    // Whole pixels: the advance rounded up, ascent plus descent rounded up.
    virtual QSize lineExtent(const QString& line);
    // The advance of a line, not rounded.
    virtual double lineAdvance(const QString& line);
    // Called for every text drawn, with its top left and the font.
    virtual void textDrawn(const QString& text, QPoint topLeft);

private:
    friend struct MeasureStore;
    // Advances of pieces of text, by their UTF-8 bytes.
    struct PieceHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view piece) const { return std::hash<std::string_view>()(piece); }
    };
    using Advances = std::unordered_map<std::string, double, PieceHash, std::equal_to<>>;

    struct Metrics {
        QFont source;    // the selected font's handle the metrics were made from
        int extra = 0;
        QFont font;      // with the extra
        std::optional<QFontMetricsF> metrics;
        Advances* advances = nullptr; // of this font and extra
    };

    const Metrics& metrics();
    void preparePainter(QPainter& painter) const;
    QPen effectivePen() const;
    QBrush effectiveBrush() const;

    QPaintDevice* paintSurface;
    Pen currentPen;
    Brush currentBrush;
    Font currentFont;
    QPoint position;
    COLORREF textColour = rgb(0, 0, 0);
    COLORREF backgroundColour = rgb(255, 255, 255);
    int backgroundMode = OPAQUE;
    int characterExtra = 0;
    int rasterOperation = R2_COPYPEN;
    QRegion clip;
    // The metrics of the fonts selected last; cache is the current font's.
    std::vector<std::unique_ptr<Metrics>> recentMetrics;
    Metrics* cache = nullptr;
    // The pieces' advances of every font used; a new store when another font is set.
    std::shared_ptr<MeasureStore> measures;
    uint64_t measureId = 0; // the store's
};

} // namespace frond
