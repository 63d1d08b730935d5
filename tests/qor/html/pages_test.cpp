// Whole pages, written by hand in the ways pages come to the suite (XHTML, a report of
// the XSLT output, a messy hand-made page, forms, tables and scripts), read side by side
// with the HTML standard's parsing algorithm (html5lib), and through the round trips of
// saving them as HTML and as XML.
//
// The two readings are compared as listings (page_listing.h). The reference's listing is
// first brought to this parser's rules by three narrow normalisations, each counted:
// the HTML, HEAD, BODY and TBODY that the standard makes up are spliced out, its blank
// pieces of text dropped and its script and style texts trimmed, and its attributes
// without a value given "1". What still differs must stand in the page's
// ".differences" file, one line each, with the number of its kind:
//   1 no implied HTML, HEAD, BODY or TBODY    2 blank text and script text
//   3 attributes without a value              4 HTML 4's placement of refused elements
//   5 TITLE and TEXTAREA read as markup       6 "/" before ">" ends any element
//   7 CDATA sections                          8 end tags close what they name; closed
//                                               formatting elements stay closed
//   9 references without ";" stay as written
// and "<" for a line of ours, ">" for one of the reference. Each page's problems stand in
// its ".problems" file.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qor/html/html.h"
#include "tests/qor/html/html_characters.h"
#include "tests/qor/html/page_listing.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_html_test;
using qor::STRING;
using qor::html::Document;
using qor::html::Parser;
using qor_test::bytes;

const char* const pageNames[] = {"xhtml", "report", "messy", "forms"};

std::string pagePath(const std::string& name, const char* extension)
{
    return std::string(LEDRA_HTML_PAGES) + "/" + name + extension;
}

struct Reading {
    std::unique_ptr<Document> document;
    std::vector<std::string> problems;
    bool utf8 = false; // read as UTF-8, else as Windows-1252
};

Reading readPage(const std::string& bytes)
{
    std::istringstream in(bytes);
    Parser parser(in, STRING("page.html"));
    Reading reading{parser.readFile(false), {}, false};
    for (uint32_t i = 0; i < parser.errors.size(); ++i)
        reading.problems.push_back(qor_test::bytes(parser.errors[i]));
    reading.utf8 = parser.utf8;
    return reading;
}

// The lines of a file, without the empty last one.
std::vector<std::string> fileLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The reference's listing of the bytes, read in the encoding given.
Listing referenceListing(const qor_test::TempFolder& folder, const std::string& bytes, bool utf8)
{
    const std::string path = folder / "reference-input.html";
    qor_test::writeBytes(path, bytes);
    const std::string output = qor_test::commandOutput("/usr/bin/python3 '" LEDRA_HTML5_LISTING "' '" + path + "' " +
                                                       (utf8 ? "utf-8" : "windows-1252"));
    bool ok = false;
    Listing listing = readReferenceListing(output, ok);
    EXPECT_TRUE(ok) << "the reference's output does not read as a listing:\n" << output;
    EXPECT_FALSE(listing.empty()) << "the reference listed nothing";
    return listing;
}

// ---- The normalisations --------------------------------------------------------------------

struct Counts {
    int madeUp = 0;    // elements spliced out
    int blanks = 0;    // elements whose own text changed
    int valueless = 0; // attributes given "1"
};

bool isAsciiBlank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return isAsciiSpace(c) || c == '\v'; });
}

