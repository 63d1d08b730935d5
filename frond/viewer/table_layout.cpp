// The layout of tables: the columns measured over every cell, fitted into the width
// given, the row groups and rows stacked and the cells placed side by side. A cell's
// content has the base layout. The table, group and row boxes take no account of their
// own margins, borders, paddings or CSS width.

#include "frond/viewer/keywords.h"
#include "frond/viewer/viewer_box.h"

#include <algorithm>
#include <cstdint>

namespace frond {

namespace {

int32_t saturate(int64_t value)
{
    constexpr int64_t limit = int64_t{1} << 30;
    return static_cast<int32_t>(std::clamp(value, -limit, limit));
}

// A cell laid out with another width set, which is put back also when the layout
// throws.
int32_t layOutCellWithWidth(Device& device, XML_VIEWER_BOX& cell, int32_t cellWidth, int32_t x, int32_t y,
                            int32_t width, int32_t viewportWidth, int32_t viewportHeight, RectBorder& out)
{
    struct Restore {
        XML_VIEWER_BOX& cell;
        int32_t width;
        ~Restore() { cell.width = width; }
    } restore{cell, cell.width};
    cell.width = cellWidth;
    return cell.layout(device, x, y, width, viewportWidth, viewportHeight, out);
}

// The width every table-kind box takes first: a cell of a percentage width or height
// takes its part of these.
void startTableKindLayout(XML_VIEWER_BOX& box, int32_t x, int32_t y, int32_t width, int32_t viewportHeight)
{
    box.left = x;
    box.top = y;
    box.right = saturate(int64_t{x} + width);
    box.bottom = saturate(int64_t{y} + viewportHeight);
    box.contentWidth = width;
    box.boxHeight = viewportHeight;
}

// Line k of a table or group: one chunk that carries the part laid out there.
void setPartLine(XML_VIEWER_BOX& box, uint32_t k, int32_t x, int32_t y, int32_t width, int32_t height,
                 const XML_VIEWER_BOX_PTR& part)
{
    XML_LINE& line = slotAt(box.lines, k);
    line.x = x;
    line.y = y;
    line.usedWidth = width;
    line.availableWidth = width;
    line.height = height;
    XML_LINE_CHUNK& chunk = slotAt(line.chunks, 0);
    chunk = XML_LINE_CHUNK{};
    chunk.x = x;
    chunk.y = y;
    chunk.box = part;
    chunk.width = width;
}

// The groups of a table or the rows of a group, laid out one below the other in the
// width, each on a line of its own of the line width. Returns their total height.
int64_t stackParts(XML_VIEWER_BOX& box, Device& device, int32_t x, int32_t y, int32_t width, int32_t lineWidth,
                   int32_t viewportWidth, int32_t viewportHeight)
{
    int32_t currentY = y;
    int64_t total = 0;
    for (uint32_t k = 0; k < box.childBoxes.size(); ++k) {
        RectBorder edges;
        const int32_t h =
            box.childBoxes.getStorage()[k]->layout(device, x, currentY, width, viewportWidth, viewportHeight, edges);
        setPartLine(box, k, x, currentY, lineWidth, h, box.childBoxes[k]);
        currentY = saturate(int64_t{currentY} + h);
        total += h;
    }
    return total;
}

// Whether a cell just laid out without a width takes the width of its content and
// holds text on one line at most (no boxes, no offsets): in any wider viewport every
// run fits as it did, so that its width stays.
bool textOnOneLine(const XML_VIEWER_BOX& cell)
{
    if (cell.display != displayTableCell || cell.widthPercent > 0 || cell.childBoxes.size() > 0 ||
        cell.lines.size() > 1 || !cell.layoutKeywords || cell.layoutKeywords->offsets)
        return false;
    for (uint32_t i = 0; i < cell.items.size(); ++i)
        if (cell.items[i].box)
            return false;
    return true;
}

} // namespace

void XML_TABLE_VIEWER_BOX::measureColumns(Device& device, int32_t viewportWidth, int32_t viewportHeight)
{
    // Groups and rows get the table's width and the viewport's height as their own
    // layout will give them, so that a cell of a percentage measures against them.
    for (uint32_t g = 0; g < childBoxes.size(); ++g) {
        XML_VIEWER_BOX& group = *childBoxes.getStorage()[g];
        group.contentWidth = contentWidth;
        group.boxHeight = viewportHeight;
        for (uint32_t r = 0; r < group.childBoxes.size(); ++r) {
            XML_VIEWER_BOX& row = *group.childBoxes.getStorage()[r];
            row.contentWidth = contentWidth;
            row.boxHeight = viewportHeight;
            for (uint32_t c = 0; c < row.childBoxes.size(); ++c) {
                XML_VIEWER_BOX& cell = *row.childBoxes.getStorage()[c];
                const auto column = static_cast<uint32_t>(std::max(cell.itemNumber, 0));
                int32_t& fixed = fixedColumnWidths.elementAt(column);
                if (cell.width > 0)
                    fixed = std::max(fixed, cell.width);
                // Laid out without a width, a cell takes the viewport's width; only a
                // percentage of its own takes the row's.
                const int32_t rowWidth = cell.widthPercent > 0 ? row.contentWidth : -1;
                const auto& known = cell.naturalWidth;
                if (!known || viewportWidth < known->fromViewportWidth || viewportWidth > known->toViewportWidth ||
                    known->viewportHeight != viewportHeight || known->rowWidth != rowWidth) {
                    RectBorder edges;
                    layOutCellWithWidth(device, cell, -1, 0, 0, viewportWidth, viewportWidth, viewportHeight, edges);
                    cell.naturalWidth = XML_VIEWER_BOX::NaturalWidth{
                        viewportWidth, textOnOneLine(cell) ? INT32_MAX : viewportWidth, viewportHeight, rowWidth,
                        saturate(int64_t{edges.right} - edges.left)};
                }
                int32_t& natural = columnWidths.elementAt(column);
                natural = std::max(natural, cell.naturalWidth->width);
            }
        }
    }
}

int32_t XML_TABLE_VIEWER_BOX::layout(Device& device, int32_t x, int32_t y, int32_t width, int32_t viewportWidth,
                                     int32_t viewportHeight, RectBorder& out)
{
    startTableKindLayout(*this, x, y, width, viewportHeight);
    measureColumns(device, viewportWidth, viewportHeight);
    int64_t sumFixed = 0;
    int64_t sumNatural = 0;
    for (uint32_t i = 0; i < columnWidths.size(); ++i) {
        int32_t& natural = columnWidths.getStorage()[i];
        const int32_t fixed = fixedColumnWidths.elementAt(i);
        natural = std::max(natural, fixed);
        sumFixed += fixed;
        sumNatural += natural;
    }
    if (width < sumFixed)
        throw ResizeException{saturate(sumFixed - width)};
    int32_t tableWidth = saturate(sumNatural);
    if (width < sumNatural) {
        int64_t flex = 0;
        for (uint32_t i = 0; i < columnWidths.size(); ++i)
            flex += int64_t{columnWidths[i]} - fixedColumnWidths[i];
        for (uint32_t i = 0; i < columnWidths.size(); ++i) {
            const int32_t fixed = fixedColumnWidths[i];
            const double share = static_cast<double>(int64_t{columnWidths[i]} - fixed) / static_cast<double>(flex);
            columnWidths.getStorage()[i] = saturate(fixed + static_cast<int64_t>((width - sumFixed) * share));
        }
        tableWidth = width;
    }
    const int64_t total = stackParts(*this, device, x, y, width, tableWidth, viewportWidth, viewportHeight);
    right = saturate(int64_t{x} + tableWidth);
    bottom = saturate(int64_t{top} + total);
    out = {left, top, right, bottom};
    return saturate(total);
}

int32_t XML_TABLE_GROUP_VIEWER_BOX::layout(Device& device, int32_t x, int32_t y, int32_t width, int32_t viewportWidth,
                                           int32_t viewportHeight, RectBorder& out)
{
    startTableKindLayout(*this, x, y, width, viewportHeight);
    const int64_t total = stackParts(*this, device, x, y, width, width, viewportWidth, viewportHeight);
    bottom = saturate(int64_t{top} + total);
    out = {left, top, right, bottom};
    return saturate(total);
}

int32_t XML_TABLE_ROW_VIEWER_BOX::layout(Device& device, int32_t x, int32_t y, int32_t width, int32_t viewportWidth,
                                         int32_t viewportHeight, RectBorder& out)
{
    startTableKindLayout(*this, x, y, width, viewportHeight);
    XML_LINE& line = slotAt(lines, 0);
    line.x = x;
    line.y = y;
    line.usedWidth = width;
    line.availableWidth = width;
    auto* table = dynamic_cast<XML_TABLE_VIEWER_BOX*>(parent ? parent->parent : nullptr);
    int32_t currentX = x;
    int32_t rowHeight = 0;
    for (uint32_t i = 0; i < childBoxes.size(); ++i) {
        XML_VIEWER_BOX& cell = *childBoxes.getStorage()[i];
        const auto column = static_cast<uint32_t>(std::max(cell.itemNumber, 0));
        const int32_t cw = table ? table->columnWidths.elementAt(column) : 0;
        RectBorder edges;
        const int32_t h =
            layOutCellWithWidth(device, cell, cw, currentX, y, cw, viewportWidth, viewportHeight, edges);
        XML_LINE_CHUNK& chunk = slotAt(lines.getStorage()[0].chunks, i);
        chunk = XML_LINE_CHUNK{};
        chunk.x = currentX;
        chunk.y = y;
        chunk.box = childBoxes[i];
        chunk.width = cw;
        rowHeight = std::max(rowHeight, h);
        currentX = saturate(int64_t{currentX} + cw);
    }
    lines.getStorage()[0].height = rowHeight;
    bottom = saturate(int64_t{y} + rowHeight);
    out = {left, top, right, bottom};
    return rowHeight;
}

} // namespace frond
