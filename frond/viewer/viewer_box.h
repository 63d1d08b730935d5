#pragma once
// The markup viewer's box tree. Each element that needs a box of its own gets an
// XML_VIEWER_BOX; the text and the plain inline descendants of an element become text
// runs (items) of the box of their nearest boxed ancestor. Tables get boxes of their
// own kinds, with anonymous table, row-group, row and cell boxes wherever the document
// leaves one out. The tree is built from the computed styles that the cascade stored in
// the nodes (qor::xml::Document::computeStyles); building never changes the document.
//
// Boxes are counted objects: a box is owned through the items or the childBoxes of its
// parent, the root through whoever built it; the parent link does not count. Lengths
// are device pixels, converted while the tree is built (style_units.h).

#include "qor/array.h"
#include "qor/shared_object.h"
#include "qor/string.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace qor::css {
struct Styles;
}
namespace qor::xml {
class Element;
class XmlText;
} // namespace qor::xml

namespace frond {

class Device;
class ViewerView;
class XML_VIEWER_BOX;
using XML_VIEWER_BOX_PTR = qor::SharedObjectPointer<XML_VIEWER_BOX>;

// What the layout keeps of a run from one layout to the next (layout.cpp).
struct RunMeasures;

// One entry of a box's in-flow content: a child box, or a run of text.
struct XML_VIEWER_ITEM {
    XML_VIEWER_BOX_PTR box;                  // a box item; null for a text run
    qor::xml::XmlText* textNode = nullptr; // the run's node, not owned; null for a box
    uint8_t wrap = 0;                        // the run may break between lines
    uint8_t preserveSpaces = 0;              // blanks and tabs stay
    uint8_t preserveNewlines = 0;            // line feeds end lines
    qor::STRING text;                        // UTF-8, after white-space handling
    // The run's font and word widths as the last layout measured them; dropped when
    // the text changes.
    std::shared_ptr<const RunMeasures> measures;
};

// A piece of one line: a part of a run's text, or a box.
struct XML_LINE_CHUNK {
    int32_t x = 0;
    int32_t y = 0;
    qor::xml::XmlText* textNode = nullptr; // null for a box chunk
    const qor::STRING* text = nullptr;     // the owning item's text, not owned
    XML_VIEWER_BOX_PTR box;                // null for text
    int32_t width = 0;
    int32_t start = 0;  // byte index of the first character in the item text
    int32_t length = 0; // bytes, whole characters
};

struct XML_LINE {
    int32_t x = 0;
    int32_t y = 0;
    int32_t usedWidth = 0;
    int32_t height = 0;
    int32_t availableWidth = 0; // free when the line was opened
    qor::Array<XML_LINE_CHUNK> chunks;
};

// The element at the index of a box's lines or a line's chunks, the block grown by
// doubling from one slot: the array's own growth gives every box and every line a
// block of at least 32, which scatters a document's lines over many times the memory
// they fill.
template <class T>
T& slotAt(qor::Array<T>& array, uint32_t index)
{
    if (index >= array.getCapacity() && index < uint32_t{INT32_MAX})
        array.setCapacity(std::max(index + 1, 2 * array.getCapacity()), true);
    return array.elementAt(index);
}

// Lines move between the slots of their array with their chunks' block, not a copy.
inline void relocateElement(XML_LINE& target, XML_LINE& source) noexcept
{
    target.x = source.x;
    target.y = source.y;
    target.usedWidth = source.usedWidth;
    target.height = source.height;
    target.availableWidth = source.availableWidth;
    target.chunks.adoptStorage(source.chunks);
}

// A caret position.
struct XML_CURSOR_POS {
    XML_VIEWER_BOX_PTR box;
    int32_t lineIndex = 0;
    int32_t chunkIndex = 0;
    int32_t charPos = 0; // byte index in the item text
    int32_t xOffset = 0; // pixels from the chunk's x to the caret
};

// The rectangle of a placed float.
struct RectBorder {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Thrown by a layout whose width is too small: the pixels missing.
struct ResizeException {
    int32_t missing = 0;
};

class XML_VIEWER_BOX : public qor::SharedObject {
public:
    explicit XML_VIEWER_BOX(int32_t itemNumber = 0);
    // Boxes are released through pointers to this class.
    virtual ~XML_VIEWER_BOX();

