// File items read as documents, on both engines: which MIME types are parsed as XML and
// under which name, CSS texts only of "text/css" items, a missing stored file, and the
// style-sheet path of a repository path (a CSS item, another file item, no item).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Source/Ledra/repository/files/file_xml.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;

class FileXml : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        for (const char* row : {"'xml', 'text/xml'", "'xsl', 'text/xsl'", "'xsd', 'text/xsd'", "'css', 'text/css'"})
            run(std::string("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( ") + row + " )");
    }

    // A file below the mapped folder whose one version is the content, named so that
    // its MIME type follows the extension; its repository path.
    std::string fileWith(const std::string& name, const std::string& content)
    {
        const FilePointer file = newFile(name.c_str(), mapped->ID, source(name, content));
        return bytes(getItemPath(*file));
    }
};

constexpr const char* document = "<root>\n  <child a=\"1\"/>\n</root>";

TEST_P(FileXml, XmlXslAndXsdItemsAreParsedUnderTheirItemPathOthersGiveNull)
{
    struct Case {
        const char* name;
        bool parsed;
    };
    for (const Case& c : {Case{"a.xml", true}, Case{"b.xsl", true}, Case{"c.xsd", true}, Case{"d.html", false},
                          Case{"e.txt", false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = fileWith(c.name, document);
        const std::unique_ptr<qor::xml::Document> read = loadXmlDocument(path.c_str());
        ASSERT_EQ(read != nullptr, c.parsed);
        if (!read)
            continue;
        EXPECT_EQ(bytes(read->fileName), path);
        ASSERT_NE(read->getRoot(), nullptr);
        EXPECT_EQ(bytes(read->getRoot()->getTag()), "root");
    }
}

TEST_P(FileXml, AFolderOrAMissingPathGivesNoDocumentAndNoCssText)
{
    const std::string folder = bytes(getItemPath(*mapped));
    for (const std::string& path : {folder, folder + "\\missing.xml", std::string("\\Nowhere\\a.xml")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(loadXmlDocument(path.c_str()), nullptr);
        EXPECT_EQ(bytes(loadCssText(path.c_str())), "");
    }
}

TEST_P(FileXml, CssTextComesOnlyFromTextCssItems)
{
    const std::string sheet = "p { color: red }";
    EXPECT_EQ(bytes(loadCssText(fileWith("style.css", sheet).c_str())), sheet);
    // A valid style sheet all the same, but not of the CSS type.
    const std::string plain = fileWith("style.txt", sheet);
    EXPECT_EQ(bytes(loadCssText(plain.c_str())), "");
}

TEST_P(FileXml, AMissingStoredFileRaisesTheOpenForReadError)
{
    const std::string path = fileWith("gone.xml", document);
    const ItemPointer item = loadItemByPath(path.c_str());
    auto& file = dynamic_cast<THE_FILE&>(*item);
    std::filesystem::remove(bytes(getStoragePath(file, 0)));
    EXPECT_EQ(outcome([&] { getStoredContent(file); }).rfind("OpenReadError: File Open For Read Failed", 0), 0u);
    EXPECT_EQ(outcome([&] { loadXmlDocument(path.c_str()); }).rfind("OpenReadError", 0), 0u);
}

TEST_P(FileXml, TheStyleSheetPathOfACssItemIsItsStoredFileOfAnotherItemEmptyElseThePathItself)
{
    const std::string css = fileWith("look.css", "p {}");
    const ItemPointer item = loadItemByPath(css.c_str());
    const std::string stored = bytes(getStoragePath(dynamic_cast<THE_FILE&>(*item), 0));
    struct Case {
        std::string path;
        std::string expected;
    };
    for (const Case& c : {Case{css, stored}, Case{fileWith("page.xml", document), ""},
                          Case{"\\Nowhere\\look.css", "\\Nowhere\\look.css"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(bytes(resolveStyleSheetPath(c.path.c_str())), c.expected);
    }
    EXPECT_EQ(readBytes(stored), "p {}");
}

INSTANTIATE_TEST_SUITE_P(Engines, FileXml, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
