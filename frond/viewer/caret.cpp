// The caret's moves through lines, chunks and boxes, the hit test of a click and the
// two text edits. Lines and chunks are read with range checks: a cursor that names one
// its box no longer has raises IndexError instead of reading past the arrays.

#include "frond/device.h"
#include "frond/viewer/keywords.h"
#include "frond/viewer/style_units.h"
#include "frond/viewer/text_runs.h"
#include "frond/viewer/viewer_box.h"
#include "qor/charset.h"
#include "qor/xml/node.h"

#include <algorithm>
#include <string>
#include <utility>

namespace frond {

namespace {

// Looks the line up through the const operator, the one with the range check, and casts back only
// because the box itself came in non-const. A negative index is caught too: -1 becomes 4294967295
// as unsigned, which lies past the end.
XML_LINE& lineOf(XML_VIEWER_BOX& box, int32_t index)
{
    return const_cast<XML_LINE&>(std::as_const(box.lines)[static_cast<uint32_t>(index)]);
}

// Same checked access as lineOf, for a chunk of one line.
XML_LINE_CHUNK& chunkOf(XML_LINE& line, int32_t index)
{
    return const_cast<XML_LINE_CHUNK&>(std::as_const(line.chunks)[static_cast<uint32_t>(index)]);
}

// A chunk can also be neither run nor box, so callers test both cases. After true, textNode and
// text may be dereferenced.
bool isRun(const XML_LINE_CHUNK& chunk) { return !chunk.box && chunk.textNode && chunk.text; }

// One past the run's last byte, counted in the whole text: start 5 and length 3 give 8. The caret
// may stand there.
int32_t runEnd(const XML_LINE_CHUNK& chunk) { return chunk.start + chunk.length; }

// Replaces the whole cursor, its box included. charPos counts bytes from the start of the whole
// text, not of the run; xOffset is the distance from the chunk's left edge.
void place(XML_CURSOR_POS& cursor, XML_VIEWER_BOX* box, uint32_t line, uint32_t chunk, int32_t charPos,
           int32_t xOffset)
{
    cursor = {XML_VIEWER_BOX_PTR(box), static_cast<int32_t>(line), static_cast<int32_t>(chunk), charPos, xOffset};
}

// The device measures in its selected font, so the run's own font has to be selected first. An
// empty or reversed range gives 0.
int32_t widthOf(Device& device, const XML_LINE_CHUNK& run, int32_t from, int32_t to)
{
    selectFont(device, run.textNode, false);
    return to > from ? device.measureRange(*run.text, from, to) : 0;
}

// The index of the entry in a list of boxes, -1 when it is not there.
int indexIn(const qor::Array<XML_VIEWER_BOX_PTR>& boxes, const XML_VIEWER_BOX* box)
{
    for (uint32_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].get() == box)
            return static_cast<int>(i);
    return -1;
}

// Like indexIn, for items. An item of text has a null box and so does not match a real one.
int itemIndexOf(const qor::Array<XML_VIEWER_ITEM>& items, const XML_VIEWER_BOX* box)
{
    for (uint32_t i = 0; i < items.size(); ++i)
        if (items[i].box.get() == box)
            return static_cast<int>(i);
    return -1;
}

// Looks only at the line's own chunks, not inside their boxes; the callers climb one parent at a
// time, so the direct child is enough.
bool holdsBox(const XML_LINE& line, const XML_VIEWER_BOX* box)
{
    for (uint32_t c = 0; c < line.chunks.size(); ++c)
        if (line.chunks[c].box.get() == box)
            return true;
    return false;
}

// Only a character of one byte can be a blank; the length test keeps a byte of a longer character
// from being taken for white space.
bool isBlank(const qor::STRING& text, int32_t index)
{
    return characterLength(text, index) == 1 && qor::isCSpace(text.getText()[index]);
}

} // namespace

// ---- Ends of boxes ----

