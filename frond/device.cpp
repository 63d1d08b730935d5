#include "frond/device.h"

#include "frond/text.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace frond {

namespace {

// The cache is emptied beyond so many pieces.
constexpr std::size_t maxCachedPieces = 200000;
// The fonts whose metrics a device keeps at once.
constexpr std::size_t maxRecentFonts = 16;

bool isUtf8(const qor::STRING& text)
{
    return text.getCharSet() == qor::STRING::utf8CharSet || text.getCharSet() == qor::STRING::utf8WideCharSet;
}

// The largest cut at or before length that does not split a UTF-8 sequence: a cut
// inside the continuation bytes of a lead byte goes back to that lead byte; stray
// continuation bytes are characters of their own and may be cut after.
int characterBoundary(const char* bytes, int size, int length)
{
    if (length >= size)
        return size;
    auto byte = [bytes](int i) { return static_cast<unsigned char>(bytes[i]); };
    int lead = length;
    while (lead > 0 && length - lead < 3 && (byte(lead) & 0xC0) == 0x80)
        --lead;
    const unsigned char first = byte(lead);
    const int sequence = first >= 0xF0 && first < 0xF8 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return lead < length && lead + sequence > length ? lead : length;
}

// Pens of width 0 and 1 are one pixel.
int penWidth(const LogPen& pen) { return pen.width > 1 ? pen.width : 1; }

// A pen of odd width is centred on the middle of its pixels, one of even width on
// their edge, so that a pen of width w covers w pixels, the extra one of an even
// width on the left or above: at x = 11 width 2 covers 10-11, width 3 covers 10-12.
qreal acrossOffset(int width) { return width % 2 ? 0.5 : 0.0; }

// The area a pen covers along a path: flat ends, mitred corners, GDI's dashes.
QPainterPath strokeOf(const QPen& pen, const QPainterPath& path)
{
    QPainterPathStroker stroker;
    stroker.setWidth(pen.widthF());
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    if (pen.style() == Qt::CustomDashLine)
        stroker.setDashPattern(pen.dashPattern());
    return stroker.createStroke(path);
}

} // namespace

// The pieces' advances of every font used, by the font's key and extra; emptied when
// they grow large.
struct MeasureStore {
    uint64_t id = newId();
    std::unordered_map<std::string, Device::Advances> advancesByFont;
    std::size_t advanceCount = 0;

    static uint64_t newId()
    {
        static std::atomic<uint64_t> last{0};
        return ++last;
    }
};

Device::Device(QPaintDevice& surface)
    : paintSurface(&surface), measures(std::make_shared<MeasureStore>()), measureId(measures->id)
{
    currentPen.selection.surface = paintSurface;
    currentBrush.selection.surface = paintSurface;
    currentFont.selection.surface = paintSurface;
}

Device::~Device() = default;

int Device::dpi() const { return paintSurface->logicalDpiY(); }

void Device::setFont(const Font& font)
{
    if (font.hasHandle() && currentFont.hasHandle() && currentFont.handle().isCopyOf(font.handle()) &&
        currentFont.state() == font.state())
        return;
    if (!currentFont.ownerWindow)
        currentFont.ownerWindow = font.ownerWindow;
    currentFont.share(font);
    if (!currentFont.hasHandle())
        currentFont.create();
    // The fonts selected later start from this one's description.
    useMeasures(std::make_shared<MeasureStore>());
}

void Device::useMeasures(std::shared_ptr<MeasureStore> store)
{
    if (!store || store == measures)
        return;
    measures = std::move(store);
    measureId = measures->id;
    for (const std::unique_ptr<Metrics>& known : recentMetrics)
        known->advances = nullptr;
}



QPen Device::effectivePen() const
{
    if (!currentPen.hasHandle()) {
        Pen black;
        black.selectStock(BLACK_PEN);
        return black.handle();
    }
    return currentPen.handle();
}

QBrush Device::effectiveBrush() const
{
    return currentBrush.hasHandle() ? currentBrush.handle() : QBrush(Qt::white);
}

void Device::preparePainter(QPainter& painter) const
{
    painter.setCompositionMode(rasterOperation == R2_NOT ? QPainter::RasterOp_NotDestination
                                                         : QPainter::CompositionMode_SourceOver);
    if (!clip.isEmpty())
        painter.setClipRegion(clip);
}

