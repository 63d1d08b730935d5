#pragma once
// A page as a listing of its elements, for comparing how two parsers read it: every
// element in document order as one line, its path of tags (in small letters), its
// attributes sorted by their names in small letters and its own text (its runs joined,
// white space collapsed). The listing of our tree is made here; the reference listing is
// what html5_listing.py prints for the HTML standard's algorithm (html5lib), read back.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/string.h"
#include "qor/xml/node.h"
#include "tests/qor/html/html_characters.h"
#include "tests/qor/support.h"

namespace qor_html_test {

struct ListedAttribute {
    std::string name;
    std::string value;
    bool standsAlone = false; // written without a value (known of the reference only)
};

struct ListedElement {
    std::string tag; // in small letters
    bool madeUp = false; // the reference parser made it up (no start tag of the page)
    std::vector<ListedAttribute> attributes;
    // The pieces of text before the first child, between two children and after the last
    // (children.size() + 1 gaps); a comment or instruction ends a piece.
    std::vector<std::vector<std::string>> gaps{{}};
    std::vector<ListedElement> children;
};

using Listing = std::vector<ListedElement>; // the elements at the top

using qor_html_characters::utf8Of;

inline std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

inline bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// ---- Our tree ------------------------------------------------------------------------------

namespace detail {

// The content of a container into the element: its texts as pieces, its elements as
// children; a container without a tag (a run that is no SPAN) gives its content in its
// place, as the writer writes it.
inline void addContent(const qor::xml::Element& container, ListedElement& into);

inline ListedElement listElement(const qor::xml::Element& element)
{
    ListedElement listed;
    listed.tag = asciiLower(qor_test::bytes(element.getTag()));
    for (uint32_t i = 0; i < element.getNumAttributes(); ++i)
        listed.attributes.push_back({utf8Of(element.getAttributeNameAt(i)), utf8Of(element.getAttributeValueAt(i))});
    addContent(element, listed);
    return listed;
}

inline void addContent(const qor::xml::Element& container, ListedElement& into)
{
    for (uint32_t i = 0; i < container.getNumObjects(); ++i) {
        const qor::xml::Element* child = container.getElement(i);
        if (dynamic_cast<const qor::xml::PCData*>(child) || dynamic_cast<const qor::xml::CData*>(child)) {
            into.gaps.back().push_back(utf8Of(static_cast<const qor::xml::XmlText*>(child)->text));
        } else if (dynamic_cast<const qor::xml::XmlContainer*>(child)) {
            if (child->getTag().isEmpty()) {
                addContent(*child, into);
            } else {
                into.children.push_back(listElement(*child));
                into.gaps.emplace_back();
            }
        }
    }
}

} // namespace detail

// The elements of a document (or of any container) as our parser built them.
inline Listing listTree(const qor::xml::Element& document)
{
    ListedElement top;
    detail::addContent(document, top);
    return std::move(top.children);
}

// ---- The reference ---------------------------------------------------------------------------

namespace detail {

inline std::vector<std::string> fields(std::string_view line)
{
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

inline std::string unescaped(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

} // namespace detail

// The listing that html5_listing.py printed; empty with ok false when a line does not
// read as one of its lines.
inline Listing readReferenceListing(const std::string& output, bool& ok)
{
    ok = true;
    ListedElement top;
    std::vector<ListedElement*> open{&top}; // by depth; the root of the paths first
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::vector<std::string> f = detail::fields(std::string_view(output).substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
        if (f.size() < 3) {
            ok = false;
            return {};
        }
        const std::size_t depth = static_cast<std::size_t>(std::count(f[1].begin(), f[1].end(), '/')) + 1;
        if (depth > open.size()) {
            ok = false;
            return {};
        }
        open.resize(depth);
        ListedElement element;
        element.madeUp = f[0] == "1";
        element.tag = f[1].substr(f[1].rfind('/') + 1);
        const std::size_t count = std::stoul(f[2]);
        std::size_t i = 3;
        for (std::size_t a = 0; a < count && i + 2 < f.size(); ++a, i += 3)
            element.attributes.push_back({detail::unescaped(f[i]), detail::unescaped(f[i + 1]), f[i + 2] == "-"});
        for (; i < f.size(); ++i) {
            if (f[i] == "\\e")
                element.gaps.emplace_back(); // the child's own line follows
            else if (f[i] == "\\c")
                element.gaps.back().emplace_back(); // a comment ends a piece
            else if (element.gaps.back().empty())
                element.gaps.back().push_back(detail::unescaped(f[i]));
            else
                element.gaps.back().back() += detail::unescaped(f[i]);
        }
        ListedElement* parent = open.back();
        parent->children.push_back(std::move(element));
        open.push_back(&parent->children.back());
    }
    return std::move(top.children);
}

// ---- Lines --------------------------------------------------------------------------------------

// The element's own text: its pieces joined, every run of white space one blank.
inline std::string ownText(const ListedElement& element)
{
    std::string out;
    bool blank = false;
    for (const auto& gap : element.gaps)
        for (const std::string& piece : gap)
            for (char c : piece) {
                if (isAsciiSpace(c)) {
                    blank = true;
                    continue;
                }
                if (blank)
                    out += ' ';
                blank = false;
                out += c;
            }
    if (blank)
        out += ' ';
    return out;
}

inline std::string quotedText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : std::string(1, c);
    return out + "\"";
}

// One line of a listing with the element it stands for.
struct ListingLine {
    std::string text;
    const ListedElement* element;
};

inline void addLines(const Listing& elements, const std::string& above, std::vector<ListingLine>& lines)
{
    for (const ListedElement& element : elements) {
        const std::string path = above.empty() ? element.tag : above + "/" + element.tag;
        std::vector<std::pair<std::string, std::string>> attributes;
        for (const ListedAttribute& a : element.attributes)
            attributes.push_back({asciiLower(a.name), a.value});
        std::stable_sort(attributes.begin(), attributes.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string line = path;
        if (!attributes.empty()) {
            line += " [";
            for (std::size_t i = 0; i < attributes.size(); ++i)
                line += (i > 0 ? " " : "") + attributes[i].first + "=" + quotedText(attributes[i].second);
            line += "]";
        }
        if (const std::string text = ownText(element); !text.empty())
            line += " " + quotedText(text);
        lines.push_back({line, &element});
        addLines(element.children, path, lines);
    }
}

inline std::vector<ListingLine> listingEntries(const Listing& listing)
{
    std::vector<ListingLine> lines;
    addLines(listing, "", lines);
    return lines;
}

inline std::vector<std::string> listingLines(const Listing& listing)
{
    std::vector<std::string> lines;
    for (const ListingLine& line : listingEntries(listing))
        lines.push_back(line.text);
    return lines;
}

} // namespace qor_html_test