bool XML_VIEWER_BOX::firstPosition(XML_CURSOR_POS& cursor)
{
    // The first chunk of the first line is tried first, then the child boxes, then the boxes of
    // the items, each by recursion. When nothing gives a position the cursor is left as it was, so
    // callers can go on searching with it.
    if (lines.size() > 0 && lines[0].chunks.size() > 0) {
        const XML_LINE_CHUNK& chunk = lines[0].chunks[0];
        if (isRun(chunk)) {
            // The run's start: a leading blank the layout skipped stays behind the caret.
            place(cursor, this, 0, 0, chunk.start, 0);
            return true;
        }
        if (chunk.box && chunk.box->firstPosition(cursor))
            return true;
    }
    for (uint32_t i = 0; i < childBoxes.size(); ++i)
        if (childBoxes[i]->firstPosition(cursor))
            return true;
    for (uint32_t i = 0; i < items.size(); ++i)
        if (items[i].box && items[i].box->firstPosition(cursor))
            return true;
    return false;
}

// The mirror of firstPosition, from the last chunk backwards. The unsigned loops test before they
// decrement: a size of 3 visits 2, 1, 0 and a size of 0 visits nothing.
bool XML_VIEWER_BOX::lastPosition(XML_CURSOR_POS& cursor)
{
    if (lines.size() > 0 && lines[lines.size() - 1].chunks.size() > 0) {
        const uint32_t l = lines.size() - 1;
        const uint32_t c = lines[l].chunks.size() - 1;
        const XML_LINE_CHUNK& chunk = lines[l].chunks[c];
        if (isRun(chunk)) {
            place(cursor, this, l, c, runEnd(chunk), chunk.width);
            return true;
        }
        if (chunk.box && chunk.box->lastPosition(cursor))
            return true;
    }
    for (uint32_t i = childBoxes.size(); i-- > 0;)
        if (childBoxes[i]->lastPosition(cursor))
            return true;
    for (uint32_t i = items.size(); i-- > 0;)
        if (items[i].box && items[i].box->lastPosition(cursor))
            return true;
    return false;
}

// ---- Characters and words ----

bool XML_VIEWER_BOX::nextPosition(Device& device, XML_CURSOR_POS& cursor)
{
    // Tries four places in turn: the next character of the run, the next chunk, the line below,
    // then whatever follows this box in its parent. The result is false only at the end of the
    // last line of a box without a parent.
    XML_LINE& line = lineOf(*this, cursor.lineIndex);
    const XML_LINE_CHUNK& chunk = chunkOf(line, cursor.chunkIndex);
    if (isRun(chunk) && cursor.charPos < runEnd(chunk)) {
        // At least one byte is taken so that the caret moves on even when no character length is
        // found. A character of two bytes at 4 moves it to 6.
        const int n = std::max(characterLength(*chunk.text, cursor.charPos), 1);
        // The width is added before charPos changes, since the old charPos is where the measured
        // range begins.
        cursor.xOffset += widthOf(device, chunk, cursor.charPos, cursor.charPos + n);
        cursor.charPos += n;
        return true;
    }
    const auto c = static_cast<uint32_t>(cursor.chunkIndex);
    if (c + 1 < line.chunks.size()) {
        const XML_LINE_CHUNK& next = line.chunks[c + 1];
        if (isRun(next))
            place(cursor, this, static_cast<uint32_t>(cursor.lineIndex), c + 1, next.start, 0);
        else if (next.box)
            next.box->firstPosition(cursor);
        return true;
    }
    const auto l = static_cast<uint32_t>(cursor.lineIndex);
    if (l + 1 < lines.size()) {
        if (lines[l + 1].chunks.size() > 0) {
            const XML_LINE_CHUNK& first = lines[l + 1].chunks[0];
            if (isRun(first))
                place(cursor, this, l + 1, 0, first.start, 0);
            else if (first.box)
                first.box->firstPosition(cursor);
        }
        return true;
    }
    if (parent) {
        parent->positionAfterChild(this, cursor);
        return true;
    }
    return false;
}