    // A new child box for a display index: a table box for an inline-table or any
    // table kind, a plain box otherwise; the table classes make the next kind down.
    virtual XML_VIEWER_BOX_PTR createChildBox(int display, int32_t itemNumber);
    // Fills the box from the element (its lengths, keywords and content) and builds its
    // subtree; parent is null for the root.
    virtual void buildBoxes(Device& device, qor::xml::Element* element, XML_VIEWER_BOX* parent);
    // Lays the box out at (x, y) in the width given (layout.cpp): its edges, lines,
    // floats and child boxes. Returns the outer height; out receives the edges. Throws
    // ResizeException when the width is too small.
    virtual int32_t layout(Device& device, int32_t x, int32_t y, int32_t width, int32_t viewportWidth,
                           int32_t viewportHeight, RectBorder& out);

    // Float queries of the last layout (a float covers y when top <= y < bottom).
    int leftFloatAt(int32_t y) const;
    int32_t getLeftEdge(int32_t y, int32_t x) const;
    int rightFloatAt(int32_t y) const;
    int32_t getRightEdge(int32_t y, int32_t x) const;
    // The first y from the given one on where the floats leave width between the
    // limits; -1 when there is none.
    int32_t findFloatFreeY(int32_t y, int32_t width, int32_t leftLimit, int32_t rightLimit) const;
    // Moves the laid-out box with everything in it.
    void moveBox(int32_t dx, int32_t dy);

    // Paints the laid-out box and everything in it, scrolled as the view is (a fixed box
    // stays in place); item boxes outside the client area are left out (painting.cpp).
    void drawBox(Device& device, const ViewerView& view);
    // Paints one line; with erase its area is filled with the background first and the
    // boxes its chunks carry are drawn too.
    void drawLine(Device& device, const ViewerView& view, uint32_t lineIndex, bool erase);
    // The caret position at x in one line (IndexError for a line it does not have);
    // fromStart chooses the first line of a box in a chunk, else its last.
    bool findPositionInLine(Device& device, uint32_t lineIndex, int32_t x, XML_CURSOR_POS& position,
                            bool fromStart);

    // ---- The caret (caret.cpp) ----
    // Each move returns true when it placed the cursor; one that finds no position
    // leaves it as it was. Positions step over whole characters.

    // The first or last caret position inside the box.
    bool firstPosition(XML_CURSOR_POS& cursor);
    bool lastPosition(XML_CURSOR_POS& cursor);
    // One character right or left; from the end of a run to the start of the next is
    // one step.
    bool nextPosition(Device& device, XML_CURSOR_POS& cursor);
    bool previousPosition(Device& device, XML_CURSOR_POS& cursor);
    // To the start of the next word of the run (or its end), back to a word start.
    bool nextWordPosition(Device& device, XML_CURSOR_POS& cursor);
    bool previousWordPosition(Device& device, XML_CURSOR_POS& cursor);
    // The start of the line's first chunk, the end of its last.
    void lineStartPosition(XML_CURSOR_POS& cursor);
    void lineEndPosition(XML_CURSOR_POS& cursor);
    // The line above or below at the caret's document x.
    bool lineUp(Device& device, XML_CURSOR_POS& cursor);
    bool lineDown(Device& device, XML_CURSOR_POS& cursor);
    // Leaving the child box forwards or backwards, downwards or upwards at x; boxes and
    // lines that give no position (an empty box's) are passed over.
    bool positionAfterChild(const XML_VIEWER_BOX* child, XML_CURSOR_POS& cursor);
    bool positionBeforeChild(const XML_VIEWER_BOX* child, XML_CURSOR_POS& cursor);
    bool lineBelowChild(Device& device, const XML_VIEWER_BOX* child, XML_CURSOR_POS& cursor, int32_t x);
    bool lineAboveChild(Device& device, const XML_VIEWER_BOX* child, XML_CURSOR_POS& cursor, int32_t x);
    // The caret before the character under a client point (a fixed box does not
    // scroll); in a box's empty area after its last character. The text node hit, or
    // null with the cursor unchanged.
    qor::xml::XmlText* findPositionAt(Device& device, int32_t x, int32_t y, int32_t scrollX, int32_t scrollY,
                                      XML_CURSOR_POS& cursor);
    // Types the character at the cursor of this box: the run's text and the node's
    // value change, the line is shifted and repainted unless relayout comes back set
    // (the line overflows, or the value shows otherwise than the run, as a blank typed
    // next to a collapsing one): then the caller lays the document out again. The node
    // changed, or null when the cursor is on no text run.
    qor::xml::XmlText* insertCharacter(Device& device, const ViewerView& view, XML_CURSOR_POS& cursor,
                                       uint32_t character, bool& relayout);
    // Deletes the character after the cursor likewise; the caret does not move.
    qor::xml::XmlText* deleteCharacter(Device& device, const ViewerView& view, XML_CURSOR_POS& cursor,
                                       bool& relayout);

