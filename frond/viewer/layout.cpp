// The base layout of the markup viewer's boxes: edges from the position and the CSS
// extents, lines of text chunks and inline boxes, blocks and floats, alignment, and the
// child boxes laid out apart; with the float queries, moving laid-out content, text
// fitting and the caret's hit test in a line.

#include "frond/device.h"
#include "frond/viewer/keywords.h"
#include "frond/viewer/style_units.h"
#include "frond/viewer/text_runs.h"
#include "frond/viewer/viewer_box.h"
#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/xml/css_styles.h"
#include "qor/xml/node.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace frond {

namespace {

// Positions and sums stay within ±2^30: lengths are clamped to ±2^20, and a few
// thousand of them would still overflow 32 bits.
constexpr int64_t maxPosition = int64_t{1} << 30;

int32_t saturate(int64_t value) { return static_cast<int32_t>(std::clamp(value, -maxPosition, maxPosition)); }

const qor::css::Styles& noStyles()
{
    static const qor::css::Styles none;
    return none;
}

const qor::css::Styles& stylesOf(const XML_VIEWER_BOX& box)
{
    const qor::css::Styles* styles = box.getBoxStyles();
    return styles ? *styles : noStyles();
}

const XML_VIEWER_BOX::LayoutKeywords& keywordsOf(XML_VIEWER_BOX& box)
{
    if (!box.layoutKeywords) {
        const qor::css::Styles& styles = stylesOf(box);
        box.layoutKeywords = XML_VIEWER_BOX::LayoutKeywords{keywordIndex(styles.display.text, displayKeywords),
                                                            keywordIndex(styles.textAlign.text, textAlignKeywords),
                                                            keywordIndex(styles.cssFloat.text, floatKeywords),
                                                            !styles.left.text.isEmpty() || !styles.top.text.isEmpty() ||
                                                                !styles.right.text.isEmpty() ||
                                                                !styles.bottom.text.isEmpty()};
    }
    return *box.layoutKeywords;
}

// The width of the bytes start..end of a run's text (whole characters).
int32_t textWidth(Device& device, const qor::STRING& text, int32_t start, int32_t end)
{
    return device.measureRange(text, start, end);
}

// Measures prefixes of one text from one start. A long text is first measured in
// prefixes of doubling length until one is wider than the limit: every longer prefix is
// then known to be wider without measuring it, so that fitting a line into a word of a
// megabyte costs a few short measurements.
class PrefixWidths {
public:
    PrefixWidths(Device& device, const qor::STRING& text, int32_t start, int32_t limit)
        : device(device), text(text), start(start), wider(text.getLength() + 1)
    {
        for (int64_t probe = start + 64; probe < text.getLength(); probe = start + 2 * (probe - start)) {
            const int32_t end = characterStart(text, static_cast<int32_t>(probe));
            const int32_t w = textWidth(device, text, start, end);
            if (w > limit) {
                wider = end;
                widerWidth = w;
                break;
            }
        }
    }

    // The width of start..end, or for an end at or past the known wider prefix a width
    // above the limit (exact only when exact is asked).
    int32_t width(int32_t end, bool exact = false)
    {
        if (end >= wider && !exact)
            return widerWidth;
        return textWidth(device, text, start, end);
    }
    bool known(int32_t end) const { return end >= wider; }

private:
    Device& device;
    const qor::STRING& text;
    int32_t start;
    int32_t wider;
    int32_t widerWidth = 0;
};

// The bisection's middle between two character boundaries, on a boundary.
int32_t middle(const qor::STRING& text, int32_t lo, int32_t hi)
{
    return std::max(lo, characterStart(text, static_cast<int32_t>((int64_t{lo} + hi) / 2)));
}

int32_t nextCharacter(const qor::STRING& text, int32_t index)
{
    return index + std::max(1, characterLength(text, index));
}

// A piece of a run's text as the device measures it: up to and including a blank.
struct TextPiece {
    int32_t end;        // the byte after the piece
    bool blank;         // the piece ends in a blank
    double advance;     // of the whole piece
    double beforeBlank; // without its closing blank (the whole piece without one)
};

} // namespace

// One block: the measures, then their pieces, so that a layout reading a run's
// measures finds its pieces in the same cache lines rather than in a block of their own.
struct alignas(TextPiece) RunMeasures {
    uint64_t measuredBy = 0; // the device measures' id
    int32_t textLength = 0;
    // Whether the layout fits the run's lines from the pieces; else it measures on the
    // device, as for a text the pieces would not measure alike.
    bool byPieces = false;
    int extra = 0;
    int32_t lineHeight = 0;
    int32_t indent = 0;
    uint32_t pieceCount = 0;
    // As selectFont left it; shared by the runs of one box that have the same.
    std::shared_ptr<const Font> font;

    const TextPiece* pieces() const { return reinterpret_cast<const TextPiece*>(this + 1); }
    const TextPiece* piecesEnd() const { return pieces() + pieceCount; }