bool XML_VIEWER_BOX::previousPosition(Device& device, XML_CURSOR_POS& cursor)
{
    // The same four places as in nextPosition, backwards. For the line above and the parent, the
    // result tells whether a position was found there.
    XML_LINE& line = lineOf(*this, cursor.lineIndex);
    const XML_LINE_CHUNK& chunk = chunkOf(line, cursor.chunkIndex);
    if (isRun(chunk) && chunk.start < cursor.charPos) {
        // The byte before the caret may be the last of a longer character: with the caret at 7
        // behind a character on bytes 4 to 6, characterStart takes 6 back to 4. The maximum keeps
        // the caret inside this run.
        const int from = std::max(characterStart(*chunk.text, cursor.charPos - 1), chunk.start);
        cursor.xOffset -= widthOf(device, chunk, from, cursor.charPos);
        cursor.charPos = from;
        return true;
    }
    if (cursor.chunkIndex > 0) {
        const auto c = static_cast<uint32_t>(cursor.chunkIndex - 1);
        const XML_LINE_CHUNK& previous = line.chunks[c];
        if (isRun(previous))
            place(cursor, this, static_cast<uint32_t>(cursor.lineIndex), c, runEnd(previous), previous.width);
        else if (previous.box)
            previous.box->lastPosition(cursor);
        return true;
    }
    if (cursor.lineIndex > 0) {
        const auto l = static_cast<uint32_t>(cursor.lineIndex - 1);
        const XML_LINE& above = lines[l];
        // Without chunks, size() - 1 below would wrap around to the largest unsigned number.
        if (above.chunks.size() == 0)
            return false;
        const uint32_t c = above.chunks.size() - 1;
        const XML_LINE_CHUNK& last = above.chunks[c];
        if (isRun(last)) {
            place(cursor, this, l, c, runEnd(last), last.width);
            return true;
        }
        return last.box && last.box->lastPosition(cursor);
    }
    return parent && parent->positionBeforeChild(this, cursor);
}

bool XML_VIEWER_BOX::nextWordPosition(Device& device, XML_CURSOR_POS& cursor)
{
    // Skips the rest of the word and then the blanks after it, within this run only; at the run's
    // end it is a single step. In "ab  cd" the caret goes from 0 past "ab" to 2 and on to 4. From
    // 2 the first loop does nothing and the caret reaches 4 as well.
    const XML_LINE_CHUNK& chunk = chunkOf(lineOf(*this, cursor.lineIndex), cursor.chunkIndex);
    if (!isRun(chunk) || cursor.charPos >= runEnd(chunk))
        return nextPosition(device, cursor);
    const qor::STRING& text = *chunk.text;
    const int32_t end = runEnd(chunk);
    int32_t to = cursor.charPos;
    while (to < end && !isBlank(text, to))
        to += std::max(characterLength(text, to), 1);
    while (to < end && isBlank(text, to))
        ++to;
    // The step over a character is not checked against the run's end, so the sum is cut back to
    // it.
    to = std::min(to, end);
    cursor.xOffset += widthOf(device, chunk, cursor.charPos, to);
    cursor.charPos = to;
    return true;
}

bool XML_VIEWER_BOX::previousWordPosition(Device& device, XML_CURSOR_POS& cursor)
{
    // Blanks are skipped before the word here, the reverse of nextWordPosition, so that the caret
    // lands on the start of a word. In "ab  cd" it goes from 4 over the blanks to 2 and then to 0.
    const XML_LINE_CHUNK& chunk = chunkOf(lineOf(*this, cursor.lineIndex), cursor.chunkIndex);
    if (!isRun(chunk) || cursor.charPos <= chunk.start)
        return previousPosition(device, cursor);
    const qor::STRING& text = *chunk.text;
    const int32_t from = cursor.charPos;
    int32_t to = from;
    while (to > chunk.start && isBlank(text, to - 1))
        --to;
    while (to > chunk.start && !isBlank(text, to - 1))
        to = std::max(characterStart(text, to - 1), chunk.start);
    cursor.xOffset -= widthOf(device, chunk, to, from);
    cursor.charPos = to;
    return true;
}

void XML_VIEWER_BOX::lineStartPosition(XML_CURSOR_POS& cursor)
{
    // The chunk is looked up before the cursor is written: a line without chunks raises and leaves
    // the cursor unchanged.
    XML_LINE& line = lineOf(*this, cursor.lineIndex);
    const XML_LINE_CHUNK& first = chunkOf(line, 0);
    cursor.chunkIndex = 0;
    cursor.charPos = first.start;
    cursor.xOffset = 0;
}

void XML_VIEWER_BOX::lineEndPosition(XML_CURSOR_POS& cursor)
{
    XML_LINE& line = lineOf(*this, cursor.lineIndex);
    // For a line without chunks this is -1, which the range check of chunkOf refuses.
    const auto c = static_cast<int32_t>(line.chunks.size()) - 1;
    const XML_LINE_CHUNK& last = chunkOf(line, c);
    cursor.chunkIndex = c;
    cursor.charPos = runEnd(last);
    cursor.xOffset = last.width;
}

// ---- Lines ----