    // Places the cursor at the start of the first text run of the node (the box's own
    // runs first when the node is its element), searching this box, then its child
    // boxes and item boxes in order; x and y receive the run's position. False when the
    // subtree has no run of the node.
    bool findElementPosition(const qor::xml::Element* node, int32_t& x, int32_t& y, XML_CURSOR_POS& cursor);

    // The styles of the box's element, else of the nearest box up that has one; null
    // when none has.
    qor::css::Styles* getBoxStyles() const;

    // Filled by the layout.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t position = -1;
    int32_t display = -1;
    int32_t listStyleType = -1;
    // Visible children of display list-item to table-cell before this one among its
    // element's children, counted within one content pass: a list item's number, a
    // cell's column.
    int32_t itemNumber = 0;
    int32_t marginLeft = 0;
    int32_t marginRight = 0;
    int32_t marginTop = 0;
    int32_t marginBottom = 0;
    int32_t paddingLeft = 0;
    int32_t paddingRight = 0;
    int32_t paddingTop = 0;
    int32_t paddingBottom = 0;
    int32_t borderLeftWidth = 0;
    int32_t borderRightWidth = 0;
    int32_t borderTopWidth = 0;
    int32_t borderBottomWidth = 0;
    int32_t borderLeftStyle = -1;
    int32_t borderRightStyle = -1;
    int32_t borderTopStyle = -1;
    int32_t borderBottomStyle = -1;
    int32_t contentWidth = 0;
    int32_t width = -1; // the CSS width in pixels, -1 when not given in pixels
    int32_t widthPercent = -1;
    int32_t boxHeight = 0;
    int32_t height = -1;
    int32_t heightPercent = -1;

    // Not owned; null for an anonymous box. Mostly a container; a text directly in a
    // table row is shown by a cell of its own.
    qor::xml::Element* element = nullptr;
    XML_VIEWER_BOX* parent = nullptr;          // not counted

    qor::Array<XML_VIEWER_ITEM> items;
    qor::Array<XML_VIEWER_BOX_PTR> childBoxes; // laid out apart from the content
    qor::Array<RectBorder> leftFloats;
    qor::Array<RectBorder> rightFloats;
    qor::Array<XML_LINE> lines;

    // How far the element lies below the document's root: building goes no deeper than
    // the XML parser's nesting limit, which the recursions of layout, painting and the
    // caret rely on.
    int32_t elementDepth = 0;

    // The top margin of the last layout: the stored one, or what a collapse with the
    // block before left of it. Painting draws the border edge from it.
    int32_t usedMarginTop = 0;
    // Set by the parent for the next layout only: the collapsed top margin.
    std::optional<int32_t> collapsedMarginTop;

    // A table cell's width laid out without one, kept for the viewport and the row's
    // width it was measured in: tables nested in cells would otherwise be measured
    // again at every level, twice as often as the level above. It holds for the
    // viewport widths from fromViewportWidth to toViewportWidth: a cell of text on one
    // line lays out alike in every wider viewport.
    struct NaturalWidth {
        int32_t fromViewportWidth, toViewportWidth, viewportHeight, rowWidth, width;
    };
    std::optional<NaturalWidth> naturalWidth;

