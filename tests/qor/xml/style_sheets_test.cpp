#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "qor/xml/node.h"
#include "qor/xml/style_sheets.h"
#include "tests/qor/support.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::css::Rules;
using qor::xml::Document;
using qor::xml::Element;
using qor_test::buildDocument;
using qor_test::bytes;
using qor_test::findLast;
using qor_test::TempFolder;
using qor_test::writeBytes;

Rules rulesOf(const char* sheet)
{
    Document holder("");
    holder.readCss(sheet, false);
    return holder.cssRules;
}

// A document of the file name with a root r holding a p, and an xml-stylesheet
// instruction of the type and href when type is not null.
std::unique_ptr<Document> shownDocument(const std::string& fileName, const char* type = nullptr,
                                        const char* href = nullptr)
{
    auto document = buildDocument("<r><p/></r>", fileName.c_str());
    if (type) {
        Element* instruction = document->addObject(new qor::xml::StyleSheet(), true);
        instruction->setStringAttribute("type", type);
        instruction->setStringAttribute("href", href);
    }
    return document;
}

std::string colorOfP(const Document& document)
{
    const Element* p = findLast(const_cast<Document*>(&document), "p");
    return p->styles ? bytes(p->styles->color.text) : "(not computed)";
}

TEST(EditorStyleSheets, LaterSheetsWinTies)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "doc/css");
    writeBytes(folder / "doc/editor.css", "p {color: beside}");
    writeBytes(folder / "doc/css/own.css", "p {color: own} r {margin-left: 1px}");
    const Rules defaults = rulesOf("p {color: default} r {color: green}");

    struct Case {
        const char* name;
        const char* type;
        std::string href;
        const char* color;
        uint32_t rules;
    } cases[] = {
        {"the instruction's sheet last", "text/css", "css/own.css", "own", 5},
        {"an absolute href", "text/css", folder / "doc/css/own.css", "own", 5},
        {"no instruction", nullptr, "", "beside", 3},
        {"an XSL instruction", "text/xsl", "css/own.css", "beside", 3},
        {"a type in other letters", "TEXT/CSS", "css/own.css", "beside", 3},
        {"an empty href", "text/css", "", "beside", 3},
        {"a missing sheet", "text/css", "css/none.css", "beside", 3},
        {"a folder", "text/css", "css", "beside", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = shownDocument(folder / "doc/doc.xml", c.type, c.href.c_str());
        document->readCss("p {color: stale}", false); // replaced, not kept
        applyEditorStyleSheets(*document, defaults);
        EXPECT_EQ(document->cssRules.size(), c.rules);
        EXPECT_EQ(colorOfP(*document), c.color);
    }
    EXPECT_EQ(defaults.size(), 2u) << "the defaults are copied";
}

TEST(EditorStyleSheets, HrefsRelativeToTheDocument)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "a/b");
    writeBytes(folder / "a/up.css", "p {color: up}");
    auto document = shownDocument(folder / "a/b/doc.xml", "text/css", "../up.css");
    applyEditorStyleSheets(*document, Rules());
    EXPECT_EQ(colorOfP(*document), "up");

    // Without a file name nothing is beside the document: a relative href names nothing.
    auto unsaved = shownDocument("", "text/css", "up.css");
    applyEditorStyleSheets(*unsaved, rulesOf("p {color: default}"));
    EXPECT_EQ(colorOfP(*unsaved), "default");
    auto unsavedAbsolute = shownDocument("", "text/css", (folder / "a/up.css").c_str());
    applyEditorStyleSheets(*unsavedAbsolute, Rules());
    EXPECT_EQ(colorOfP(*unsavedAbsolute), "up");
}

// A resolver names the file that holds the CSS of the href; its answer is read as the
// href would be, and an empty answer reads nothing.
TEST(EditorStyleSheets, AResolverNamesTheFileOfTheHref)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "a");
    writeBytes(folder / "a/stored.css", "p {color: stored}");
    writeBytes(folder / "a/own.css", "p {color: own}");
    const struct {
        const char* what;
        std::string answer;
        const char* color;
    } cases[] = {
        {"an absolute file", folder / "a/stored.css", "stored"},
        {"beside the document", "stored.css", "stored"},
        {"none", "", "default"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        auto document = shownDocument(folder / "a/doc.xml", "text/css", "\\Company\\own.css");
        applyEditorStyleSheets(*document, rulesOf("p {color: default}"), [&](const STRING& href) {
            asked.push_back(std::string(href.getText()));
            return STRING(c.answer.c_str());
        });
        EXPECT_EQ(colorOfP(*document), c.color) << c.what;
        EXPECT_EQ(asked, std::vector<std::string>{"\\Company\\own.css"}) << c.what;
    }
}

TEST(EditorStyleSheets, StylesAreDiscardedAndComputedForTheScreen)
{
    TempFolder folder;
    auto document = shownDocument(folder / "doc.xml");
    document->readCss("p {color: old}", false);
    document->computeStyles(document.get(), "screen");
    ASSERT_EQ(colorOfP(*document), "old");

    // No rules at all: the old styles are gone and nothing is computed.
    applyEditorStyleSheets(*document, Rules());
    EXPECT_EQ(document->cssRules.size(), 0u);
    EXPECT_EQ(colorOfP(*document), "(not computed)");
    EXPECT_EQ(document->getRoot()->styles, nullptr);

    // The root and everything below it, for the screen.
    applyEditorStyleSheets(*document, rulesOf("@media print { p {color: print} } @media screen { p {color: screen} }"));
    EXPECT_EQ(colorOfP(*document), "screen");
    EXPECT_TRUE(document->getRoot()->styles->display.computed);
}

TEST(EditorStyleSheets, OnlyRegularFilesAreRead)
{
    TempFolder folder;
    writeBytes(folder / "plain.css", "p {color: red}");
    std::filesystem::create_symlink(folder / "plain.css", folder / "link.css");
    std::filesystem::create_directories(folder / "folder.css");
    // Reading a pipe without a writer would never end.
    ASSERT_EQ(::mkfifo((folder / "pipe.css").c_str(), 0600), 0);

    struct Case {
        std::string name;
        bool read;
    } cases[] = {
        {folder / "plain.css", true},   {folder / "link.css", true},  {folder / "folder.css", false},
        {folder / "pipe.css", false},   {folder / "none.css", false}, {"/dev/zero", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rules rules;
        EXPECT_EQ(qor::xml::readCssFile(rules, c.name.c_str()), c.read);
        EXPECT_EQ(rules.size(), c.read ? 1u : 0u);
    }
}

} // namespace