bool XML_VIEWER_BOX::lineUp(Device& device, XML_CURSOR_POS& cursor)
{
    const XML_LINE_CHUNK& chunk = chunkOf(lineOf(*this, cursor.lineIndex), cursor.chunkIndex);
    // The caret's x in the coordinates of the chunks. It is handed on unchanged through parents
    // and nested boxes, so that the caret keeps its column when it leaves this box.
    const int32_t x = chunk.x + cursor.xOffset;
    // The last argument, false, makes a box found in that line be entered by its last line, the
    // nearest one when coming from below; lineDown passes true for the first.
    if (cursor.lineIndex > 0)
        return findPositionInLine(device, static_cast<uint32_t>(cursor.lineIndex - 1), x, cursor, false);
    return parent && parent->lineAboveChild(device, this, cursor, x);
}

bool XML_VIEWER_BOX::lineDown(Device& device, XML_CURSOR_POS& cursor)
{
    const XML_LINE_CHUNK& chunk = chunkOf(lineOf(*this, cursor.lineIndex), cursor.chunkIndex);
    const int32_t x = chunk.x + cursor.xOffset;
    if (static_cast<uint32_t>(cursor.lineIndex) + 1 < lines.size())
        return findPositionInLine(device, static_cast<uint32_t>(cursor.lineIndex + 1), x, cursor, true);
    return parent && parent->lineBelowChild(device, this, cursor, x);
}

bool XML_VIEWER_BOX::lineBelowChild(Device& device, const XML_VIEWER_BOX* child, XML_CURSOR_POS& cursor, int32_t x)
{
    // The last line is left out because nothing lies below it: a child there, or one in no line,
    // goes straight to the parent.
    for (uint32_t l = 0; l + 1 < lines.size(); ++l) {
        if (!holdsBox(lines[l], child))
            continue;
        // Lines that give no position, such as an empty box's, are passed over.
        for (uint32_t below = l + 1; below < lines.size(); ++below)
            if (findPositionInLine(device, below, x, cursor, true))
                return true;
        break;
    }
    return parent && parent->lineBelowChild(device, this, cursor, x);
}

bool XML_VIEWER_BOX::lineAboveChild(Device& device, const XML_VIEWER_BOX* child, XML_CURSOR_POS& cursor, int32_t x)
{
    // A single line has nothing above it, so the parent is asked at once.
    if (lines.size() >= 2) {
        for (uint32_t l = lines.size(); l-- > 0;) {
            if (!holdsBox(lines[l], child))
                continue;
            for (uint32_t above = l; above-- > 0;)
                if (findPositionInLine(device, above, x, cursor, false))
                    return true;
            break;
        }
    }
    return parent && parent->lineAboveChild(device, this, cursor, x);
}

// ---- Leaving a child sideways ----

bool XML_VIEWER_BOX::positionAfterChild(const XML_VIEWER_BOX* child, XML_CURSOR_POS& cursor)
{
    // A child may stand among the items, among the child boxes or in a chunk of a line, and the
    // three are tried in this order. A following item of text has no box; its runs are found
    // through the lines.
    const int item = itemIndexOf(items, child);
    if (item >= 0 && static_cast<uint32_t>(item) + 1 < items.size()) {
        const XML_VIEWER_BOX_PTR& next = items[static_cast<uint32_t>(item) + 1].box;
        if (next && next->firstPosition(cursor))
            return true;
    }
    const int childIndex = indexIn(childBoxes, child);
    if (childIndex >= 0 && static_cast<uint32_t>(childIndex) + 1 < childBoxes.size() &&
        childBoxes[static_cast<uint32_t>(childIndex) + 1]->firstPosition(cursor))
        return true;
    for (uint32_t l = 0; l < lines.size(); ++l) {
        const XML_LINE& line = lines[l];
        for (uint32_t c = 0; c < line.chunks.size(); ++c) {
            if (line.chunks[c].box.get() != child)
                continue;
            // The chunks after the child, in its line and the lines below: a run gives
            // its start, a box its first position; a box without one is passed over.
            for (uint32_t nl = l, nc = c + 1; nl < lines.size(); ++nl, nc = 0)
                for (; nc < lines[nl].chunks.size(); ++nc) {
                    const XML_LINE_CHUNK& next = lines[nl].chunks[nc];
                    if (isRun(next)) {
                        place(cursor, this, nl, nc, next.start, 0);
                        return true;
                    }
                    if (next.box && next.box->firstPosition(cursor))
                        return true;
                }
            return parent && parent->positionAfterChild(this, cursor);
        }
    }
    // Reached by a child that no line carries, such as a float or a box laid out apart. This box
    // is then the child that its parent looks for.
    return parent && parent->positionAfterChild(this, cursor);
}