void Device::fillRect(const QRect& area, const Brush& brush)
{
    if (!brush.hasHandle() || brush.handle().style() == Qt::NoBrush || area.isEmpty())
        return;
    QPainter painter(paintSurface);
    if (!clip.isEmpty())
        painter.setClipRegion(clip);
    painter.fillRect(area, brush.handle());
}

void Device::lineTo(int x, int y)
{
    const QPoint from = position;
    position = {x, y};
    const QPen pen = effectivePen();
    if (pen.style() == Qt::NoPen || from == position)
        return;
    const int width = penWidth(currentPen.hasHandle() ? currentPen.logPen() : LogPen{});
    // The line runs through the middles of its pixels (see acrossOffset for even
    // widths), from half a pixel before the start to half a pixel before the end
    // along its main direction, so that the end point stays out.
    const QPoint d = position - from;
    const bool xMajor = std::abs(d.x()) >= std::abs(d.y());
    const qreal across = acrossOffset(width);
    const QPointF centre = xMajor ? QPointF(0.5, across) : QPointF(across, 0.5);
    const QPointF back = QPointF(d) * (0.5 / (xMajor ? std::abs(d.x()) : std::abs(d.y())));
    const QPointF shift = centre - back;
    QPainterPath line(QPointF(from) + shift);
    line.lineTo(QPointF(position) + shift);
    QPainter painter(paintSurface);
    preparePainter(painter);
    painter.fillPath(strokeOf(pen, line), pen.color());
}

void Device::rectangle(int left, int top, int right, int bottom)
{
    if (right - left < 2 || bottom - top < 2)
        return;
    const QPen pen = effectivePen();
    const QBrush brush = effectiveBrush();
    QPainter painter(paintSurface);
    preparePainter(painter);
    if (brush.style() != Qt::NoBrush)
        painter.fillRect(QRect(left, top, right - left - 1, bottom - top - 1), brush);
    if (pen.style() == Qt::NoPen)
        return;
    const qreal o = acrossOffset(penWidth(currentPen.hasHandle() ? currentPen.logPen() : LogPen{}));
    QPainterPath outline;
    outline.addRect(QRectF(left + o, top + o, right - left - 1, bottom - top - 1));
    painter.fillPath(strokeOf(pen, outline), pen.color());
}

void Device::ellipse(int left, int top, int right, int bottom)
{
    if (right - left < 2 || bottom - top < 2)
        return;
    const QPen pen = effectivePen();
    const QBrush brush = effectiveBrush();
    QPainter painter(paintSurface);
    preparePainter(painter);
    const qreal o = acrossOffset(penWidth(currentPen.hasHandle() ? currentPen.logPen() : LogPen{}));
    if (brush.style() != Qt::NoBrush) {
        QPainterPath inside;
        if (pen.style() == Qt::NoPen)
            inside.addEllipse(QRectF(left, top, right - left - 1, bottom - top - 1));
        else
            inside.addEllipse(QRectF(left + o, top + o, right - left - 1, bottom - top - 1));
        painter.fillPath(inside, brush);
    }
    if (pen.style() == Qt::NoPen)
        return;
    QPainterPath outline;
    outline.addEllipse(QRectF(left + o, top + o, right - left - 1, bottom - top - 1));
    painter.fillPath(strokeOf(pen, outline), pen.color());
}

const Device::Metrics& Device::metrics()
{
    const QFont selected = currentFont.hasHandle() ? currentFont.handle() : QFont();
    if (cache && cache->source.isCopyOf(selected) && cache->extra == characterExtra)
        return *cache;
    // A layout switches between a few fonts at every styled word, each selection a new
    // handle of one of the same descriptions: equal fonts measure alike on one surface.
    for (const std::unique_ptr<Metrics>& known : recentMetrics)
        if (known->extra == characterExtra && known->source == selected) {
            known->source = selected;
            cache = known.get();
            return *cache;
        }
    auto made = std::make_unique<Metrics>();
    made->source = selected;
    made->extra = characterExtra;
    made->font = selected;
    if (characterExtra != 0)
        made->font.setLetterSpacing(QFont::AbsoluteSpacing, characterExtra);
    made->metrics.emplace(made->font, paintSurface);
    if (recentMetrics.size() >= maxRecentFonts)
        recentMetrics.erase(recentMetrics.begin());
    recentMetrics.push_back(std::move(made));
    cache = recentMetrics.back().get();
    return *cache;
}