    // The keywords of the box's styles that its layout and its parent's read, looked up
    // at the first layout: the tree keeps the styles it was built from.
    struct LayoutKeywords {
        int display, textAlign, cssFloat;
        bool offsets; // left, top, right or bottom is set
    };
    std::optional<LayoutKeywords> layoutKeywords;

private:
    // The sideways search of findPositionInLine: direction -1 or 1 once it has left
    // the chunk it started from, so that it never returns to one it came from.
    bool findPositionInLine(Device& device, uint32_t lineIndex, int32_t x, XML_CURSOR_POS& position, bool fromStart,
                            int direction);
};

// Lays the root out at (0, 0) in the width, as the window does: a ResizeException widens
// the width and the viewport width by the pixels it names and the layout runs again, at
// most maxWidenings times and never beyond maxWidth (at most 2^30 pixels, where
// positions saturate). Returns the width that fitted, and the document's extent in
// edges when given; when none did, the last ResizeException passes on.
int32_t layoutToFit(Device& device, XML_VIEWER_BOX& root, int32_t width, int32_t viewportWidth,
                    int32_t viewportHeight, int maxWidenings = 16, RectBorder* edges = nullptr,
                    int32_t maxWidth = int32_t{1} << 30);

// Moves a laid-out line with its chunks and their boxes.
void moveLine(XML_LINE& line, int32_t dx, int32_t dy);

// The width of the part of the text from start that fits into available, and its
// number of bytes (whole characters): up to the last blank that fits; with force,
// without a blank, as many characters as fit.
int32_t fitWords(Device& device, int32_t available, bool force, const qor::STRING& text, int32_t start,
                 int32_t& count);
// The width of the characters from start that lie left of x, and their bytes; never
// the whole rest of the text.
int32_t fitChars(Device& device, int32_t x, const qor::STRING& text, int32_t start, int32_t& count);

// A table or inline-table: the column widths of its cells.
class XML_TABLE_VIEWER_BOX : public XML_VIEWER_BOX {
public:
    using XML_VIEWER_BOX::XML_VIEWER_BOX;
    XML_VIEWER_BOX_PTR createChildBox(int display, int32_t itemNumber) override;
    void buildBoxes(Device& device, qor::xml::Element* element, XML_VIEWER_BOX* parent) override;
    // Columns fitted into the width, groups stacked (table_layout.cpp).
    int32_t layout(Device& device, int32_t x, int32_t y, int32_t width, int32_t viewportWidth, int32_t viewportHeight,
                   RectBorder& out) override;
    // Raises each column's fixed width to its cells' widths and its natural width to
    // its cells' widths laid out without one.
    void measureColumns(Device& device, int32_t viewportWidth, int32_t viewportHeight);

    qor::PODarray<int32_t> fixedColumnWidths;
    qor::PODarray<int32_t> columnWidths;
};

class XML_TABLE_GROUP_VIEWER_BOX : public XML_VIEWER_BOX {
public:
    using XML_VIEWER_BOX::XML_VIEWER_BOX;
    XML_VIEWER_BOX_PTR createChildBox(int display, int32_t itemNumber) override;
    void buildBoxes(Device& device, qor::xml::Element* element, XML_VIEWER_BOX* parent) override;
    // Rows stacked (table_layout.cpp).
    int32_t layout(Device& device, int32_t x, int32_t y, int32_t width, int32_t viewportWidth, int32_t viewportHeight,
                   RectBorder& out) override;
};

class XML_TABLE_ROW_VIEWER_BOX : public XML_VIEWER_BOX {
public:
    using XML_VIEWER_BOX::XML_VIEWER_BOX;
    XML_VIEWER_BOX_PTR createChildBox(int display, int32_t itemNumber) override;
    void buildBoxes(Device& device, qor::xml::Element* element, XML_VIEWER_BOX* parent) override;
    // Cells side by side in their columns' widths (table_layout.cpp).
    int32_t layout(Device& device, int32_t x, int32_t y, int32_t width, int32_t viewportWidth, int32_t viewportHeight,
                   RectBorder& out) override;
};

class XML_TABLE_CELL_VIEWER_BOX : public XML_VIEWER_BOX {
public:
    using XML_VIEWER_BOX::XML_VIEWER_BOX;
    void buildBoxes(Device& device, qor::xml::Element* element, XML_VIEWER_BOX* parent) override;
};

// Adds one node's content to the box: a text node as a run, any other node's visible
// children merged into the box or boxed (addChildBox). depth is the node's depth below
// the root.
void addContent(XML_VIEWER_BOX& box, Device& device, qor::xml::Element* node, int32_t depth);
// Creates the child element's box, files it into the box's items or childBoxes and
// builds it. An element without tag whose value is blank gets none.
void addChildBox(XML_VIEWER_BOX& box, Device& device, qor::xml::Element* element, int display, int position,
                 int32_t itemNumber, int32_t depth);

} // namespace frond