    // The measures with a copy of the pieces after them.
    static std::shared_ptr<const RunMeasures> make(RunMeasures measures, const std::vector<TextPiece>& pieces)
    {
        measures.pieceCount = static_cast<uint32_t>(pieces.size());
        void* block = ::operator new(sizeof(RunMeasures) + pieces.size() * sizeof(TextPiece));
        auto* made = new (block) RunMeasures(std::move(measures));
        if (!pieces.empty())
            std::memcpy(static_cast<void*>(made + 1), pieces.data(), pieces.size() * sizeof(TextPiece));
        return std::shared_ptr<const RunMeasures>(made, [](const RunMeasures* gone) {
            gone->~RunMeasures();
            ::operator delete(const_cast<RunMeasures*>(gone));
        });
    }

    // The index of the piece that starts at the byte; -1 when none does.
    int pieceAt(int32_t start) const
    {
        if (start == 0)
            return pieceCount > 0 ? 0 : -1;
        const TextPiece* after = std::upper_bound(pieces(), piecesEnd(), start,
                                                  [](int32_t at, const TextPiece& piece) { return at < piece.end; });
        if (after == piecesEnd())
            return -1;
        const int index = static_cast<int>(after - pieces());
        return (index == 0 ? 0 : pieces()[index - 1].end) == start ? index : -1;
    }
};
static_assert(std::is_trivially_copyable_v<TextPiece> && sizeof(RunMeasures) % alignof(TextPiece) == 0);

