// Painting of the markup viewer's laid-out boxes on a drawing device: backgrounds over
// the border box, borders along the middle of their strips, list markers left of the
// box, the text of every line at the line's bottom, and frames with their labels.

#include "frond/device.h"
#include "frond/viewer/keywords.h"
#include "frond/viewer/style_units.h"
#include "frond/viewer/viewer_box.h"
#include "frond/viewer/viewer_view.h"
#include "qor/xml/css_styles.h"
#include "qor/xml/css_value.h"
#include "qor/xml/node.h"

#include <cstdio>

namespace frond {

namespace {

// Amounts subtracted from layout coordinates to get device coordinates. Boxes, lines and chunks
// all keep layout coordinates, so each drawing call has to subtract these once.
struct Offsets {
    int32_t x, y;
};

// A fixed box ignores the scroll position, whatever box holds it.
Offsets offsetsOf(const XML_VIEWER_BOX& box, const ViewerView& view)
{
    if (box.position == positionFixed)
        return {0, 0};
    return {view.scrollX(), view.scrollY()};
}

// Tests the outer rectangle, margins included, in device coordinates. Touching an edge is not
// enough: with bottom 100 and scrollY 100 the difference is 0 and the box is out. A box that fails
// is skipped by drawBox with everything inside it.
bool reachesClientArea(const XML_VIEWER_BOX& box, const ViewerView& view)
{
    const Offsets o = offsetsOf(box, view);
    return box.bottom - o.y > 0 && box.top - o.y < view.clientHeight() && box.right - o.x > 0 &&
           box.left - o.x < view.clientWidth();
}

// Leaves colour as it was when the text is no colour, so callers put their default in first and
// may try several values in turn.
bool colourOf(const qor::css::Value& value, COLORREF& colour)
{
    qor::css::Color c;
    if (!qor::css::parseColor(value.text, c))
        return false;
    colour = rgb(c.red, c.green, c.blue);
    return true;
}

// The side's own colour, else border-color, else the text colour, else black.
COLORREF borderColour(const qor::css::Styles& styles, const qor::css::Value& side)
{
    COLORREF colour = rgb(0, 0, 0);
    // The first value that parses ends the chain; if none does, the black set above remains.
    if (!colourOf(side, colour) && !colourOf(styles.borderColor, colour))
        colourOf(styles.color, colour);
    return colour;
}

// Styles 0 and 1 never get here, as drawBorder returns before; every number without a case of its
// own is drawn solid.
int penStyleOf(int borderStyle)
{
    switch (borderStyle) {
    case 2:
        return PS_DOT;
    case 3:
        return PS_DASH;
    case 6:
        return PS_DASHDOT;
    case 7:
        return PS_DASHDOTDOT;
    default:
        return PS_SOLID;
    }
}

void drawBorder(Device& device, int style, int32_t width, COLORREF colour, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2)
{
    if (style <= 1 || width <= 0)
        return;
    // The pen is centred on the path, which is why callers pass the middle of the border's strip.
    // Flat caps end the line at its end points, so a wide border does not stick out past the
    // corners.
    device.createPen(PS_GEOMETRIC | PS_ENDCAP_FLAT | penStyleOf(style), width, colour);
    device.moveTo(x1, y1);
    device.lineTo(x2, y2);
}

void drawMarker(Device& device, const XML_VIEWER_BOX& box, Offsets o)
{
    // itemNumber counts from 0 and the shown number from 1: itemNumber 4 gives "5. ", "05. ", "E.
    // " or "e. ". Letters start over after 26, so itemNumber 26 is A again.
    const int n = box.itemNumber + 1;
    char text[16] = "";
    switch (box.listStyleType) {
    case 4:
        std::snprintf(text, sizeof text, "%d. ", n % 100);
        break;
    case 5:
        std::snprintf(text, sizeof text, "%02d. ", n % 100);
        break;
    case 6:
        std::snprintf(text, sizeof text, "%c. ", 'A' + (n - 1) % 26);
        break;
    case 7:
        std::snprintf(text, sizeof text, "%c. ", 'a' + (n - 1) % 26);
        break;
    default:
        break;
    }
    // Text left empty means that the style is a drawn shape or has no marker.
    if (text[0]) {
        // The font has to be in the device before the text is measured, since the marker is placed
        // by its width to end at box.left.
        selectFont(device, box.element, true);
        const qor::STRING marker(text);
        const int tw = device.getTextExtent(marker, marker.getLength()).width();
        // Must follow selectFont, which makes the background opaque when the element has a
        // background colour.
        device.setBkMode(TRANSPARENT);
        device.moveTo(box.left - tw - o.x, box.top - o.y);
        device.drawText(marker);
        return;
    }
    COLORREF colour = rgb(0, 0, 0);
    colourOf(box.element->getStyles()->color, colour);
    // The shape fills an 8 pixel square that ends 8 pixels left of the box: with box.left 40 and
    // no scrolling it spans 24 to 32.
    const int32_t l = box.left - 16 - o.x;
    const int32_t t = box.top - o.y;
    const int32_t r = box.left - 8 - o.x;
    const int32_t b = box.top + 8 - o.y;
    switch (box.listStyleType) {
    case 2: // disc
        device.selectStockPen(NULL_PEN);
        device.createSolidBrush(colour);
        device.ellipse(l, t, r, b);
        break;
    case 1: // circle
    case 3: // square
        device.createPen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_SOLID, 1, colour);
        device.selectStockBrush(NULL_BRUSH);
        if (box.listStyleType == 1)
            device.ellipse(l, t, r, b);
        else
            device.rectangle(l, t, r, b);
        break;
    default:
        break;
    }
}

// The first background colour from the element up; white without one.
COLORREF backgroundOf(const qor::xml::Element* element)
{
    COLORREF colour = rgb(255, 255, 255);
    for (const qor::xml::Element* e = element; e; e = e->parent)
        if (colourOf(e->getStyles()->backgroundColor, colour))
            return colour;
    return rgb(255, 255, 255);
}

} // namespace