bool XML_VIEWER_BOX::positionBeforeChild(const XML_VIEWER_BOX* child, XML_CURSOR_POS& cursor)
{
    const int item = itemIndexOf(items, child);
    // Leaves out both -1, for not found, and 0, which has no item before it.
    if (item > 0) {
        const XML_VIEWER_BOX_PTR& previous = items[static_cast<uint32_t>(item) - 1].box;
        if (previous && previous->lastPosition(cursor))
            return true;
    }
    const int childIndex = indexIn(childBoxes, child);
    if (childIndex > 0 && childBoxes[static_cast<uint32_t>(childIndex) - 1]->lastPosition(cursor))
        return true;
    // Single-line boxes are searched too: the text before an inline box is reached.
    for (uint32_t l = lines.size(); l-- > 0;) {
        const XML_LINE& line = lines[l];
        for (uint32_t c = line.chunks.size(); c-- > 0;) {
            if (line.chunks[c].box.get() != child)
                continue;
            // The chunks before the child, back through the lines above.
            uint32_t pl = l;
            // Counts the chunks still to try in line pl. It is lowered before each read, so
            // starting at the child's index leaves the child itself out.
            uint32_t pc = c;
            for (;;) {
                while (pc > 0) {
                    const XML_LINE_CHUNK& previous = lines[pl].chunks[--pc];
                    if (isRun(previous)) {
                        place(cursor, this, pl, pc, runEnd(previous), previous.width);
                        return true;
                    }
                    if (previous.box && previous.box->lastPosition(cursor))
                        return true;
                }
                if (pl == 0)
                    break;
                // The full count makes the last chunk of the line above the next one read; an
                // empty line gives 0 and is passed over.
                pc = lines[--pl].chunks.size();
            }
            return parent && parent->positionBeforeChild(this, cursor);
        }
    }
    return parent && parent->positionBeforeChild(this, cursor);
}

// ---- The hit test ----

qor::xml::XmlText* XML_VIEWER_BOX::findPositionAt(Device& device, int32_t x, int32_t y, int32_t scrollX,
                                                  int32_t scrollY, XML_CURSOR_POS& cursor)
{
    // Nested boxes are asked before this box's own lines, so the innermost text under the point
    // wins. A null result leaves the cursor untouched.
    for (uint32_t i = 0; i < childBoxes.size(); ++i)
        if (qor::xml::XmlText* hit = childBoxes[i]->findPositionAt(device, x, y, scrollX, scrollY, cursor))
            return hit;
    for (uint32_t i = 0; i < items.size(); ++i)
        if (items[i].box)
            if (qor::xml::XmlText* hit = items[i].box->findPositionAt(device, x, y, scrollX, scrollY, cursor))
                return hit;
    // Document coordinates, 64 bits wide: a fixed box does not scroll.
    int64_t px = x;
    int64_t py = y;
    if (position != positionFixed) {
        px += scrollX;
        py += scrollY;
    }
    qor::xml::XmlText* result = nullptr;
    // The search goes on after a hit, and a later one replaces it. Edges count on both sides: with
    // lines at y 0 and 20, both 20 high, a point at 20 lies in both, and the lower line wins if it
    // has a run there.
    for (uint32_t l = 0; l < lines.size(); ++l) {
        const XML_LINE& line = lines[l];
        if (!(line.x <= px && px <= int64_t{line.x} + line.usedWidth && line.y <= py &&
              py <= int64_t{line.y} + line.height))
            continue;
        for (uint32_t c = 0; c < line.chunks.size(); ++c) {
            const XML_LINE_CHUNK& chunk = line.chunks[c];
            if (!isRun(chunk) || !(chunk.x <= px && px <= int64_t{chunk.x} + chunk.width))
                continue;
            selectFont(device, chunk.textNode, false);
            int32_t n = 0;
            int32_t w = fitChars(device, static_cast<int32_t>(px - chunk.x), *chunk.text, chunk.start, n);
            // fitChars searches to the end of the whole text, not of the run, so a click near the
            // right edge can count characters of the next line. They are cut off and the width
            // laid out for the run is used.
            if (n >= chunk.length) {
                n = chunk.length;
                w = chunk.width;
            }
            place(cursor, this, l, c, chunk.start + n, w);
            result = chunk.textNode;
            break;
        }
    }
    // A point inside the box but on no run, such as the space after a short line, puts the caret
    // at the end of the box's last run.
    if (result || !(left <= px && px <= right && top <= py && py <= bottom))
        return result;
    for (uint32_t l = lines.size(); l-- > 0;) {
        const XML_LINE& line = lines[l];
        for (uint32_t c = line.chunks.size(); c-- > 0;) {
            const XML_LINE_CHUNK& chunk = line.chunks[c];
            if (isRun(chunk)) {
                place(cursor, this, l, c, runEnd(chunk), chunk.width);
                return chunk.textNode;
            }
        }
    }
    return nullptr;
}

