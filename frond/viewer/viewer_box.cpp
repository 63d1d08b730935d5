/*
 * Turns the styled document tree into boxes by two functions that call each other: addContent
 * walks a node's children and merges plain inline ones into the current box, while addChildBox
 * makes, files and builds a box for the rest. Virtual createChildBox picks the kind of the next
 * box down, and virtual buildBoxes decides whether that box shows the element itself or wraps it
 * in an anonymous level and passes it on. Parent link, display and depth must be set before
 * content is added, because the steps below read them. findElementPosition works on the finished
 * tree and reads the lines that a layout has filled, so it finds nothing before one.
 */
#include "frond/viewer/viewer_box.h"

#include "frond/viewer/keywords.h"
#include "frond/viewer/style_units.h"
#include "frond/viewer/text_runs.h"
#include "qor/charset.h"
#include "qor/xml/node.h"
#include "qor/xml/parser.h"

#include <cstdlib>

namespace frond {

namespace {

using qor::xml::Element;

// A CSS width or height: in percent when the text ends in '%' (the integer at its
// start), else in pixels; both -1 when the text is empty.
void readExtent(Device& device, const qor::STRING& text, const Element* element, int32_t& pixels, int32_t& percent)
{
    pixels = -1;
    percent = -1;
    // At most one of the two is set, so the -1 in the other tells which unit was given: "50%"
    // leaves pixels at -1 and sets percent to 50.
    if (text.isEmpty())
        return;
    if (text.endsWith("%"))
        percent = static_cast<int32_t>(std::atol(text.getText()));
    else
        pixels = toPixels(device, text, element);
}

int borderStyle(const qor::css::Value& side, const qor::css::Value& all)
{
    // The side's own style wins; the common one counts only where the side says nothing.
    return keywordIndex(side.text.isEmpty() ? all.text : side.text, borderStyleKeywords);
}

bool isBlank(const qor::STRING& text)
{
    // An empty text passes the loop untouched and counts as blank.
    for (int i = 0; i < text.getLength(); ++i)
        if (!qor::isCSpace(text.charAt(i)))
            return false;
    return true;
}

// Drops the blank runs at the start of the box, after another blank run and just
// before a box item; a blank run between text and the end of the box stays.
void dropBlankRuns(qor::Array<XML_VIEWER_ITEM>& items)
{
    // Starts true so that leading blanks go. It is set again after a kept blank and after a box
    // that swallowed one, and cleared only by real text.
    bool dropNext = true;
    bool pending = false;
    uint32_t remembered = 0;
    // The index moves on only when an item stays, because a removal shifts the next item into the
    // current slot. Text, blank, box, blank, text becomes text, box, text: the box removes the
    // blank before it, and the one after it goes because dropNext is set.
    for (uint32_t i = 0; i < items.size();) {
        const XML_VIEWER_ITEM& item = items[i];
        if (item.box) {
            if (pending) {
                // The remembered blank lies directly before the box, so its removal moves the box
                // to i - 1 and leaves i on the item after the box. The reference to the item must
                // not be used after this.
                items.removeElementAt(remembered);
                pending = false;
                dropNext = true;
            } else {
                ++i;
            }
        } else if (isBlank(item.text)) {
            if (dropNext) {
                items.removeElementAt(i);
                pending = false;
            } else {
                remembered = i;
                dropNext = true;
                pending = true;
                ++i;
            }
        } else {
            dropNext = false;
            pending = false;
            ++i;
        }
    }
}

struct RunFlags {
    uint8_t wrap, preserveSpaces, preserveNewlines;
};

// By white-space index; an unknown value is handled as "normal", as CSS handles an
// invalid one.
RunFlags runFlags(int whiteSpace)
{
    // The values are wrap, preserveSpaces and preserveNewlines in that order: pre-line's 1, 0, 1
    // breaks lines, collapses blanks and keeps line feeds.
    switch (whiteSpace) {
    case whiteSpaceNowrap:
        return {0, 0, 0};
    case whiteSpacePre:
        return {0, 1, 1};
    case whiteSpacePreWrap:
        return {1, 1, 1};
    case whiteSpacePreLine:
        return {1, 0, 1};
    default:
        return {1, 0, 0};
    }
}

// The cell's column gets an entry in the column arrays of the table three levels up.
void reserveColumn(const XML_VIEWER_BOX& cell)
{
    const XML_VIEWER_BOX* row = cell.parent;
    const XML_VIEWER_BOX* group = row ? row->parent : nullptr;
    auto* table = dynamic_cast<XML_TABLE_VIEWER_BOX*>(group ? group->parent : nullptr);
    // The number becomes an unsigned index below, so a negative one must stop here, as must a cell
    // whose third ancestor is no table.
    if (!table || cell.itemNumber < 0)
        return;
    // Access by index grows the array, so a row with more cells than those before it widens the
    // table. Later rows write the same zero again, which loses nothing as long as measuring starts
    // after the tree is built.
    table->fixedColumnWidths.elementAt(static_cast<uint32_t>(cell.itemNumber)) = 0;
    table->columnWidths.elementAt(static_cast<uint32_t>(cell.itemNumber)) = 0;
}

int displayOf(const Element* element) { return keywordIndex(element->getStyles()->display.text, displayKeywords); }
int positionOf(const Element* element)
{
    return keywordIndex(element->getStyles()->position.text, positionKeywords);
}

// A table-kind box that does not show the element itself wraps it: the element becomes
// the child of an anonymous box of the given display.
void buildAnonymous(XML_VIEWER_BOX& box, Device& device, Element* element, XML_VIEWER_BOX* parent, int display)
{
    // Parent and display come first: addChildBox files the child by this box's display, and the
    // boxes below climb the parent links for styles and columns. The element stays null, which
    // marks the box as anonymous.
    box.parent = parent;
    box.display = display;
    // The wrapped element keeps its number and depth, since an anonymous level is no level of the
    // document. The second of two cells placed directly in a table passes its number 1 through
    // group and row down to its cell box, and so lands in column 1.
    addChildBox(box, device, element, displayOf(element), positionOf(element), box.itemNumber, box.elementDepth);
}

} // namespace

XML_VIEWER_BOX::XML_VIEWER_BOX(int32_t itemNumber) : qor::SharedObject(true), itemNumber(itemNumber) {}

XML_VIEWER_BOX::~XML_VIEWER_BOX() = default;

XML_VIEWER_BOX_PTR XML_VIEWER_BOX::createChildBox(int display, int32_t itemNumber)
{
    // Any table kind starts with a whole table, whatever part the element is. A lone table row in
    // a block gets a table box, that one wraps it in a group box, and the group's child is the row
    // box that shows it.
    if (display >= displayInlineTable)
        return XML_VIEWER_BOX_PTR(new XML_TABLE_VIEWER_BOX(itemNumber));
    return XML_VIEWER_BOX_PTR(new XML_VIEWER_BOX(itemNumber));
}

void XML_VIEWER_BOX::buildBoxes(Device& device, Element* shown, XML_VIEWER_BOX* parentBox)
{
    // Set before the content is added, because getBoxStyles reads the white-space handling of the
    // box's texts from it.
    element = shown;
    parent = parentBox;
    const qor::css::Styles& styles = *shown->getStyles();
    marginLeft = toPixels(device, styles.marginLeft.text, shown);
    marginRight = toPixels(device, styles.marginRight.text, shown);
    marginTop = toPixels(device, styles.marginTop.text, shown);
    marginBottom = toPixels(device, styles.marginBottom.text, shown);
    paddingLeft = toPixels(device, styles.paddingLeft.text, shown);
    paddingRight = toPixels(device, styles.paddingRight.text, shown);
    paddingTop = toPixels(device, styles.paddingTop.text, shown);
    paddingBottom = toPixels(device, styles.paddingBottom.text, shown);
    readExtent(device, styles.width.text, shown, width, widthPercent);
    readExtent(device, styles.height.text, shown, height, heightPercent);
    position = keywordIndex(styles.position.text, positionKeywords);
    // Needed by addContent below: the display decides whether inline children may merge into this
    // box and where child boxes are filed.
    display = keywordIndex(styles.display.text, displayKeywords);
    listStyleType = keywordIndex(styles.listStyleType.text, listStyleKeywords);
    borderLeftStyle = borderStyle(styles.borderLeftStyle, styles.borderStyle);
    borderRightStyle = borderStyle(styles.borderRightStyle, styles.borderStyle);
    borderTopStyle = borderStyle(styles.borderTopStyle, styles.borderStyle);
    borderBottomStyle = borderStyle(styles.borderBottomStyle, styles.borderStyle);
    borderLeftWidth = toPixels(device, styles.borderLeftWidth.text, shown);
    borderRightWidth = toPixels(device, styles.borderRightWidth.text, shown);
    borderTopWidth = toPixels(device, styles.borderTopWidth.text, shown);
    borderBottomWidth = toPixels(device, styles.borderBottomWidth.text, shown);
    addContent(*this, device, shown, elementDepth);
    // Must come last, since whether a blank run stays depends on its neighbours on both sides.
    dropBlankRuns(items);
}

// An anonymous box has no element, so it answers with the styles of the nearest ancestor that has
// one.
qor::css::Styles* XML_VIEWER_BOX::getBoxStyles() const
{
    for (const XML_VIEWER_BOX* box = this; box; box = box->parent)
        if (box->element)
            return box->element->getStyles();
    return nullptr;
}

XML_VIEWER_BOX_PTR XML_TABLE_VIEWER_BOX::createChildBox(int, int32_t itemNumber)
{
    // The child's display is ignored: whatever stands in a table gets a group box, and that box's
    // buildBoxes wraps the element if it is no group. Groups and rows do the same one level down.
    return XML_VIEWER_BOX_PTR(new XML_TABLE_GROUP_VIEWER_BOX(itemNumber));
}

void XML_TABLE_VIEWER_BOX::buildBoxes(Device& device, Element* shown, XML_VIEWER_BOX* parentBox)
{
    const int shownDisplay = displayOf(shown);
    if (shownDisplay == displayInlineTable || shownDisplay == displayTable)
        XML_VIEWER_BOX::buildBoxes(device, shown, parentBox);
    else if (shownDisplay > displayTable)
        buildAnonymous(*this, device, shown, parentBox, displayTable);
    else
        parent = parentBox; // no table kind: nothing to show
}

XML_VIEWER_BOX_PTR XML_TABLE_GROUP_VIEWER_BOX::createChildBox(int, int32_t itemNumber)
{
    return XML_VIEWER_BOX_PTR(new XML_TABLE_ROW_VIEWER_BOX(itemNumber));
}

void XML_TABLE_GROUP_VIEWER_BOX::buildBoxes(Device& device, Element* shown, XML_VIEWER_BOX* parentBox)
{
    const int shownDisplay = displayOf(shown);
    if (shownDisplay >= displayTableHeaderGroup && shownDisplay <= displayTableFooterGroup)
        XML_VIEWER_BOX::buildBoxes(device, shown, parentBox);
    else
        buildAnonymous(*this, device, shown, parentBox, displayTableRowGroup);
}

XML_VIEWER_BOX_PTR XML_TABLE_ROW_VIEWER_BOX::createChildBox(int, int32_t itemNumber)
{
    return XML_VIEWER_BOX_PTR(new XML_TABLE_CELL_VIEWER_BOX(itemNumber));
}

void XML_TABLE_ROW_VIEWER_BOX::buildBoxes(Device& device, Element* shown, XML_VIEWER_BOX* parentBox)
{
    if (displayOf(shown) == displayTableRow)
        XML_VIEWER_BOX::buildBoxes(device, shown, parentBox);
    else
        buildAnonymous(*this, device, shown, parentBox, displayTableRow);
}

void XML_TABLE_CELL_VIEWER_BOX::buildBoxes(Device& device, Element* shown, XML_VIEWER_BOX* parentBox)
{
    // The parent link must stand before reserveColumn, which climbs from the cell through row and
    // group to the table.
    parent = parentBox;
    reserveColumn(*this);
    const int shownDisplay = displayOf(shown);
    if (shownDisplay < displayInlineTable || shownDisplay > displayTableRow) {
        XML_VIEWER_BOX::buildBoxes(device, shown, parentBox);
        // Set only after the content is built: until then the box carried the element's own
        // display, and from here on it is a cell. A block placed directly in a row is filled as a
        // block and then becomes a cell.
        display = displayTableCell;
    } else {
        buildAnonymous(*this, device, shown, parentBox, displayTableCell);
    }
}

void addContent(XML_VIEWER_BOX& box, Device& device, Element* node, int32_t depth)
{
    if (auto* text = dynamic_cast<qor::xml::XmlText*>(node)) {
        // The white-space value comes from the box, not from an inline element that was merged
        // into it.
        const qor::css::Styles* styles = box.getBoxStyles();
        const RunFlags flags = runFlags(styles ? keywordIndex(styles->whiteSpace.text, whiteSpaceKeywords) : -1);
        XML_VIEWER_ITEM& item = box.items.elementAt(box.items.size());
        item.textNode = text;
        item.wrap = flags.wrap;
        item.preserveSpaces = flags.preserveSpaces;
        item.preserveNewlines = flags.preserveNewlines;
        // Conversion to UTF-8 comes before the white-space step, because tab stops count
        // characters: with spaces preserved, "a", a tab and "b" give seven blanks between the
        // letters.
        item.text = normalizeText(runText(text->getValue(qor::xml::plainOutput)), flags.preserveSpaces != 0,
                                  flags.preserveNewlines != 0);
        return;
    }
    // Elements below the nesting limit are left out; the texts of the last element
    // shown are its own.
    const bool atLimit = depth >= qor::xml::Parser::maxDepth;
    const uint32_t count = node->getNumObjects();
    // Starts at 0 in each call, so children of a merged inline element are numbered apart from
    // those of the box around it.
    int32_t counter = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Element* child = node->getElement(i);
        if (!child || !child->isVisible() || (atLimit && !dynamic_cast<qor::xml::XmlText*>(child)))
            continue;
        const qor::css::Styles& styles = *child->getStyles();
        const int p = keywordIndex(styles.position.text, positionKeywords);
        const int d = keywordIndex(styles.display.text, displayKeywords);
        const int f = keywordIndex(styles.cssFloat.text, floatKeywords);
        // Only a child that is in flow, plainly inline and not floated merges, and never into a
        // table, group or row box, whose children must each get a box of the next kind.
        if (p < positionAbsolute && d < displayInlineBlock && f < 1 &&
            (box.display < displayInlineTable || box.display > displayTableRow)) {
            // Merged inline levels count towards the nesting limit too, since this recursion goes
            // as deep as they do.
            addContent(box, device, child, depth + 1);
        } else {
            addChildBox(box, device, child, d, p, counter, depth + 1);
            // Raised after use, so the first counted child gets 0. For a list item, a block and
            // another list item, the list items get 0 and 1.
            if (d > displayBlock)
                ++counter;
        }
    }
}