namespace {

// Whether the run's lines may be fitted from its pieces' advances with the same
// result as measuring: the device sums the pieces of such a text as they are (one
// code, at most its piece text long), each character widens it (printable ASCII, so
// that a blank is the only white space, and no negative letter spacing), line feeds
// do not end lines, and the font does not depend on the one selected before.
bool measuredByPieces(const Device& device, const XML_VIEWER_ITEM& item)
{
    const qor::STRING& text = item.text;
    const int32_t tag = text.getCharSet();
    if (item.preserveNewlines || text.getLength() > Device::maxPieceText || device.getTextCharacterExtra() < 0 ||
        item.textNode->getStyles()->fontFamily.text.isEmpty() ||
        !(tag == qor::STRING::utf8CharSet || tag == qor::STRING::utf8WideCharSet || tag == qor::STRING::asciiCharSet))
        return false;
    const char* bytes = text.getText();
    return std::all_of(bytes, bytes + text.getLength(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The fonts a box's runs were measured in, so that runs of one font share it: a run
// then finds the device with its font already when the run before had the same.
using RunFonts = std::vector<std::shared_ptr<const Font>>;

// Selects the run's font and gives its measures for the device: those of the last
// layout while the device measures alike, else new ones. Null when the run is
// measured on the device, as one that does not fit from pieces.
const RunMeasures* selectRun(Device& device, XML_VIEWER_ITEM& item, RunFonts& fonts)
{
    Font& font = device.font();
    const RunMeasures* kept = item.measures.get();
    if (!kept || kept->measuredBy != device.measuresId() || kept->textLength != item.text.getLength()) {
        selectFont(device, item.textNode, false);
        RunMeasures made;
        made.measuredBy = device.measuresId();
        made.textLength = item.text.getLength();
        made.byPieces = measuredByPieces(device, item);
        for (const std::shared_ptr<const Font>& known : fonts)
            if (known->pointSize == font.pointSize && sameFont(known->logFont(), font.logFont())) {
                made.font = known;
                break;
            }
        if (!made.font) {
            made.font = std::make_shared<const Font>(font);
            fonts.push_back(made.font);
        }
        made.extra = device.getTextCharacterExtra();
        made.lineHeight = getLineHeight(device, item.textNode);
        made.indent = toPixels(device, item.textNode->getStyles()->textIndent.text, item.textNode);
        std::vector<TextPiece> pieces;
        const char* bytes = item.text.getText();
        for (int32_t from = 0; made.byPieces && from < made.textLength;) {
            const char* blank =
                static_cast<const char*>(std::memchr(bytes + from, ' ', static_cast<std::size_t>(made.textLength - from)));
            const int32_t to = blank ? static_cast<int32_t>(blank - bytes) + 1 : made.textLength;
            const double advance = device.pieceAdvance(std::string_view(bytes + from, static_cast<std::size_t>(to - from)));
            const double beforeBlank =
                !blank ? advance
                       : to - 1 > from ? device.pieceAdvance(std::string_view(bytes + from, static_cast<std::size_t>(to - 1 - from)))
                                       : 0.0;
            // Sums that grow with every character.
            if (beforeBlank < 0 || advance < beforeBlank || (blank && advance == beforeBlank))
                made.byPieces = false;
            pieces.push_back({to, blank != nullptr, advance, beforeBlank});
            from = to;
        }
        if (!made.byPieces)
            pieces.clear();
        item.measures = RunMeasures::make(std::move(made), pieces);
        kept = item.measures.get();
        return kept->byPieces ? kept : nullptr;
    }
    // What selectFont would do: keep a font of the same description, else make the
    // run's again, which a font with an owner window gives to the window. A font that
    // shares the run's handle has its description.
    const Font& runFont = *kept->font;
    if (!(font.hasHandle() && font.handle().isCopyOf(runFont.handle()) && font.pointSize == runFont.pointSize) &&
        (!font.hasHandle() || font.pointSize != 0 || !sameFont(font.logFont(), runFont.logFont())))
        font.shareAsCreated(runFont);
    device.setTextCharacterExtra(kept->extra);
    return kept->byPieces ? kept : nullptr;
}

// The run's text from a piece on, fitted into the room as measureRange and fitWords
// would: the width of the whole rest, and the last blank before which the text fits
// with the width up to it (-1 without one). whole is exact only when it fits or when
// exact is asked; otherwise it is known to be wider than the room.
struct PieceFit {
    int32_t whole = 0;
    int32_t blank = -1;
    int32_t blankWidth = 0;
};

PieceFit fitPieces(const RunMeasures& run, int firstPiece, int32_t room, bool exact)
{
    PieceFit fit;
    double sum = 0;
    bool blanksDone = false;
    for (const TextPiece* piece = run.pieces() + firstPiece; piece != run.piecesEnd(); ++piece) {
        if (!blanksDone && piece->blank) {
            const auto width = static_cast<int32_t>(std::ceil(sum + piece->beforeBlank));
            if (width <= room) {
                fit.blank = piece->end - 1;
                fit.blankWidth = width;
            } else {
                // Every later blank lies further right, and so does the end.
                blanksDone = true;
                if (!exact) {
                    fit.whole = width;
                    return fit;
                }
            }
        }
        sum += piece->advance;
    }
    fit.whole = static_cast<int32_t>(std::ceil(sum));
    return fit;
}

// Empties the chunks and keeps their block for the next ones.
void emptyKeepingBlock(qor::Array<XML_LINE_CHUNK>& chunks)
{
    for (uint32_t c = chunks.size(); c > 0; --c)
        chunks.removeElementAt(c - 1);
}

// A line of the last layout made new, its chunks' block kept.
void emptyLine(XML_LINE& line)
{
    emptyKeepingBlock(line.chunks);
    line.x = line.y = line.usedWidth = line.height = line.availableWidth = 0;
}

bool covers(const RectBorder& r, int32_t y) { return r.top <= y && y < r.bottom; }

// The index of the float covering y that reaches furthest into the box among those
// eligible; -1 when there is none.
template <class Eligible, class Further>
int furthestFloatAt(const qor::Array<RectBorder>& floats, int32_t y, Eligible eligible, Further further)
{
    int found = -1;
    for (uint32_t f = 0; f < floats.size(); ++f) {
        const RectBorder& r = floats[f];
        if (covers(r, y) && eligible(r) && (found < 0 || further(r, floats[found])))
            found = static_cast<int>(f);
    }
    return found;
}

// The edge x moved past every float that covers y.
template <class Past>
int32_t edgeAt(const qor::Array<RectBorder>& floats, int32_t y, int32_t x, Past past)
{
    for (uint32_t f = 0; f < floats.size(); ++f)
        if (covers(floats[f], y))
            x = past(x, floats[f]);
    return x;
}

bool isBlockLevel(int display)
{
    return display == displayBlock || display == displayListItem || display == displayTable;
}

struct Offsets {
    bool leftSet, topSet, rightSet, bottomSet;
    int32_t left, top, right, bottom;
};

Offsets offsetsOf(Device& device, const qor::css::Styles& styles, const qor::xml::Element* element)
{
    auto length = [&](const qor::css::Value& value) { return toPixels(device, value.text, element); };
    return {!styles.left.text.isEmpty(),  !styles.top.text.isEmpty(),  !styles.right.text.isEmpty(),
            !styles.bottom.text.isEmpty(), length(styles.left),        length(styles.top),
            length(styles.right),          length(styles.bottom)};
}

} // namespace

int32_t XML_VIEWER_BOX::layout(Device& device, int32_t x, int32_t y, int32_t availableWidth, int32_t viewportWidth,
                               int32_t viewportHeight, RectBorder& out)
{
    usedMarginTop = collapsedMarginTop.value_or(marginTop);
    collapsedMarginTop.reset();
    // Most boxes set no offset: their styles are then not read again.
    const Offsets css = keywordsOf(*this).offsets ? offsetsOf(device, stylesOf(*this), element) : Offsets{};

    // Edges.
    int32_t R = saturate(int64_t{x} + availableWidth);
    int32_t B = parent ? parent->bottom : viewportHeight;
    if (position == positionRelative || position == positionAbsolute || position == positionFixed) {
        if (position == positionRelative) {
            if (css.leftSet)
                x = saturate(int64_t{x} + css.left);
            if (css.topSet)
                y = saturate(int64_t{y} + css.top);
        } else {
            if (css.leftSet)
                x = css.left;
            if (css.topSet)
                y = css.top;
        }
        if (css.rightSet)
            R = saturate(parent ? int64_t{parent->right} - css.right : int64_t{availableWidth} + x - css.right);
        if (css.bottomSet)
            B = saturate(parent ? int64_t{parent->bottom} - css.bottom : int64_t{viewportHeight} + y - css.bottom);
    }
    const int32_t topBorder = borderTopStyle > 0 ? borderTopWidth : 0;
    const int32_t bottomBorder = borderBottomStyle > 0 ? borderBottomWidth : 0;
    if (!(css.leftSet && css.rightSet)) {
        int64_t W;
        if (width > 0)
            W = int64_t{width} + paddingLeft + marginLeft + paddingRight + marginRight;
        else if (widthPercent > 0)
            W = int64_t{parent ? parent->contentWidth : availableWidth} * widthPercent / 100;
        else
            W = availableWidth;
        if (!css.leftSet && css.rightSet)
            x = saturate(R - W);
        else
            R = saturate(x + W);
    }
    if (!(css.topSet && css.bottomSet)) {
        if (height > 0)
            boxHeight = saturate(int64_t{height} + paddingTop + marginTop + paddingBottom + marginBottom + topBorder +
                                 bottomBorder);
        else if (heightPercent > 0)
            boxHeight = saturate(int64_t{parent ? parent->boxHeight : viewportHeight} * heightPercent / 100 +
                                 topBorder + bottomBorder);
        else
            boxHeight = viewportHeight;
        if (!css.topSet && css.bottomSet)
            y = saturate(int64_t{B} - boxHeight);
        else
            B = saturate(int64_t{y} + boxHeight);
    }
    left = x;
    top = y;
    right = R;
    bottom = B;

    // The content area.
    const int32_t contentLeft =
        saturate(int64_t{x} + paddingLeft + marginLeft + (borderLeftStyle > 0 ? borderLeftWidth : 0));
    const int32_t contentRight =
        saturate(int64_t{R} - paddingRight - marginRight - (borderRightStyle > 0 ? borderRightWidth : 0));
    const int32_t contentTop = saturate(int64_t{y} + paddingTop + usedMarginTop + topBorder);
    contentWidth = saturate(int64_t{contentRight} - contentLeft);
    if (contentWidth < 0)
        throw ResizeException{-contentWidth};

    leftFloats.clear();
    rightFloats.clear();
    // The lines of the last layout are emptied, not freed: a resize lays out as many
    // again into their blocks. Each is emptied when the layout reaches it, while the
    // boxes its chunks carry were just laid out; those not reached go at the end.
    uint32_t linesEmptied = 0;
    auto useLine = [&](uint32_t index) -> XML_LINE& {
        for (; linesEmptied <= index && linesEmptied < lines.size(); ++linesEmptied)
            emptyLine(lines.getStorage()[linesEmptied]);
        linesEmptied = std::max(linesEmptied, index + 1);
        // The next line's chunks are fetched while this one is filled.
        if (linesEmptied < lines.size())
            __builtin_prefetch(lines.getStorage()[linesEmptied].chunks.getStorage(), 1);
        return slotAt(lines, index);
    };
    // A layout that throws leaves no line of the one before.
    struct EmptiedOnThrow {
        XML_VIEWER_BOX& box;
        uint32_t& emptied;
        int exceptions = std::uncaught_exceptions();
        ~EmptiedOnThrow()
        {
            if (std::uncaught_exceptions() <= exceptions)
                return;
            for (; emptied < box.lines.size(); ++emptied)
                emptyLine(box.lines.getStorage()[emptied]);
        }
    } emptiedOnThrow{*this, linesEmptied};
    int32_t penX = contentLeft;
    int32_t penY = contentTop;
    int32_t m = contentWidth;
    int32_t maxX = contentLeft;
    uint32_t lineIndex = 0;
    int32_t lineHeight = 0;
    int32_t charPos = 0;
    const int textAlign = keywordsOf(*this).textAlign;
    const XML_VIEWER_ITEM* selectedFor = nullptr; // the run whose font the device has
    const RunMeasures* run = nullptr;             // its measures, when it fits from them
    RunFonts runFonts;

    auto openNextLine = [&] {
        penY = saturate(int64_t{penY} + lineHeight);
        penX = getLeftEdge(penY, contentLeft);
        m = saturate(int64_t{getRightEdge(penY, contentRight)} - penX);
        ++lineIndex;
        lineHeight = 0;
    };

    for (uint32_t i = 0; i < items.size();) {
        XML_VIEWER_ITEM& item = items.getStorage()[i];
        if (!item.box) {
            // Text phase: one chunk of the run from charPos.
            const qor::STRING& text = item.text;
            XML_LINE& line = useLine(lineIndex);
            // The font stays selected between the chunks of one run: selecting it
            // again changes nothing, and a layout has a chunk for every line.
            if (selectedFor != &item) {
                run = selectRun(device, item, runFonts);
                selectedFor = &item;
                // The next run's measures and text are fetched while this one is fitted.
                if (i + 1 < items.size()) {
                    const XML_VIEWER_ITEM& next = items.getStorage()[i + 1];
                    __builtin_prefetch(next.measures.get());
                    __builtin_prefetch(next.text.getText());
                }
            }
            if (line.chunks.size() == 0) {
                if (lineIndex == 0) {
                    const int32_t indent = run ? run->indent
                                               : toPixels(device, item.textNode->getStyles()->textIndent.text,
                                                          item.textNode);
                    penX = saturate(int64_t{penX} + indent);
                    m = saturate(int64_t{m} - indent);
                }
                line.x = penX;
                line.y = penY;
                line.availableWidth = m;
            }
            const bool firstOfLine = line.chunks.size() == 0;
            XML_LINE_CHUNK& chunk = slotAt(line.chunks, line.chunks.size());
            chunk.x = penX;
            chunk.y = penY;
            chunk.textNode = item.textNode;
            chunk.text = &item.text;
            if (!item.preserveSpaces && firstOfLine && qor::isCSpace(text.charAt(charPos)))
                ++charPos;
            chunk.start = charPos;
            line.height = std::max(line.height, run ? run->lineHeight : getLineHeight(device, item.textNode));
            lineHeight = line.height;

            int32_t pieceEnd = text.getLength();
            bool endsInLineFeed = false;
            if (item.preserveNewlines) {
                const int feed = text.searchChar('\n', charPos);
                if (feed >= 0) {
                    pieceEnd = feed;
                    endsInLineFeed = true;
                }
            }
            const int32_t room = saturate(int64_t{m} - line.usedWidth);
            // A run kept from the last layout is fitted from its pieces when the chunk
            // starts one (after a blank), as breaking between words leaves it.
            const int firstPiece = run ? run->pieceAt(charPos) : -1;
            PieceFit byPieces;
            std::optional<PrefixWidths> piece;
            int32_t w = 0;
            bool fits = false;
            if (firstPiece >= 0) {
                byPieces = fitPieces(*run, firstPiece, room, !item.wrap);
                w = byPieces.whole;
                fits = w <= room;
            } else {
                piece.emplace(device, text, charPos, room);
                w = piece->width(pieceEnd);
                fits = !piece->known(pieceEnd) && w <= room;
            }
            if (fits) {
                penX = saturate(int64_t{penX} + w);
                maxX = std::max(maxX, penX);
                chunk.width = w;
                chunk.length = pieceEnd - charPos;
                line.usedWidth = saturate(int64_t{line.usedWidth} + w);
                if (endsInLineFeed) {
                    openNextLine();
                    charPos = pieceEnd + 1;
                    if (charPos >= text.getLength()) {
                        ++i;
                        charPos = 0;
                    }
                } else {
                    ++i;
                    charPos = 0;
                }
                continue;
            }
            if (!item.wrap)
                throw ResizeException{
                    saturate(int64_t{line.usedWidth} + (piece ? piece->width(pieceEnd, true) : w) - m)};
            int32_t count = 0;
            int32_t fitted = 0;
            if (firstPiece < 0 || (byPieces.blank < 0 && firstOfLine)) {
                fitted = fitWords(device, room, firstOfLine, text, charPos, count);
            } else if (byPieces.blank >= 0) {
                fitted = byPieces.blankWidth;
                count = byPieces.blank - charPos;
            }
            if (fitted == 0 && firstOfLine) {
                // Nothing fits on an empty line: a character that is wider than the
                // line asks for more width; one that fits (a kept blank before a long
                // word) is placed alone, since asking for more would never end.
                const int32_t one = nextCharacter(text, charPos) - charPos;
                const int32_t oneWidth = textWidth(device, text, charPos, charPos + one);
                if (oneWidth > m)
                    throw ResizeException{oneWidth - m};
                fitted = oneWidth;
                count = one;
            }
            chunk.width = fitted;
            chunk.length = count;
            line.usedWidth = saturate(int64_t{line.usedWidth} + fitted);
            maxX = contentRight;
            openNextLine();
            charPos += count;
            if (qor::isCSpace(text.charAt(charPos)) && charPos < text.getLength())
                ++charPos;
            continue;
        }

        // Box phase: one box item.
        selectedFor = nullptr; // its layout selects its own fonts
        XML_VIEWER_BOX& D = *item.box;
        const int d = keywordsOf(D).display;
        if (isBlockLevel(d)) {
            if (lineHeight != 0)
                openNextLine();
            if (i > 0) {
                const XML_VIEWER_ITEM& before = items.getStorage()[i - 1];
                if (before.box && isBlockLevel(keywordsOf(*before.box).display))
                    D.collapsedMarginTop = std::max(D.marginTop, before.box->marginBottom) - before.box->marginBottom;
            }
        }
        RectBorder r;
        const int32_t h = D.layout(device, penX, penY, m, viewportWidth, viewportHeight, r);
        int32_t W = saturate(int64_t{r.right} - r.left);
        // A box of a percentage width overflows to the right rather than asking for more
        // width, which it would take along; where room is looked for it counts as the
        // content width.
        const bool percentWidth = D.widthPercent > 0 && D.width <= 0;
        if (W > contentWidth && !percentWidth)
            throw ResizeException{W - contentWidth};
        const int32_t roomWidth = percentWidth ? std::min(W, contentWidth) : W;

        if (d == displayInlineBlock || d == displayInlineTable) {
            XML_LINE* line = &useLine(lineIndex);
            if (int64_t{m} - line->usedWidth < roomWidth) {
                const int32_t freeY = findFloatFreeY(saturate(int64_t{penY} + line->height), roomWidth, contentLeft,
                                                     contentRight);
                penY = freeY >= 0 ? freeY : saturate(int64_t{penY} + line->height);
                penX = getLeftEdge(penY, contentLeft);
                D.moveBox(saturate(int64_t{penX} - D.left), saturate(int64_t{penY} - D.top));
                ++lineIndex;
                line = &useLine(lineIndex);
                emptyKeepingBlock(line->chunks);
                line->x = penX;
                line->y = penY;
                m = saturate(int64_t{getRightEdge(penY, contentRight)} - penX);
                line->availableWidth = m;
                line->height = h;
                line->usedWidth = W;
                lineHeight = h;
            } else {
                if (line->chunks.size() == 0) {
                    line->x = penX;
                    line->y = penY;
                    line->availableWidth = m;
                }
                line->height = std::max(line->height, h);
                lineHeight = std::max(lineHeight, h);
                line->usedWidth = saturate(int64_t{line->usedWidth} + W);
            }
            XML_LINE_CHUNK& chunk = slotAt(line->chunks, line->chunks.size());
            chunk.x = penX;
            chunk.y = penY;
            chunk.box = item.box;
            chunk.width = W;
            penX = saturate(int64_t{penX} + W);
            ++i;
            continue;
        }

        if (m < roomWidth) {
            const int32_t freeY = findFloatFreeY(penY, roomWidth, contentLeft, contentRight);
            if (freeY >= 0) {
                penY = freeY;
                D.moveBox(0, saturate(int64_t{penY} - D.top));
                r.top = penY;
                r.bottom = saturate(int64_t{penY} + h);
            }
        }
        const int floatIndex = keywordsOf(D).cssFloat;
        if (floatIndex == 1 || floatIndex == 2) {
            // The float goes against its side's edge at the pen's y.
            const bool toLeft = floatIndex == 1;
            const int32_t dx = toLeft ? saturate(int64_t{getLeftEdge(penY, contentLeft)} - r.left)
                                      : saturate(int64_t{getRightEdge(penY, contentRight)} - r.right);
            if (dx != 0) {
                D.moveBox(dx, 0);
                r.left = saturate(int64_t{r.left} + dx);
                r.right = saturate(int64_t{r.right} + dx);
            }
            qor::Array<RectBorder>& floats = toLeft ? leftFloats : rightFloats;
            floats.elementAt(floats.size()) = r;
            maxX = std::max(maxX, r.right);
            penX = getLeftEdge(penY, contentLeft);
            m = saturate(int64_t{getRightEdge(penY, contentRight)} - penX);
        } else {
            XML_LINE& line = useLine(lineIndex++);
            emptyKeepingBlock(line.chunks);
            line.x = penX;
            line.y = penY;
            line.availableWidth = m;
            line.height = h;
            line.usedWidth = W;
            XML_LINE_CHUNK& chunk = slotAt(line.chunks, 0);
            chunk.x = penX;
            chunk.y = penY;
            chunk.box = item.box;
            chunk.width = W;
            maxX = std::max(maxX, r.right);
            penY = saturate(int64_t{penY} + h);
        }
        ++i;
    }

    while (lines.size() > linesEmptied)
        lines.removeElementAt(lines.size() - 1);

    // Alignment, then every chunk's box at the bottom of its line.
    if (textAlign == 1 || textAlign == 2) {
        for (uint32_t l = 0; l < lines.size(); ++l) {
            XML_LINE& line = lines.getStorage()[l];
            int32_t free = saturate(int64_t{getRightEdge(line.y, contentRight)} - line.x - line.usedWidth);
            if (textAlign == 1)
                free /= 2;
            moveLine(line, free, 0);
        }
    }
    for (uint32_t l = 0; l < lines.size(); ++l) {
        XML_LINE& line = lines.getStorage()[l];
        for (uint32_t c = 0; c < line.chunks.size(); ++c) {
            XML_LINE_CHUNK& chunk = line.chunks.getStorage()[c];
            if (!chunk.box)
                continue;
            const int32_t boxHeightNow = saturate(int64_t{chunk.box->bottom} - chunk.box->top);
            if (boxHeightNow < line.height) {
                const int32_t dy = line.height - boxHeightNow;
                chunk.y = saturate(int64_t{chunk.y} + dy);
                chunk.box->moveBox(0, dy);
            }
        }
    }

    int32_t contentBottom = penY;
    // Empty lines go, the others move up in one pass: a box of many blocks has many.
    uint32_t shown = 0;
    for (uint32_t l = 0; l < lines.size(); ++l) {
        XML_LINE& line = lines.getStorage()[l];
        if (line.height == 0 || line.chunks.size() == 0)
            continue;
        if (shown != l)
            relocateElement(lines.getStorage()[shown], line);
        ++shown;
    }
    while (lines.size() > shown)
        lines.removeElementAt(lines.size() - 1);
    if (lines.size() > 0) {
        const XML_LINE& last = lines[lines.size() - 1];
        contentBottom = std::max(contentBottom, saturate(int64_t{last.y} + last.height));
    }
    for (const qor::Array<RectBorder>* floats : {&leftFloats, &rightFloats})
        for (uint32_t f = 0; f < floats->size(); ++f)
            contentBottom = std::max(contentBottom, (*floats)[f].bottom);

    for (uint32_t c = 0; c < childBoxes.size(); ++c) {
        XML_VIEWER_BOX& child = *childBoxes.getStorage()[c];
        RectBorder r;
        child.layout(device, 0, 0, viewportWidth, viewportWidth, viewportHeight, r);
        if (child.position == positionAbsolute || child.display >= displayTable)
            contentBottom = std::max(contentBottom, r.bottom);
    }

    const int32_t H = saturate(int64_t{contentBottom} - contentTop + paddingTop + usedMarginTop + paddingBottom +
                               marginBottom + topBorder + bottomBorder);
    const int floatIndex = keywordsOf(*this).cssFloat;
    if (width < 1 && widthPercent < 1 && !css.rightSet && (floatIndex > 0 || display == displayTableCell))
        right = saturate(int64_t{paddingRight} + maxX + marginRight);
    if (height < 1 && heightPercent < 1 && !css.bottomSet)
        bottom = saturate(int64_t{top} + H);
    out = {left, top, right, bottom};
    // A box of a given height is as high as it says: its content's height would let
    // what follows overlap it, and a box of a height alone would take no room at all.
    if (height > 0 || heightPercent > 0)
        return saturate(int64_t{bottom} - top);
    return H;
}

int XML_VIEWER_BOX::leftFloatAt(int32_t y) const
{
    return furthestFloatAt(leftFloats, y, [](const RectBorder& r) { return r.right > 0; },
                           [](const RectBorder& r, const RectBorder& best) { return r.right > best.right; });
}

int32_t XML_VIEWER_BOX::getLeftEdge(int32_t y, int32_t x) const
{
    return edgeAt(leftFloats, y, x, [](int32_t edge, const RectBorder& r) { return std::max(edge, r.right); });
}

int XML_VIEWER_BOX::rightFloatAt(int32_t y) const
{
    return furthestFloatAt(rightFloats, y, [this](const RectBorder& r) { return r.left < right; },
                           [](const RectBorder& r, const RectBorder& best) { return r.left < best.left; });
}

int32_t XML_VIEWER_BOX::getRightEdge(int32_t y, int32_t x) const
{
    return edgeAt(rightFloats, y, x, [](int32_t edge, const RectBorder& r) { return std::min(edge, r.left); });
}

int32_t XML_VIEWER_BOX::findFloatFreeY(int32_t y, int32_t wanted, int32_t leftLimit, int32_t rightLimit) const
{
    while (true) {
        // The lowest bottom among the floats at y, to step below when nothing governs.
        int64_t lowestBottom = INT64_MAX;
        for (const qor::Array<RectBorder>* floats : {&leftFloats, &rightFloats})
            for (uint32_t f = 0; f < floats->size(); ++f)
                if (covers((*floats)[f], y))
                    lowestBottom = std::min<int64_t>(lowestBottom, (*floats)[f].bottom);
        if (lowestBottom == INT64_MAX)
            return int64_t{rightLimit} - leftLimit >= wanted ? y : -1;
        const int l = leftFloatAt(y);
        const int r = rightFloatAt(y);
        const int32_t from = l >= 0 ? leftFloats[l].right : leftLimit;
        const int32_t to = r >= 0 ? rightFloats[r].left : rightLimit;
        if (int64_t{to} - from >= wanted)
            return y;
        int64_t next = lowestBottom;
        if (l >= 0 || r >= 0)
            next = std::min<int64_t>(l >= 0 ? leftFloats[l].bottom : INT64_MAX, r >= 0 ? rightFloats[r].bottom : INT64_MAX);
        if (next + 1 > maxPosition)
            return -1;
        y = static_cast<int32_t>(std::max<int64_t>(next + 1, int64_t{y} + 1));
    }
}

int32_t layoutToFit(Device& device, XML_VIEWER_BOX& root, int32_t width, int32_t viewportWidth,
                    int32_t viewportHeight, int maxWidenings, RectBorder* edges, int32_t maxWidth)
{
    const int64_t widest = std::min<int64_t>(maxWidth, maxPosition);
    for (int widening = 0;; ++widening) {
        try {
            RectBorder extent;
            root.layout(device, 0, 0, width, viewportWidth, viewportHeight, extent);
            if (edges)
                *edges = extent;
            return width;
        } catch (const ResizeException& missing) {
            // The viewport widens with the layout: tables measure their cells' natural
            // widths in it, and a cell wider than it would never fit.
            const int32_t more = std::max(missing.missing, 1);
            const int64_t wider = int64_t{width} + more;
            if (widening >= maxWidenings || wider > widest)
                throw;
            width = static_cast<int32_t>(wider);
            viewportWidth = saturate(int64_t{viewportWidth} + more);
        }
    }
}

void moveLine(XML_LINE& line, int32_t dx, int32_t dy)
{
    line.x = saturate(int64_t{line.x} + dx);
    line.y = saturate(int64_t{line.y} + dy);
    for (uint32_t c = 0; c < line.chunks.size(); ++c) {
        XML_LINE_CHUNK& chunk = line.chunks.getStorage()[c];
        chunk.x = saturate(int64_t{chunk.x} + dx);
        chunk.y = saturate(int64_t{chunk.y} + dy);
        if (chunk.box)
            chunk.box->moveBox(dx, dy);
    }
}

void XML_VIEWER_BOX::moveBox(int32_t dx, int32_t dy)
{
    left = saturate(int64_t{left} + dx);
    right = saturate(int64_t{right} + dx);
    top = saturate(int64_t{top} + dy);
    bottom = saturate(int64_t{bottom} + dy);
    std::unordered_set<const XML_VIEWER_BOX*> carried;
    for (uint32_t l = 0; l < lines.size(); ++l) {
        XML_LINE& line = lines.getStorage()[l];
        for (uint32_t c = 0; c < line.chunks.size(); ++c)
            if (line.chunks[c].box)
                carried.insert(line.chunks[c].box.get());
        moveLine(line, dx, dy);
    }
    // The placed floats go along, so that the queries answer for where they now are.
    for (qor::Array<RectBorder>* floats : {&leftFloats, &rightFloats})
        for (uint32_t f = 0; f < floats->size(); ++f) {
            RectBorder& r = floats->getStorage()[f];
            r = {saturate(int64_t{r.left} + dx), saturate(int64_t{r.top} + dy), saturate(int64_t{r.right} + dx),
                 saturate(int64_t{r.bottom} + dy)};
        }
    for (uint32_t c = 0; c < childBoxes.size(); ++c)
        childBoxes.getStorage()[c]->moveBox(dx, dy);
    for (uint32_t i = 0; i < items.size(); ++i) {
        const XML_VIEWER_BOX_PTR& box = items[i].box;
        if (box && !carried.count(box.get()))
            box->moveBox(dx, dy);
    }
}

int32_t fitWords(Device& device, int32_t available, bool force, const qor::STRING& text, int32_t start, int32_t& count)
{
    PrefixWidths widths(device, text, start, available);
    int32_t lo = start;
    int32_t hi = text.getLength();
    int32_t e = start;
    int32_t w = 0;
    while (lo < hi) {
        e = middle(text, lo, hi);
        w = widths.width(e);
        if (w > available)
            hi = e;
        else if (w == available)
            break;
        else
            lo = nextCharacter(text, e);
    }
    if (qor::isCSpace(text.charAt(e)) && e < text.getLength() && w <= available) {
        count = e - start;
        return w;
    }
    for (int32_t k = e - 1; k >= start; --k)
        if (text.charAt(k) == ' ') {
            count = k - start;
            return widths.width(k, true);
        }
    if (force) {
        // The search can end on the first character too many: the one before it is
        // the last that fits, and a line never takes more than its width.
        if (w > available && e > start) {
            e = characterStart(text, e - 1);
            w = widths.width(e, true);
        }
        count = e - start;
        return widths.known(e) ? widths.width(e, true) : w;
    }
    count = 0;
    return 0;
}

int32_t fitChars(Device& device, int32_t x, const qor::STRING& text, int32_t start, int32_t& count)
{
    PrefixWidths widths(device, text, start, x);
    int32_t lo = start;
    int32_t hi = text.getLength();
    int32_t e = start;
    int32_t w = 0;
    while (lo < hi) {
        e = middle(text, lo, hi);
        w = widths.width(e);
        if (x < w)
            hi = e;
        else if (w >= x || lo >= e)
            break;
        else
            lo = e;
    }
    count = e - start;
    return widths.known(e) ? widths.width(e, true) : w;
}

bool XML_VIEWER_BOX::findPositionInLine(Device& device, uint32_t lineIndex, int32_t x, XML_CURSOR_POS& position,
                                        bool fromStart)
{
    return findPositionInLine(device, lineIndex, x, position, fromStart, 0);
}

bool XML_VIEWER_BOX::findPositionInLine(Device& device, uint32_t lineIndex, int32_t x, XML_CURSOR_POS& position,
                                        bool fromStart, int direction)
{
    const XML_LINE& line = lines[lineIndex];
    const uint32_t count = line.chunks.size();
    for (uint32_t c = 0; c < count; ++c) {
        const XML_LINE_CHUNK& chunk = line.chunks[c];
        if (!(chunk.x <= x && int64_t{x} <= int64_t{chunk.x} + chunk.width))
            continue;
        if (!chunk.box) {
            selectFont(device, chunk.textNode, false);
            int32_t characters = 0;
            const int32_t w = fitChars(device, x - chunk.x, *chunk.text, chunk.start, characters);
            position = {XML_VIEWER_BOX_PTR(this), static_cast<int32_t>(lineIndex), static_cast<int32_t>(c),
                        chunk.start + characters, w};
            return true;
        }
        XML_VIEWER_BOX& box = *chunk.box;
        if (box.lines.size() > 0 &&
            box.findPositionInLine(device, fromStart ? 0 : box.lines.size() - 1, x, position, fromStart, 0))
            return true;
        if (c > 0 && direction <= 0 &&
            findPositionInLine(device, lineIndex, saturate(int64_t{chunk.x} - 1), position, fromStart, -1))
            return true;
        if (c + 1 < count && direction >= 0 &&
            findPositionInLine(device, lineIndex, saturate(int64_t{chunk.x} + chunk.width + 1), position, fromStart, 1))
            return true;
        break;
    }
    auto textChunk = [&](bool first) -> int {
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t c = first ? k : count - 1 - k;
            if (!line.chunks[c].box)
                return static_cast<int>(c);
        }
        return -1;
    };
    if (x < line.x) {
        if (const int c = textChunk(true); c >= 0) {
            position = {XML_VIEWER_BOX_PTR(this), static_cast<int32_t>(lineIndex), c, line.chunks[c].start, 0};
            return true;
        }
    } else if (int64_t{x} > int64_t{line.x} + line.usedWidth) {
        if (const int c = textChunk(false); c >= 0) {
            const XML_LINE_CHUNK& chunk = line.chunks[c];
            position = {XML_VIEWER_BOX_PTR(this), static_cast<int32_t>(lineIndex), c, chunk.start + chunk.length,
                        chunk.width};
            return true;
        }
    }
    return false;
}

} // namespace frond