// The HTML, HEAD, BODY and TBODY that the reference made up give their place to what
// they hold: their children and their text join their parent where they stood.
void spliceMadeUp(ListedElement& parent, int& count)
{
    static const std::set<std::string> implied = {"html", "head", "body", "tbody"};
    std::vector<ListedElement> children;
    std::vector<std::vector<std::string>> gaps{parent.gaps[0]};
    for (std::size_t k = 0; k < parent.children.size(); ++k) {
        ListedElement& child = parent.children[k];
        spliceMadeUp(child, count);
        if (!child.madeUp || !implied.count(child.tag)) {
            children.push_back(std::move(child));
            gaps.push_back(parent.gaps[k + 1]);
            continue;
        }
        ++count;
        // The child's first gap joins the gap before it, its last one the gap after it.
        for (std::size_t g = 0; g < child.gaps.size(); ++g) {
            if (g > 0) {
                children.push_back(std::move(child.children[g - 1]));
                gaps.emplace_back();
            }
            gaps.back().insert(gaps.back().end(), child.gaps[g].begin(), child.gaps[g].end());
        }
        gaps.back().insert(gaps.back().end(), parent.gaps[k + 1].begin(), parent.gaps[k + 1].end());
    }
    parent.children = std::move(children);
    parent.gaps = std::move(gaps);
}

// Pieces of text that are nothing but blanks are dropped; a script's or a style sheet's
// text loses its outer white space.
void dropBlankText(ListedElement& element, int& count)
{
    const std::string before = ownText(element);
    for (auto& gap : element.gaps)
        std::erase_if(gap, isAsciiBlank);
    if (element.tag == "script" || element.tag == "style") {
        for (auto& gap : element.gaps)
            for (std::string& piece : gap) {
                const std::size_t first = piece.find_first_not_of(" \t\n\f\r\v");
                piece = first == std::string::npos ? "" : piece.substr(first, piece.find_last_not_of(" \t\n\f\r\v") - first + 1);
            }
    }
    if (ownText(element) != before)
        ++count;
    for (ListedElement& child : element.children)
        dropBlankText(child, count);
}

// An attribute that the page writes without a value holds "1".
void valuelessAsOne(ListedElement& element, int& count)
{
    for (ListedAttribute& attribute : element.attributes)
        if (attribute.standsAlone && attribute.value != "1") {
            attribute.value = "1";
            ++count;
        }
    for (ListedElement& child : element.children)
        valuelessAsOne(child, count);
}

Listing normalised(Listing reference, Counts& counts)
{
    ListedElement top;
    top.children = std::move(reference);
    top.gaps.assign(top.children.size() + 1, {});
    spliceMadeUp(top, counts.madeUp);
    dropBlankText(top, counts.blanks);
    valuelessAsOne(top, counts.valueless);
    return std::move(top.children);
}

// ---- Differences -------------------------------------------------------------------------

// The lines that only one side has, as "< line" (ours) and "> line" (the reference), in
// the order of a longest common subsequence.
std::vector<std::string> differences(const std::vector<std::string>& ours, const std::vector<std::string>& theirs)
{
    const std::size_t n = ours.size();
    const std::size_t m = theirs.size();
    std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = ours[i] == theirs[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::string> out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && ours[i] == theirs[j]) {
            ++i;
            ++j;
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            out.push_back("< " + ours[i++]);
        } else {
            out.push_back("> " + theirs[j++]);
        }
    }
    return out;
}

// The expected differences of a page, each checked for its kind; the kind removed.
std::vector<std::string> expectedDifferences(const std::string& name)
{
    std::vector<std::string> out;
    for (const std::string& line : fileLines(pagePath(name, ".differences"))) {
        const bool wellFormed = line.size() > 4 && line[0] >= '1' && line[0] <= '9' && line[1] == ' ' &&
                                (line[2] == '<' || line[2] == '>') && line[3] == ' ';
        EXPECT_TRUE(wellFormed) << name << ".differences: " << line;
        if (wellFormed)
            out.push_back(line.substr(2));
    }
    return out;
}