void addChildBox(XML_VIEWER_BOX& box, Device& device, Element* element, int display, int position,
                 int32_t itemNumber, int32_t depth)
{
    // Without this, the white space between two table rows would get a row and a cell of its own.
    if (element->getTag().isEmpty() && isBlank(element->getValue(qor::xml::plainOutput)))
        return;
    XML_VIEWER_BOX_PTR child = box.createChildBox(display, itemNumber);
    child->elementDepth = depth;
    // Positioned boxes, inner table parts and all children of a table, group or row go to
    // childBoxes. A table or inline-table in an ordinary box stays among the items, in order with
    // the text.
    if (position > positionRelative || display > displayTable ||
        (box.display >= displayInlineTable && box.display <= displayTableRow)) {
        box.childBoxes.elementAt(box.childBoxes.size()) = child;
    } else {
        XML_VIEWER_ITEM& item = box.items.elementAt(box.items.size());
        item.box = child;
    }
    child->buildBoxes(device, element, &box);
}

} // namespace frond

namespace frond {

bool XML_VIEWER_BOX::findElementPosition(const qor::xml::Element* node, int32_t& x, int32_t& y,
                                         XML_CURSOR_POS& cursor)
{
    // Places the cursor on the first text chunk in the lines of this box alone: with any set,
    // whichever node it belongs to, else only one of the node itself. Chunks that carry a box have
    // no text and are skipped.
    const auto firstRun = [&](bool any) {
        for (uint32_t l = 0; l < lines.size(); ++l) {
            const XML_LINE& line = lines[l];
            for (uint32_t c = 0; c < line.chunks.size(); ++c) {
                const XML_LINE_CHUNK& chunk = line.chunks[c];
                if (!chunk.textNode || !chunk.text)
                    continue;
                if (!any && static_cast<const qor::xml::Element*>(chunk.textNode) != node)
                    continue;
                // The cursor holds a counted pointer to the box. Its position is the chunk's
                // start, a byte index in the whole run, which is above 0 for a chunk that
                // continues a run.
                cursor = {XML_VIEWER_BOX_PTR(this), static_cast<int32_t>(l), static_cast<int32_t>(c), chunk.start, 0};
                x = chunk.x;
                y = chunk.y;
                return true;
            }
        }
        return false;
    };
    // An element merged into another box has no box of its own and is no text node, so searching
    // for it gives false; its text node can be found.
    if (node && element == node && firstRun(true))
        return true;
    if (node && firstRun(false))
        return true;
    for (uint32_t c = 0; c < childBoxes.size(); ++c)
        if (childBoxes[c]->findElementPosition(node, x, y, cursor))
            return true;
    for (uint32_t i = 0; i < items.size(); ++i)
        if (items[i].box && items[i].box->findElementPosition(node, x, y, cursor))
            return true;
    return false;
}

} // namespace frond