const QFont& Device::drawingFont() { return metrics().font; }

QSize Device::lineExtent(const QString& line)
{
    const QFontMetricsF& m = *metrics().metrics;
    return {static_cast<int>(std::ceil(lineAdvance(line))), static_cast<int>(std::ceil(m.ascent() + m.descent()))};
}

double Device::lineAdvance(const QString& line) { return metrics().metrics->horizontalAdvance(line); }

int Device::measureRange(const qor::STRING& text, int start, int end)
{
    start = std::max(start, 0);
    end = std::min(end, text.getLength());
    if (end <= start)
        return 0;
    const int32_t tag = text.getCharSet();
    const bool unicode = tag == qor::STRING::utf8CharSet || tag == qor::STRING::utf8WideCharSet ||
                         tag == qor::STRING::asciiCharSet;
    if (!unicode || end - start > maxPieceText) {
        qor::STRING part = text.subString(start, end - start);
        part.setCharSet(tag);
        return getTextExtent(part, end - start).width();
    }
    const char* bytes = text.getText();
    double width = 0;
    for (int from = start; from < end;) {
        const char* blank = static_cast<const char*>(std::memchr(bytes + from, ' ', static_cast<std::size_t>(end - from)));
        const int to = blank ? static_cast<int>(blank - bytes) + 1 : end;
        width += pieceAdvance(std::string_view(bytes + from, static_cast<std::size_t>(to - from)));
        from = to;
    }
    return static_cast<int>(std::ceil(width));
}

double Device::pieceAdvance(std::string_view piece)
{
    const Metrics& current = metrics();
    if (!current.advances) {
        const std::string key = current.font.key().toStdString() + '|' + std::to_string(current.extra);
        cache->advances = &measures->advancesByFont[key];
    }
    Advances& advances = *cache->advances;
    auto found = advances.find(piece);
    if (found == advances.end()) {
        if (++measures->advanceCount > maxCachedPieces) {
            for (auto& [font, pieces] : measures->advancesByFont)
                pieces.clear();
            measures->advanceCount = 1;
        }
        found = advances.emplace(std::string(piece), lineAdvance(QString::fromUtf8(piece.data(), piece.size()))).first;
    }
    return found->second;
}

void Device::textDrawn(const QString&, QPoint) {}

void Device::drawText(const qor::STRING& text)
{
    if (text.isEmpty())
        return;
    const QString shown = toQString(text);
    const QSize extent = lineExtent(shown);
    const Metrics& m = metrics();
    {
        QPainter painter(paintSurface);
        preparePainter(painter);
        if (backgroundMode == OPAQUE)
            painter.fillRect(QRect(position, extent), toQColor(backgroundColour));
        painter.setFont(m.font);
        painter.setPen(toQColor(textColour));
        painter.drawText(QPointF(position.x(), position.y() + m.metrics->ascent()), shown);
    }
    textDrawn(shown, position);
    position.rx() += extent.width();
}

QSize Device::getTextExtent(const qor::STRING& text, int length)
{
    if (length <= 0)
        return lineExtent(QString());
    if (length >= text.getLength())
        return lineExtent(toQString(text));
    const int cut = isUtf8(text) ? characterBoundary(text.getText(), text.getLength(), length) : length;
    qor::STRING part = text.leftString(cut);
    part.setCharSet(text.getCharSet());
    return lineExtent(toQString(part));
}

QSize Device::getMultiLineExtent(const qor::STRING& text)
{
    const QString all = toQString(text);
    QSize total(0, 0);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = all.indexOf(QChar(u'\n'), start);
        const QSize line = lineExtent(all.mid(start, (end < 0 ? all.size() : end) - start));
        total.setWidth(std::max(total.width(), line.width()));
        total.rheight() += line.height();
        if (end < 0)
            return total;
        start = end + 1;
    }
}

} // namespace frond