// ---- Editing ----

namespace {

// The item whose text the run shows.
XML_VIEWER_ITEM* itemOf(XML_VIEWER_BOX& box, const qor::STRING* text)
{
    // Compared by address, as the layout points each run at its item's text; two items of equal
    // wording stay apart.
    for (uint32_t i = 0; i < box.items.size(); ++i)
        if (&box.items[i].text == text)
            return &box.items.getStorage()[i];
    return nullptr;
}

// After an edit of a fitting line: the chunks behind the caret's move by dx, and the
// later runs of the same text start bytes later.
void shiftAfter(XML_VIEWER_BOX& box, uint32_t lineIndex, uint32_t chunkIndex, int32_t dx, int32_t bytes)
{
    XML_LINE& line = box.lines.getStorage()[lineIndex];
    const qor::STRING* text = line.chunks[chunkIndex].text;
    for (uint32_t c = chunkIndex + 1; c < line.chunks.size(); ++c) {
        XML_LINE_CHUNK& chunk = line.chunks.getStorage()[c];
        chunk.x += dx;
        // A box keeps its own coordinates for everything in it, so moving the chunk alone would
        // leave its content behind.
        if (chunk.box)
            chunk.box->moveBox(dx, 0);
        if (chunk.text == text)
            chunk.start += bytes;
    }
    // Lines below keep their x, as only the edited line changed its width; just the byte offsets
    // move. After two bytes are inserted, a run of this text that started at 6 starts at 8.
    for (uint32_t l = lineIndex + 1; l < box.lines.size(); ++l) {
        XML_LINE& later = box.lines.getStorage()[l];
        for (uint32_t c = 0; c < later.chunks.size(); ++c) {
            XML_LINE_CHUNK& chunk = later.chunks.getStorage()[c];
            if (chunk.text == text)
                chunk.start += bytes;
        }
    }
}

bool sameBytes(const qor::STRING& text, const std::string& bytes)
{
    // The lengths are compared first, because std::equal reads as many bytes from the text as the
    // string has.
    return static_cast<std::size_t>(text.getLength()) == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), text.getText());
}

} // namespace

