/*
 * Turns markup and a style sheet into a styled document, builds the viewer's box tree from it,
 * lays the tree out and prints either stage as text that a test can compare. A test calls
 * readDocument, then buildTree with a device, and dump on the result; for geometry it calls layOut
 * before dumpLayout, which prints only what the boxes hold and computes nothing. Both dumps walk
 * the tree recursively, items before child boxes, so their line order follows the order in the
 * tree.
 */
#include "tests/frond/viewer/viewer_fixture.h"

#include <sstream>

#include "qor/html/parser.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/parser.h"

namespace frond_viewer_test {

namespace {

// QImage takes its resolution in whole dots per meter, so the quotient is rounded to the nearest:
// 96 / 0.0254 is 3779.53, which gives 3780.
constexpr int dotsPerMeter(int dpi) { return static_cast<int>(dpi / 0.0254 + 0.5); }

std::string kindOf(const frond::XML_VIEWER_BOX& box)
{
    if (dynamic_cast<const frond::XML_TABLE_VIEWER_BOX*>(&box))
        return "table";
    if (dynamic_cast<const frond::XML_TABLE_GROUP_VIEWER_BOX*>(&box))
        return "group";
    if (dynamic_cast<const frond::XML_TABLE_ROW_VIEWER_BOX*>(&box))
        return "row";
    if (dynamic_cast<const frond::XML_TABLE_CELL_VIEWER_BOX*>(&box))
        return "cell";
    return "box";
}

// The mark goes on the box's own line only; what lies below it is indented two blanks deeper
// without it. A text item "a" with only wrap set prints as "a" w--.
void dumpBox(const frond::XML_VIEWER_BOX& box, const std::string& indent, const char* mark, std::ostringstream& out)
{
    out << indent << mark << kindOf(box) << ' ' << (box.element ? box.element->getTag().getText() : "auto")
        << " d=" << box.display << " #" << box.itemNumber;
    // A negative value stands for no list style, while 0 is a style and is printed.
    if (box.listStyleType >= 0)
        out << " ls=" << box.listStyleType;
    // Two counts, the column widths and the fixed ones, so a table where they differ shows up as,
    // say, cols=3/2.
    if (auto* table = dynamic_cast<const frond::XML_TABLE_VIEWER_BOX*>(&box))
        out << " cols=" << table->columnWidths.size() << '/' << table->fixedColumnWidths.size();
    out << '\n';
    const std::string inner = indent + "  ";
    for (uint32_t i = 0; i < box.items.size(); ++i) {
        const frond::XML_VIEWER_ITEM& item = box.items[i];
        if (item.box)
            dumpBox(*item.box, inner, "", out);
        else
            out << inner << '"' << item.text.getText() << "\" " << (item.wrap ? 'w' : '-')
                << (item.preserveSpaces ? 's' : '-') << (item.preserveNewlines ? 'n' : '-') << '\n';
    }
    for (uint32_t i = 0; i < box.childBoxes.size(); ++i)
        dumpBox(*box.childBoxes[i], inner, "^", out);
}

// Here the "^" joins the indent, unlike in dumpBox, so it repeats on each line below a child box:
// the root's child prints as "  ^p" and its lines as "  ^  line".
void dumpLaidOut(const frond::XML_VIEWER_BOX& box, const std::string& indent, std::ostringstream& out)
{
    out << indent << (box.element ? box.element->getTag().getText() : "auto") << ' ' << box.left << ',' << box.top
        << ',' << box.right << ',' << box.bottom << " cw=" << box.contentWidth << '\n';
    const std::string inner = indent + "  ";
    // Left floats come before right ones; comparing the list's address picks the letter.
    for (const auto* floats : {&box.leftFloats, &box.rightFloats})
        for (uint32_t f = 0; f < floats->size(); ++f) {
            const frond::RectBorder& r = (*floats)[f];
            out << inner << "float " << (floats == &box.leftFloats ? 'l' : 'r') << ' ' << r.left << ',' << r.top << ','
                << r.right << ',' << r.bottom << '\n';
        }
    for (uint32_t l = 0; l < box.lines.size(); ++l) {
        const frond::XML_LINE& line = box.lines[l];
        out << inner << "line " << line.x << ',' << line.y << " +" << line.usedWidth << " h=" << line.height;
        for (uint32_t c = 0; c < line.chunks.size(); ++c) {
            const frond::XML_LINE_CHUNK& chunk = line.chunks[c];
            if (chunk.box)
                out << " [box " << chunk.x << ',' << chunk.y << ' ' << chunk.width << ']';
            else
                out << " [" << chunk.start << '+' << chunk.length << ' ' << chunk.x << ',' << chunk.y << ' '
                    << chunk.width << ']';
        }
        out << '\n';
    }
    for (uint32_t i = 0; i < box.items.size(); ++i)
        if (box.items[i].box)
            dumpLaidOut(*box.items[i].box, inner, out);
    for (uint32_t i = 0; i < box.childBoxes.size(); ++i)
        dumpLaidOut(*box.childBoxes[i], inner + "^", out);
}

} // namespace

// A negative viewportWidth stands for the width itself. The result is whatever the root's layout
// returns.
int layOut(frond::Device& device, frond::XML_VIEWER_BOX& root, int width, int viewportWidth)
{
    frond::RectBorder edges;
    return root.layout(device, 0, 0, width, viewportWidth < 0 ? width : viewportWidth, 600, edges);
}

std::string dumpLayout(const frond::XML_VIEWER_BOX& box)
{
    std::ostringstream out;
    dumpLaidOut(box, "", out);
    return out.str();
}

std::unique_ptr<qor::xml::Document> readDocument(const std::string& markup, const std::string& css, Reader reader)
{
    std::istringstream in(markup);
    std::unique_ptr<qor::xml::Document> document;
    if (reader == Reader::html) {
        qor::html::Parser parser(in, qor::STRING("page.html"));
        document = parser.readFile(true);
    } else {
        qor::xml::Parser parser(in, qor::STRING("page.xml"));
        document = parser.readFile(true);
    }
    if (!css.empty()) {
        qor::STRING text;
        text.assignText(css.data(), static_cast<int>(css.size()));
        // The rules must be in the document before computeStyles runs, or the computed styles
        // would lack them.
        document->readCss(text, false);
    }
    document->computeStyles(document.get(), qor::css::screenMedium);
    return document;
}

// The image is declared before the device in the struct and so is constructed first, which the
// device needs as it is built on it. The resolution is set only afterwards, in the body.
TestDevice::TestDevice(int dpi) : image(8, 8, QImage::Format_RGB32), device(image)
{
    image.setDotsPerMeterX(dotsPerMeter(dpi));
    image.setDotsPerMeterY(dotsPerMeter(dpi));
}

frond::XML_VIEWER_BOX_PTR buildTree(frond::Device& device, const qor::xml::Document& document)
{
    frond::XML_VIEWER_BOX_PTR root(new frond::XML_VIEWER_BOX());
    root->buildBoxes(device, document.getRoot(), nullptr);
    return root;
}

std::string dump(const frond::XML_VIEWER_BOX& box)
{
    std::ostringstream out;
    dumpBox(box, "", "", out);
    return out.str();
}

} // namespace frond_viewer_test