// Paints back to front: background, borders, marker and text, then the item boxes, the frame and
// the child boxes, so later steps cover earlier ones. A box without an element has no styles and
// paints only its nested boxes and its frame.
void XML_VIEWER_BOX::drawBox(Device& device, const ViewerView& view)
{
    const Offsets o = offsetsOf(*this, view);
    if (element) {
        const qor::css::Styles& styles = *element->getStyles();
        // left, top, right and bottom are the outer edges; taking the margins off gives the border
        // box. The top uses usedMarginTop, not a margin straight from the styles.
        const int32_t bl = left + marginLeft - o.x;
        const int32_t br = right - marginRight - o.x;
        const int32_t bt = top + usedMarginTop - o.y;
        const int32_t bb = bottom - marginBottom - o.y;
        COLORREF background = 0;
        if (colourOf(styles.backgroundColor, background)) {
            device.selectStockPen(NULL_PEN);
            device.createSolidBrush(background);
            // With a null pen a rectangle comes out one pixel short at the right and bottom, which
            // the added 1 makes up for.
            device.rectangle(bl, bt, br + 1, bb + 1);
        }
        // Half the width moves the line to the middle of its strip: with bl 10 and width 4 it runs
        // at 12 and covers 10 to 14.
        drawBorder(device, borderLeftStyle, borderLeftWidth, borderColour(styles, styles.borderLeftColor),
                   bl + borderLeftWidth / 2, bt, bl + borderLeftWidth / 2, bb);
        drawBorder(device, borderRightStyle, borderRightWidth, borderColour(styles, styles.borderRightColor),
                   br - borderRightWidth / 2, bt, br - borderRightWidth / 2, bb);
        drawBorder(device, borderTopStyle, borderTopWidth, borderColour(styles, styles.borderTopColor), bl,
                   bt + borderTopWidth / 2, br, bt + borderTopWidth / 2);
        drawBorder(device, borderBottomStyle, borderBottomWidth, borderColour(styles, styles.borderBottomColor), bl,
                   bb - borderBottomWidth / 2, br, bb - borderBottomWidth / 2);
        if (display == displayListItem && listStyleType > 0)
            drawMarker(device, *this, o);
        // Without erase, drawLine passes over chunks that hold boxes; the loops over items and
        // childBoxes below paint those, so none is painted twice.
        for (uint32_t l = 0; l < lines.size(); ++l)
            drawLine(device, view, l, false);
    }
    for (uint32_t i = 0; i < items.size(); ++i) {
        XML_VIEWER_BOX* box = items.getStorage()[i].box.get();
        if (box && reachesClientArea(*box, view))
            box->drawBox(device, view);
    }
    if (view.showFrames()) {
        device.selectStockBrush(NULL_BRUSH);
        device.selectStockPen(BLACK_PEN);
        // The frame follows the outer edges, so it shows the margins too.
        device.rectangle(left - o.x, top - o.y, right - o.x, bottom - o.y);
        device.font().selectStockFont(ANSI_VAR_FONT);
        device.setTextColor(rgb(0, 0, 0));
        device.setBkMode(OPAQUE);
        device.setBkColor(rgb(255, 255, 200));
        const qor::STRING label = element ? element->getTag() : qor::STRING("auto");
        const QSize size = device.getTextExtent(label, label.getLength());
        // Label positions inside the four corners, still in layout coordinates; the loop takes the
        // scroll offsets off.
        const int32_t corners[4][2] = {{left, top},
                                       {left, bottom - size.height()},
                                       {right - size.width(), bottom - size.height()},
                                       {right - size.width(), top}};
        for (const auto& corner : corners) {
            device.moveTo(corner[0] - o.x, corner[1] - o.y);
            device.drawText(label);
        }
    }
    // Child boxes are drawn wherever they are; the groups, rows and cells of a table
    // only where they show, as item boxes are, since a long table has many.
    for (uint32_t i = 0; i < childBoxes.size(); ++i) {
        XML_VIEWER_BOX& box = *childBoxes.getStorage()[i];
        // Relies on the numeric order of the display constants: everything from
        // displayTableHeaderGroup up is tested for visibility, everything below is drawn untested.
        if (box.display < displayTableHeaderGroup || reachesClientArea(box, view))
            box.drawBox(device, view);
    }
}