qor::xml::XmlText* XML_VIEWER_BOX::insertCharacter(Device& device, const ViewerView& view, XML_CURSOR_POS& cursor,
                                                   uint32_t character, bool& relayout)
{
    // A null result means that nothing was changed. With a node returned, relayout false says that
    // the line was adjusted and drawn here; true says that the node and text are changed but the
    // box's measures are not, so it has to be laid out again.
    relayout = false;
    if (!cursor.box)
        return nullptr;
    XML_LINE& line = lineOf(*this, cursor.lineIndex);
    XML_LINE_CHUNK& chunk = chunkOf(line, cursor.chunkIndex);
    XML_VIEWER_ITEM* item = isRun(chunk) ? itemOf(*this, chunk.text) : nullptr;
    if (!item)
        return nullptr;
    qor::xml::XmlText* node = chunk.textNode;
    const bool spaces = item->preserveSpaces != 0;
    const bool feeds = item->preserveNewlines != 0;
    const int32_t at = std::clamp(cursor.charPos, chunk.start, runEnd(chunk));

    // The caret counts bytes of the shown text, while the edit goes into the node's value. Where
    // white space collapses the two differ: "a  b" has four bytes but shows three. The index is
    // therefore translated before the insertion.
    const qor::STRING value = node->getValue(qor::xml::plainOutput);
    int valueEnd = 0;
    const qor::STRING newValue = insertIntoValue(value, valueIndexBefore(value, spaces, feeds, at), character, valueEnd);
    const std::string bytes = utf8Of(character);
    const auto n = static_cast<int32_t>(bytes.size());
    std::string edited(item->text.getText(), static_cast<std::size_t>(item->text.getLength()));
    edited.insert(static_cast<std::size_t>(at), bytes);
    qor::STRING shown = shownText(newValue, spaces, feeds);
    node->setValue(newValue);
    if (!sameBytes(shown, edited)) {
        // The value shows otherwise than the run with the character would (a blank
        // typed next to one that it collapses into): the run takes what it shows.
        item->text = std::move(shown);
        item->measures.reset();
        cursor.charPos = displayIndexOf(newValue, spaces, feeds, valueEnd);
        relayout = true;
        return node;
    }
    item->text = std::move(shown);
    // The layout knows kept measures again only by the device's id and the text's length; another
    // text of the same length would be laid out with the old widths.
    item->measures.reset();
    chunk.length += n;
    // Measured after item->text took the new text, which the chunk points at: only there do the
    // bytes at to at + n hold the new character.
    const int32_t w = widthOf(device, chunk, at, at + n);
    cursor.charPos = at + n;
    cursor.xOffset += w;
    // A line filled exactly still fits. With 95 used, 100 available and a character 8 wide, the
    // sum of 103 asks for a new layout, which may break the line elsewhere.
    if (int64_t{line.usedWidth} + w > line.availableWidth) {
        relayout = true;
        return node;
    }
    line.usedWidth += w;
    chunk.width += w;
    shiftAfter(*this, static_cast<uint32_t>(cursor.lineIndex), static_cast<uint32_t>(cursor.chunkIndex), w, n);
    drawLine(device, view, static_cast<uint32_t>(cursor.lineIndex), true);
    return node;
}

qor::xml::XmlText* XML_VIEWER_BOX::deleteCharacter(Device& device, const ViewerView& view, XML_CURSOR_POS& cursor,
                                                   bool& relayout)
{
    relayout = false;
    if (!cursor.box)
        return nullptr;
    XML_LINE& line = lineOf(*this, cursor.lineIndex);
    XML_LINE_CHUNK& chunk = chunkOf(line, cursor.chunkIndex);
    XML_VIEWER_ITEM* item = isRun(chunk) ? itemOf(*this, chunk.text) : nullptr;
    // The character after the caret is the one deleted, and only within this run: at its end
    // nothing happens, even when another chunk follows.
    if (!item || cursor.charPos >= runEnd(chunk))
        return nullptr;
    qor::xml::XmlText* node = chunk.textNode;
    const bool spaces = item->preserveSpaces != 0;
    const bool feeds = item->preserveNewlines != 0;
    const int32_t at = std::max(cursor.charPos, chunk.start);
    const int32_t n = std::max(characterLength(item->text, at), 1);

    const qor::STRING value = node->getValue(qor::xml::plainOutput);
    const ValueSpan span = valueSpanOf(value, spaces, feeds, at);
    const qor::STRING newValue = eraseFromValue(value, span);
    std::string edited(item->text.getText(), static_cast<std::size_t>(item->text.getLength()));
    edited.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
    qor::STRING shown = shownText(newValue, spaces, feeds);
    node->setValue(newValue);
    if (!sameBytes(shown, edited)) {
        // A tab shown as blanks went, or white space now collapses otherwise.
        item->text = std::move(shown);
        item->measures.reset();
        cursor.charPos = displayIndexOf(newValue, spaces, feeds, span.begin);
        relayout = true;
        return node;
    }
    // Measured while item->text still holds the character; after the move below, these bytes would
    // belong to what follows it. Insertion has the opposite order.
    const int32_t w = widthOf(device, chunk, at, at + n);
    item->text = std::move(shown);
    item->measures.reset();
    // The caret stays where it is, as the deleted character lay behind it. Taking width away
    // cannot overfill the line, so there is no width check as in insertCharacter.
    chunk.length -= n;
    line.usedWidth -= w;
    chunk.width -= w;
    shiftAfter(*this, static_cast<uint32_t>(cursor.lineIndex), static_cast<uint32_t>(cursor.chunkIndex), -w, -n);
    drawLine(device, view, static_cast<uint32_t>(cursor.lineIndex), true);
    return node;
}

} // namespace frond
