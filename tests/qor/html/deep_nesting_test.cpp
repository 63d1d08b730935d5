// Pages nested 100,000 levels deep, as a broken generator or a hostile page writes them:
// read, written as HTML and as XML, cloned and deleted without exhausting the stack,
// with the one problem that says where the nesting was cut and every text of the page
// in what is written. Run under AddressSanitizer too, whose stack frames are larger.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "qor/html/html.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor_test::bytes;

constexpr int levels = 100000;

struct DeepPage {
    const char* name;
    const char* open;  // before the level's text
    const char* close; // after all levels, once per level
};

const DeepPage deepPages[] = {
    {"Divs", "<div>", "</div>"},
    {"BoldRuns", "<b>", "</b>"},
    {"UnknownElements", "<x-level>", "</x-level>"},
    {"TablesInCells", "<table><tr><td>", "</td></tr></table>"},
    {"ListsInItems", "<ul><li>", "</li></ul>"},
    {"UnclosedFonts", "<font size=3>", ""},
    // End tags that name no open element, each of which looks at every open one.
    {"UnclosedFontsThenStrayEndTags", "<font>", "</i>"},
};

// The text of a level, unique in the page.
std::string levelText(int level) { return "[" + std::to_string(level) + "]"; }

std::string pageOf(const DeepPage& page)
{
    std::string out;
    for (int i = 0; i < levels; ++i)
        out += page.open + levelText(i);
    for (int i = 0; i < levels; ++i)
        out += page.close;
    return out;
}

// The first level whose text is missing from the output, in the order of the page; -1
// when every one stands there.
int firstMissingText(const std::string& output)
{
    std::size_t at = 0;
    for (int i = 0; i < levels; ++i) {
        at = output.find(levelText(i), at);
        if (at == std::string::npos)
            return i;
    }
    return -1;
}

class DeepNesting : public testing::TestWithParam<DeepPage> {};

TEST_P(DeepNesting, IsReadWrittenClonedAndDeletedWithEveryText)
{
    const std::string page = pageOf(GetParam());
    std::istringstream in(page);
    qor::html::Parser parser(in, STRING("deep.html"));
    std::unique_ptr<qor::html::Document> document = parser.readFile(false);

    int nestingProblems = 0;
    for (uint32_t i = 0; i < parser.errors.size(); ++i)
        if (bytes(parser.errors[i]).find("levels: its content is read into") != std::string::npos)
            ++nestingProblems;
    EXPECT_EQ(nestingProblems, 1);

    const std::string html = bytes(document->generateDoc());
    const std::string xml = bytes(document->qor::xml::Document::generateDoc());
    EXPECT_EQ(firstMissingText(html), -1);
    EXPECT_EQ(firstMissingText(xml), -1);

    std::unique_ptr<qor::xml::Element> copy(document->clone());
    EXPECT_EQ(bytes(static_cast<qor::html::Document*>(copy.get())->generateDoc()), html);
    copy.reset();
    document.reset();
    qor_test::expectNoLeaks(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(HtmlPages, DeepNesting, testing::ValuesIn(deepPages),
                         [](const testing::TestParamInfo<DeepPage>& info) { return std::string(info.param.name); });

} // namespace