// With erase, repaints one line by itself: fills its area, then draws its text and the boxes in
// it. Without, it draws the text only, as a step of drawBox.
void XML_VIEWER_BOX::drawLine(Device& device, const ViewerView& view, uint32_t lineIndex, bool erase)
{
    const Offsets o = offsetsOf(*this, view);
    XML_LINE& line = lines.elementAt(lineIndex);
    if (erase) {
        device.selectStockPen(NULL_PEN);
        device.createSolidBrush(backgroundOf(element));
        // Clears the available width rather than the used one, so that longer text drawn there
        // before is covered as well.
        device.rectangle(line.x - o.x, line.y - o.y, line.x + line.availableWidth + 1 - o.x,
                         line.y + line.height + 1 - o.y);
    }
    for (uint32_t c = 0; c < line.chunks.size(); ++c) {
        XML_LINE_CHUNK& chunk = line.chunks.getStorage()[c];
        if (chunk.box) {
            if (erase)
                chunk.box->drawBox(device, view);
            continue;
        }
        if (!chunk.text || chunk.length <= 0)
            continue;
        qor::STRING characters = chunk.text->subString(chunk.start, chunk.length);
        characters.setCharSet(chunk.text->getCharSet());
        // Comes before the measuring, because the height is that of the font now in the device.
        selectFont(device, chunk.textNode, true);
        // A line's height is the font's, whatever its text: measured without the
        // characters, which would be shaped for a width not needed here.
        const int th = device.getTextExtent(characters, 0).height();
        device.moveTo(chunk.x - o.x, chunk.y + line.height - th - o.y);
        device.drawText(characters);
    }
}

} // namespace frond