// What one side has beyond the other, line by line (a multiset difference).
std::vector<std::string> beyond(std::vector<std::string> lines, std::vector<std::string> other)
{
    std::sort(lines.begin(), lines.end());
    std::sort(other.begin(), other.end());
    std::vector<std::string> out;
    std::set_difference(lines.begin(), lines.end(), other.begin(), other.end(), std::back_inserter(out));
    return out;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// Every word of the elements' own texts, but for the elements whose lines stand among
// the differences given: what those hold is told there.
std::set<std::string> wordsOf(const Listing& listing, const std::vector<std::string>& told = {})
{
    std::set<std::string> words;
    for (const ListingLine& line : listingEntries(listing)) {
        if (std::find(told.begin(), told.end(), line.text) != told.end())
            continue;
        for (const auto& gap : line.element->gaps)
            for (const std::string& piece : gap) {
                std::istringstream in(piece);
                for (std::string word; in >> word;)
                    words.insert(word);
            }
    }
    return words;
}

std::string outputBytes(const STRING& text, bool& utf8)
{
    utf8 = text.getCharSet() == STRING::utf8CharSet || text.getCharSet() == STRING::utf8WideCharSet;
    return bytes(text);
}

TEST(HtmlPages, ReadLikeTheStandardApartFromTheIntendedDifferences)
{
    qor_test::TempFolder folder;
    Counts counts;
    for (const char* name : pageNames) {
        SCOPED_TRACE(name);
        const std::string page = qor_test::readBytes(pagePath(name, ".html"));
        ASSERT_FALSE(page.empty());
        const Reading ours = readPage(page);
        EXPECT_EQ(joined(ours.problems), joined(fileLines(pagePath(name, ".problems"))));

        const Listing reference = normalised(referenceListing(folder, page, ours.utf8), counts);
        const std::vector<std::string> found = differences(listingLines(listTree(*ours.document)), listingLines(reference));
        const std::vector<std::string> expected = expectedDifferences(name);
        EXPECT_EQ(joined(beyond(found, expected)), "") << "differences that the page does not expect; all of them:\n"
                                                       << joined(found);
        EXPECT_EQ(joined(beyond(expected, found)), "") << "expected differences that are gone";

        bool utf8 = false;
        const std::string html = outputBytes(ours.document->generateDoc(), utf8);
        const std::string xml = bytes(ours.document->qor::xml::Document::generateDoc());
        for (const std::string& output : {html, xml, joined(ours.problems)})
            EXPECT_EQ(output.find("Invalid object found"), std::string::npos);

        // No text is lost: the reference finds every word of the page in what we write,
        // but for the texts of the elements whose differences are expected.
        std::vector<std::string> told;
        for (const std::string& line : expected)
            if (line.starts_with("> "))
                told.push_back(line.substr(2));
        const std::set<std::string> pageWords = wordsOf(reference, told);
        const std::set<std::string> writtenWords = wordsOf(referenceListing(folder, html, utf8));
        std::vector<std::string> missing;
        std::set_difference(pageWords.begin(), pageWords.end(), writtenWords.begin(), writtenWords.end(),
                            std::back_inserter(missing));
        EXPECT_EQ(joined(missing), "") << "words missing from the HTML written";
    }
    EXPECT_GT(counts.madeUp, 0);
    EXPECT_GT(counts.blanks, 0);
    EXPECT_GT(counts.valueless, 0);
}

// The processing instructions of a tree, as target and text, in document order.
void addInstructions(const qor::xml::Element& node, std::vector<std::string>& out)
{
    for (uint32_t i = 0; i < node.getNumObjects(); ++i) {
        const qor::xml::Element* child = node.getElement(i);
        if (auto* instruction = dynamic_cast<const qor::xml::ProcInstruction*>(child))
            out.push_back(utf8Of(instruction->getTag()) + ":" + utf8Of(instruction->text));
        addInstructions(*child, out);
    }
}

std::vector<std::string> instructions(const Document& document)
{
    std::vector<std::string> out;
    addInstructions(document, out);
    return out;
}

// What xmllint --nonet --noout says of the bytes; empty when it accepts them.
std::string xmllintProblems(const qor_test::TempFolder& folder, const std::string& bytes)
{
    const std::string path = folder / "page.xml";
    qor_test::writeBytes(path, bytes);
    return qor_test::commandOutput("xmllint --nonet --noout '" + path + "' 2>&1 || echo refused");
}

// Saved as HTML and read again, a page gives the same HTML and the same elements; saved
// as XML (stored as UTF-8), it is well-formed and reads as HTML to the same elements and
// the same HTML. Scripts, values holding '&', instruction texts and letters stay as
// they are.
TEST(HtmlPages, KeepTheirContentWhenSavedAsHtmlOrXml)
{
    qor_test::TempFolder folder;
    for (const char* name : pageNames) {
        SCOPED_TRACE(name);
        const Reading page = readPage(qor_test::readBytes(pagePath(name, ".html")));
        const std::vector<std::string> listing = listingLines(listTree(*page.document));
        const STRING html = page.document->generateDoc();

        const Reading again = readPage(bytes(html));
        EXPECT_EQ(bytes(again.document->generateDoc()), bytes(html));
        EXPECT_EQ(joined(listingLines(listTree(*again.document))), joined(listing));
        EXPECT_EQ(instructions(*again.document), instructions(*page.document));

        const std::string xml = utf8Of(page.document->qor::xml::Document::generateDoc());
        EXPECT_EQ(xmllintProblems(folder, xml), "");
        const Reading fromXml = readPage(xml);
        EXPECT_EQ(joined(listingLines(listTree(*fromXml.document))), joined(listing));
        EXPECT_EQ(qor_html_characters::htmlAsUtf8Characters(fromXml.document->generateDoc()),
                  qor_html_characters::htmlAsUtf8Characters(html));
        EXPECT_EQ(instructions(*fromXml.document), instructions(*page.document));
        qor_test::expectNoLeaks(name);
    }
}

// The scripts and style sheets of a tree in document order: the tag and the text.
void addRawTexts(const Listing& listing, std::vector<std::string>& out)
{
    for (const ListedElement& element : listing) {
        if (element.tag == "script" || element.tag == "style") {
            std::string text;
            for (const auto& gap : element.gaps)
                for (const std::string& piece : gap)
                    text += piece;
            const std::size_t first = text.find_first_not_of(" \t\n\f\r");
            out.push_back(element.tag + ": " +
                          (first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\n\f\r") - first + 1)));
        }
        addRawTexts(element.children, out);
    }
}

// The elements of a listing by tag, the made-up ones left out.
void countTags(const Listing& listing, std::map<std::string, int>& counts)
{
    for (const ListedElement& element : listing) {
        if (!element.madeUp)
            ++counts[element.tag];
        countTags(element.children, counts);
    }
}

// The standard reads the scripts and style sheets of our HTML with the texts we hold,
// and no element comes out of their texts: it finds as many elements of each tag as we
// wrote.
TEST(HtmlPages, TheStandardReadsOurScriptsAndStylesAsWeHoldThem)
{
    qor_test::TempFolder folder;
    std::size_t rawTexts = 0;
    for (const char* name : pageNames) {
        SCOPED_TRACE(name);
        const Reading page = readPage(qor_test::readBytes(pagePath(name, ".html")));
        bool utf8 = false;
        const std::string html = outputBytes(page.document->generateDoc(), utf8);
        const Listing ours = listTree(*page.document);
        const Listing theirs = referenceListing(folder, html, utf8);

        std::vector<std::string> ourTexts;
        std::vector<std::string> theirTexts;
        addRawTexts(ours, ourTexts);
        addRawTexts(theirs, theirTexts);
        rawTexts += ourTexts.size();
        EXPECT_EQ(joined(theirTexts), joined(ourTexts));

        std::map<std::string, int> ourTags;
        std::map<std::string, int> theirTags;
        countTags(ours, ourTags);
        countTags(theirs, theirTags);
        EXPECT_EQ(theirTags, ourTags);
    }
    EXPECT_GE(rawTexts, 5u);
}

} // namespace
