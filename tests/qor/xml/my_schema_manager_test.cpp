#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qor/xml/my_schema_manager.h"
#include "qor/xml/parser.h"
#include "qor/xml/xml_hooks.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Document;
using qor_test::bytes;
using qor_test::TempFolder;
using qor_test::writeBytes;

// A schema whose library holds books (else journals only), of urn:a or of no namespace:
// which of them judged a document shows where the schema came from.
std::string schema(bool books, bool namespaced = true)
{
    return std::string(R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema")") +
           (namespaced ? R"( targetNamespace="urn:a" xmlns="urn:a" elementFormDefault="qualified")" : "") +
           R"(><xs:element name="library"><xs:complexType><xs:sequence><xs:element name=")" +
           (books ? "book" : "journal") +
           R"(" type="xs:string" maxOccurs="unbounded"/></xs:sequence></xs:complexType></xs:element></xs:schema>)";
}

std::unique_ptr<Document> parse(const std::string& markup, const std::string& fileName)
{
    std::istringstream input(markup);
    qor::xml::Parser parser(input, fileName.c_str());
    return parser.readFile(true);
}

// A library with a book, naming its schema at the location (none: by its namespace alone).
std::string library(const std::string& location)
{
    const std::string naming =
        location.empty() ? std::string()
                         : R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="urn:a )" +
                               location + "\"";
    return R"(<library xmlns="urn:a")" + naming + "><book>B</book></library>";
}

std::string validate(XML_MY_SCHEMA_MANAGER& manager, const std::string& markup, const std::string& fileName)
{
    const auto document = parse(markup, fileName);
    const std::string result = bytes(manager.validateDocument(document.get()));
    document->clearSchemaInfo();
    return result;
}

const char* repositoryPath = "\\Company Folder\\s.xsd";

// A library of no namespace with the child, naming the repository's schema.
std::string repositoryLibrary(const std::string& child)
{
    return R"(<library xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation=")" +
           std::string(repositoryPath) + "\"><" + child + "/></library>";
}

// The repository's answer comes first: a file of the same name beside the document,
// which would refuse the book, is never read.
TEST(MySchemaManager, ReadsASchemaThatReadSchemaHookAnswersWithoutTheDisk)
{
    TempFolder folder;
    writeBytes(folder / repositoryPath, schema(false, false));
    std::vector<std::string> asked;
    const qor::xml::ReadSchemaHookInstaller hook([&](const STRING& path) -> std::unique_ptr<Document> {
        asked.push_back(bytes(path));
        return bytes(path) == repositoryPath ? parse(schema(true, false), repositoryPath) : nullptr;
    });
    XML_MY_SCHEMA_MANAGER manager;
    EXPECT_EQ(validate(manager, repositoryLibrary("book"), folder / "doc.xml"), "");
    EXPECT_EQ(asked, std::vector<std::string>{repositoryPath});
    EXPECT_EQ(validate(manager, repositoryLibrary("film"), folder / "doc.xml"), "Illegal child /library[1]/film[1]");
    EXPECT_EQ(asked.size(), 1u) << "a schema is read once per manager";
}

// Without a hook, or when the hook knows no such document, the file beside the document
// is read; a location neither knows is not loaded.
TEST(MySchemaManager, FallsBackOnTheFileReader)
{
    TempFolder folder;
    writeBytes(folder / "a.xsd", schema(false));
    const struct {
        const char* what;
        bool hook;
        std::string location;
        const char* result;
    } cases[] = {
        {"no hook", false, "a.xsd", "Illegal child /library[1]/book[1]"},
        {"the hook knows nothing", true, "a.xsd", "Illegal child /library[1]/book[1]"},
        {"nowhere", true, "missing.xsd", "Schema not loaded: missing.xsd /library[1]"},
    };
    for (const auto& c : cases) {
        int asked = 0;
        std::optional<qor::xml::ReadSchemaHookInstaller> hook;
        if (c.hook)
            hook.emplace([&](const STRING&) -> std::unique_ptr<Document> {
                ++asked;
                return nullptr;
            });
        XML_MY_SCHEMA_MANAGER manager;
        EXPECT_EQ(validate(manager, library(c.location), folder / "doc.xml"), c.result) << c.what;
        EXPECT_EQ(asked, c.hook ? 1 : 0) << c.what;
    }
}

// The built-in table answers first; the program's hook only for what it lacks.
TEST(MySchemaManager, AsksSchemaLocationHookOnlyForNamespacesTheBuiltInTableLacks)
{
    TempFolder folder;
    writeBytes(folder / "program.xsd", schema(false));
    std::vector<std::string> asked;
    const qor::xml::SchemaLocationHookInstaller hook([&](const STRING& uri) {
        asked.push_back(bytes(uri));
        return bytes(uri) == "urn:a" ? STRING((folder / "program.xsd").c_str()) : STRING();
    });
    XML_MY_SCHEMA_MANAGER manager;
    EXPECT_EQ(bytes(manager.getSchemaFile(qor::xml::xsltNamespace)),
              bytes(qor::xml::SchemaManager::programFolder()) + qor::xml::xsltSchemaFile);
    EXPECT_EQ(bytes(manager.getSchemaFile(qor::xml::xmlSchemaNamespace)),
              bytes(qor::xml::SchemaManager::programFolder()) + qor::xml::xmlSchemaSchemaFile);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(bytes(manager.getSchemaFile("urn:other")), "");
    EXPECT_EQ(asked, std::vector<std::string>{"urn:other"});
    // A document that names no location is judged by the schema the program gives.
    EXPECT_EQ(validate(manager, library(""), folder / "doc.xml"), "Illegal child /library[1]/book[1]");
    EXPECT_EQ(asked.back(), "urn:a");
}

TEST(MySchemaManager, WithoutSchemaLocationHookKnowsOnlyTheBuiltInSchemas)
{
    XML_MY_SCHEMA_MANAGER manager;
    EXPECT_EQ(bytes(manager.getSchemaFile("urn:a")), "");
    EXPECT_EQ(validate(manager, library(""), "/tmp/doc.xml"), "");
}

} // namespace
