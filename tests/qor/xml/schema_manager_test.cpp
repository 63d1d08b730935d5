/*
 * Checks schema-based validation end to end: markup and schemas are written to a temporary folder,
 * a document is parsed from its file, and the manager finds the schemas it names, attaches
 * validators to its nodes and returns the first problem as text, or an empty string. The fixture
 * holds one folder and one manager per test, and its helpers write, parse, validate and detach in
 * that order. A second group of tests compares the manager's answers with those of the xmllint
 * command over a folder of fixtures. Nodes keep pointers to validators, so the tests call
 * clearSchemaInfo on a validated document before going on to the next one or clearing the manager.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "qor/xml/parser.h"
#include "qor/xml/schema_manager.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::SchemaManager;
using qor_test::bytes;
using qor_test::TempFolder;
using qor_test::writeBytes;

// Written as a.xsd for each fixture test, and also used as a document to validate and as the body
// of a fake web answer. The expected messages depend on its details: Book declares title and an
// optional blurb but no text, Blurb is mixed, year is an integer and kind has two allowed values.
// Changing a declaration here changes results in several tests.
const char* librarySchema = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:a"
    xmlns="urn:a" elementFormDefault="qualified">
  <xs:element name="library">
    <xs:complexType><xs:sequence><xs:element name="book" type="Book" maxOccurs="unbounded"/></xs:sequence>
      <xs:attribute name="owner" type="xs:string"/></xs:complexType>
  </xs:element>
  <xs:complexType name="Book">
    <xs:sequence><xs:element name="title" type="xs:string"/><xs:element name="blurb" type="Blurb" minOccurs="0"/></xs:sequence>
    <xs:attribute name="year" type="xs:integer"/>
    <xs:attribute name="kind" type="Kind"/>
  </xs:complexType>
  <xs:complexType name="Blurb" mixed="true">
    <xs:sequence><xs:element name="em" type="xs:string" minOccurs="0"/></xs:sequence>
  </xs:complexType>
  <xs:simpleType name="Kind"><xs:restriction base="xs:string">
    <xs:enumeration value="novel"/><xs:enumeration value="poem"/>
  </xs:restriction></xs:simpleType>
</xs:schema>)";

// The start tag of a library that names its schema; the rest of the document follows.
std::string library(const std::string& location, const std::string& rest)
{
    // The attribute value is a pair, the namespace and then the location, separated by a blank, so
    // location must hold neither blanks nor double quotes. The start tag is closed before rest, so
    // rest is content only and cannot add attributes to library.
    return R"(<library xmlns="urn:a" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="urn:a )" +
           location + "\" owner=\"me\">" + rest + "</library>";
}

// gtest builds a new fixture for each test, so files and loaded schemas do not carry over between
// tests, though they do between the cases of one test. The folder is declared before the manager
// and therefore outlives it.
class SchemaManagerTest : public ::testing::Test {
protected:
    TempFolder folder;
    SchemaManager manager;

    SchemaManagerTest() { writeBytes(folder / "a.xsd", librarySchema); }

    // The document read from a file of the folder, blanks kept as the editor keeps them.
    std::unique_ptr<Document> read(const std::string& name, const std::string& markup)
    {
        // The file has to exist before the parser opens it. Parsing from a path rather than a
        // string also matters for validateDocument, which gets no file name of its own: a location
        // such as a.xsd is found beside the document.
        writeBytes(folder / name, markup);
        qor::xml::Parser parser((folder / name).c_str());
        return parser.readFile(true);
    }
    std::string validate(const std::string& markup, const std::string& name = "doc.xml")
    {
        // A later call with the same name overwrites the earlier file, which is fine because each
        // document is fully read and dropped within its call. The manager stays the same for all
        // calls of a test.
        const auto document = read(name, markup);
        const std::string result = bytes(manager.validateDocument(document.get()));
        // Detaches the nodes from the manager's validators while both still exist. The result was
        // copied to a std::string before, so it does not depend on the document any more.
        document->clearSchemaInfo();
        return result;
    }
};

TEST_F(SchemaManagerTest, ValidateDocumentGivesTheFirstProblemWithItsPath)
{
    // The number in a path is the position among the siblings whatever their tags: in title,
    // chapter the wrong element is chapter[2], not chapter[1]. The integer case also shows what is
    // not reported: its first book lacks the required title, yet the answer is the year of
    // book[2]. A bad attribute is reported with the path of the element that carries it.
    const struct {
        const char* what;
        std::string markup;
        const char* result;
    } cases[] = {
        {"valid", library("a.xsd", "\n  <book year=\"1999\" kind=\"novel\"><title>T</title>"
                                   "<blurb>Some <em>x</em> text</blurb></book>\n  <!-- c --><book><title/></book>\n"),
         ""},
        {"unknown child", library("a.xsd", "<book><title/><chapter/></book>"),
         "Illegal child /library[1]/book[1]/chapter[2]"},
        {"enumeration", library("a.xsd", "<book kind=\"essay\"><title/></book>"),
         "Invalid attribute: kind=\"essay\" /library[1]/book[1]"},
        {"integer", library("a.xsd", "<book/><book year=\"1.5\"/>"),
         "Invalid attribute: year=\"1.5\" /library[1]/book[2]"},
        {"undeclared attribute", library("a.xsd", "<book><title lang=\"en\"/></book>"),
         "Invalid attribute: lang=\"en\" /library[1]/book[1]/title[1]"},
        {"text in element-only content", library("a.xsd", "<book>stray<title/></book>"),
         "Invalid text within book /library[1]/book[1]"},
        {"the first in document order", library("a.xsd", "<book><bad/></book><book kind=\"x\"/>"),
         "Illegal child /library[1]/book[1]/bad[1]"},
        {"schema missing", library("missing.xsd", "<book/>"), "Schema not loaded: missing.xsd /library[1]"},
        {"no schema", "<free><anything goes=\"1\">text</anything></free>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate(c.markup), c.result) << c.what;
}

// A child in another prefix is judged by the schema of the nearest ancestor with its
// prefix; with none it is allowed.
TEST_F(SchemaManagerTest, AChildInAnotherPrefixIsJudgedByTheNearestAncestorWithIt)
{
    // Puts the given markup into an o:note that sits inside a:book after a:title. The nearest
    // ancestor with prefix a is then a:book, and o:note, for which no schema is named, is the
    // second child in the paths.
    auto prefixed = [](const std::string& inside) {
        return R"(<a:library xmlns:a="urn:a" xmlns:o="urn:other" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"
               R"( xsi:schemaLocation="urn:a a.xsd"><a:book><a:title/><o:note>)" +
               inside + "</o:note></a:book></a:library>";
    };
    // a:title is accepted because Book declares it, although a:book already has one outside the
    // note: the question is whether the tag may occur, not how often.
    EXPECT_EQ(validate(prefixed("<a:title/><o:more/>")), "");
    EXPECT_EQ(validate(prefixed("<a:chapter/>")), "Illegal child /a:library[1]/a:book[1]/o:note[2]/a:chapter[1]");
    // library is declared at the top level of the schema, but that does not make it a child of
    // Book, so being known to the schema is not enough.
    EXPECT_EQ(validate(prefixed("<a:library/>")), "Illegal child /a:library[1]/a:book[1]/o:note[2]/a:library[1]");
}

TEST_F(SchemaManagerTest, LoadSchemasReturnsTheFirstSchemaFile)
{
    // Two more schemas beside a.xsd: one for a second namespace, and one without a target
    // namespace for documents that use noNamespaceSchemaLocation.
    writeBytes(folder / "b.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:b">
  <xs:element name="extra"/></xs:schema>)");
    writeBytes(folder / "n.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="r"/></xs:schema>)");
    const std::string instance = R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")";
    // The expected result is a full path when a file name is given, with "../" resolved: n.xsd
    // named from sub/doc.xml gives the n.xsd of the folder itself. The first case has two blanks
    // between namespace and location, which must not produce an empty location. With two schemas,
    // the one named on the root wins over the one on its child.
    const struct {
        const char* what;
        std::string markup;
        const char* fileName; // "-": the document has none
        std::string result;
    } cases[] = {
        {"beside the document", R"(<library xmlns="urn:a" )" + instance + R"( xsi:schemaLocation="urn:a  a.xsd"/>)",
         "doc.xml", folder / "a.xsd"},
        {"no namespace", "<r " + instance + R"( xsi:noNamespaceSchemaLocation="n.xsd"/>)", "doc.xml", folder / "n.xsd"},
        {"the first of two", R"(<library xmlns="urn:a" )" + instance + R"( xsi:schemaLocation="urn:a a.xsd">)" +
                                 R"(<b:extra xmlns:b="urn:b" xsi:schemaLocation="urn:b b.xsd"/></library>)",
         "doc.xml", folder / "a.xsd"},
        {"a relative folder", "<r " + instance + R"( xsi:noNamespaceSchemaLocation="../n.xsd"/>)", "sub/doc.xml",
         folder / "n.xsd"},
        {"without file name", "<r " + instance + R"( xsi:noNamespaceSchemaLocation="n.xsd"/>)", "-", "n.xsd"},
        {"none", "<r/>", "doc.xml", ""},
    };
    // Must come before the loop, since the relative folder case writes its document to
    // sub/doc.xml.
    std::filesystem::create_directories(folder / "sub");
    for (const auto& c : cases) {
        // Even the case without a file name is parsed from a real doc.xml; only the name passed to
        // loadSchemas is empty. Its result is the bare n.xsd, so the returned path is built from
        // the argument and not from the parsed file.
        const bool named = std::string(c.fileName) != "-";
        const auto document = read(named ? c.fileName : "doc.xml", c.markup);
        const STRING fileName = named ? STRING((folder / c.fileName).c_str()) : STRING();
        EXPECT_EQ(bytes(manager.loadSchemas(document.get(), fileName)), c.result) << c.what;
        document->clearSchemaInfo();
    }
}

TEST_F(SchemaManagerTest, StylesheetsAndSchemasAreCheckedByTheBuiltInSchemas)
{
    // The html, body and p elements have no prefix and no schema, so they are let through, while
    // xsl:value-of inside p is judged by xsl:for-each, its nearest ancestor with the xsl prefix.
    const std::string stylesheet = R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" indent="yes"/>
  <xsl:template match="/"><html><body><xsl:for-each select="a"><p><xsl:value-of select="."/></p></xsl:for-each></body></html></xsl:template>
</xsl:stylesheet>)";
    const auto document = read("report.xsl", stylesheet);
    // The stylesheet has no schemaLocation, so this result can only come from the built-in choice.
    // programFolder must end with a separator, because the file name is appended to it directly.
    EXPECT_EQ(bytes(manager.loadSchemas(document.get(), (folder / "report.xsl").c_str())),
              bytes(SchemaManager::programFolder()) + "xslt.xsd");
    document->clearSchemaInfo();

    // The wrong cases are one step away from valid markup, such as valueof for value-of, so a pass
    // means that the built-in schema was really applied and not just that no schema was found. The
    // schema case writes a.xsd again with the same text the fixture gave it.
    const struct {
        const char* what;
        std::string markup;
        const char* name;
        const char* result;
    } cases[] = {
        {"a stylesheet", stylesheet, "report.xsl", ""},
        {"a wrong element", R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
                            R"(<xsl:template match="/"><xsl:valueof select="."/></xsl:template></xsl:stylesheet>)",
         "wrong.xsl", "Illegal child /xsl:stylesheet[1]/xsl:template[1]/xsl:valueof[1]"},
        {"an enumerated attribute", R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
                                    R"(<xsl:output method="pdf"/></xsl:stylesheet>)",
         "method.xsl", "Invalid attribute: method=\"pdf\" /xsl:stylesheet[1]/xsl:output[1]"},
        {"a schema", librarySchema, "a.xsd", ""},
        {"a wrong schema element", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:elemnt name="x"/></xs:schema>)",
         "wrong.xsd", "Illegal child /xs:schema[1]/xs:elemnt[1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate(c.markup, c.name), c.result) << c.what;
}

TEST_F(SchemaManagerTest, ClearLeavesNoValidatorReachable)
{
    const auto document = read("doc.xml", library("a.xsd", "<book><title/></book>"));
    EXPECT_EQ(bytes(manager.validateDocument(document.get())), "");
    Element* book = document->getRoot()->getElement(0);
    // Validation has left a validator on the inner node, not just on the root. Without this check
    // the rest of the test could pass with nodes that never had one.
    ASSERT_NE(book->validator, nullptr);
    // The order matters: the nodes let go of their validators first, then the manager gives them
    // up.
    document->clearSchemaInfo();
    manager.clear();
    // A static question that is not tied to this manager, so a validator kept alive elsewhere in
    // the program would make it fail too.
    EXPECT_FALSE(qor::xml::Validator::anyExists());
    EXPECT_EQ(book->findValidator(""), nullptr);
    // Asking the nodes now must not reach a deleted validator.
    EXPECT_TRUE(book->isValidAttribute("anything", "1"));
    // Book does not declare chapter, so this add succeeds only because no validator is asked any
    // more. The new element stays in the tree as the second child, after title, and the next
    // validation finds it there as chapter[2].
    EXPECT_EQ(book->addObject(new qor::xml::Any("chapter"), false)->getTag(), STRING("chapter"));
    // Loading again after clear starts anew.
    EXPECT_EQ(bytes(manager.validateDocument(document.get())), "Illegal child /library[1]/book[1]/chapter[2]");
    document->clearSchemaInfo();
}

// Bad schemas and documents give an answer, never an exception.
TEST_F(SchemaManagerTest, BadInputGivesAnAnswer)
{
    writeBytes(folder / "text.xsd", "this is { no XML <<<");
    writeBytes(folder / "other.xsd", "<notaschema/>");
    // Names types that are defined nowhere. A value or text of such a type is accepted, since
    // there is nothing to check it against, but an element of such a type still may not have child
    // elements: d inside c is reported.
    writeBytes(folder / "dangling.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="r" type="Root"/>
  <xs:complexType name="Root"><xs:sequence><xs:element name="c" type="Nowhere"/></xs:sequence>
    <xs:attribute name="v" type="Nothing"/></xs:complexType>
  <xs:element name="u" type="Undefined"/>
</xs:schema>)");
    // The pattern has an unclosed group and an unclosed bracket. The expected result is that the
    // value x is accepted, so a pattern that cannot be used does not restrict the attribute.
    writeBytes(folder / "pattern.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="r"><xs:complexType><xs:attribute name="v">
    <xs:simpleType><xs:restriction base="xs:string"><xs:pattern value="(["/></xs:restriction></xs:simpleType>
  </xs:attribute></xs:complexType></xs:element></xs:schema>)");
    // The type N contains an element of type N, so one short schema allows nesting of any depth
    // and the document alone decides how deep the validation goes.
    writeBytes(folder / "deep.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="n" type="N"/>
  <xs:complexType name="N"><xs:sequence><xs:element name="n" type="N" minOccurs="0"/></xs:sequence></xs:complexType>
</xs:schema>)");
    // Groups that refer to themselves twice: each listing would double without a limit.
    writeBytes(folder / "doubling.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="r"><xs:complexType><xs:group ref="G"/><xs:attributeGroup ref="A"/></xs:complexType></xs:element>
  <xs:group name="G"><xs:sequence><xs:group ref="G"/><xs:group ref="G"/><xs:element name="c"/></xs:sequence></xs:group>
  <xs:attributeGroup name="A"><xs:attributeGroup ref="A"/><xs:attributeGroup ref="A"/>
    <xs:attribute name="v"/></xs:attributeGroup>
</xs:schema>)");
    // The start tag is left open, so rest has to supply further attributes and the closing
    // bracket: ">" alone gives an empty element, and ' v="x"><c/>' adds an attribute and a child.
    auto naming = [](const char* schema, const std::string& rest, const char* tag = "r") {
        return std::string("<") + tag + R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation=")" +
               schema + "\"" + rest + "</" + tag + ">";
    };
    // 999 nested elements go inside one root element of the same name, which makes the 1,000
    // levels of the case names.
    std::string deep;
    for (int i = 0; i < 999; ++i)
        deep += "<n>";
    for (int i = 0; i < 999; ++i)
        deep += "</n>";
    std::string deepWrong = deep;
    // An opening <n> has three characters, so offset 999 * 3 = 2997 lies just after the last
    // opening tag and before the first closing one. The wrong element lands in the innermost n.
    deepWrong.insert(999 * 3, "<x/>");
    const struct {
        const char* what;
        std::string markup;
        std::string result;
    } cases[] = {
        {"no XML", naming("text.xsd", ">"), "Schema not loaded: text.xsd /r[1]"},
        {"no schema element", naming("other.xsd", ">"), "Schema not loaded: other.xsd /r[1]"},
        {"a folder", naming(".", ">"), "Schema not loaded: . /r[1]"},
        {"a type that does not exist", naming("dangling.xsd", " v=\"x\"><c>text</c>"), ""},
        {"below it", naming("dangling.xsd", "><c><d/></c>"), "Illegal child /r[1]/c[1]/d[1]"},
        {"an undefined root type", naming("dangling.xsd", ">text", "u"), ""},
        {"a pattern std::regex cannot compile", naming("pattern.xsd", " v=\"x\">"), ""},
        {"1,000 levels", naming("deep.xsd", ">" + deep, "n"), ""},
        {"1,000 levels, wrong at the bottom", naming("deep.xsd", ">" + deepWrong, "n"),
         "Illegal child " + [] {
             // Starts with the root and appends the 999 nested elements, each the first child of
             // its parent, which gives 1,000 steps before the final x[1].
             std::string path = "/n[1]";
             for (int i = 0; i < 999; ++i)
                 path += "/n[1]";
             return path;
         }() + "/x[1]"},
        {"1,000 levels without schema", "<n>" + deep + "</n>", ""},
        {"groups that double", naming("doubling.xsd", " v=\"1\"><c/><d/>"), "Illegal child /r[1]/d[2]"},
    };
    for (const auto& c : cases) {
        // Declared outside the macro so that it can be compared afterwards. After an exception it
        // would still be empty and could match an expected empty result, which is why the
        // exception is checked separately.
        std::string result;
        EXPECT_NO_THROW(result = validate(c.markup)) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
    // No document is treated like a document without problems.
    EXPECT_EQ(bytes(manager.validateDocument(nullptr)), "");
}

// A location that names a pipe is refused at once instead of waiting for a writer.
TEST_F(SchemaManagerTest, APipeIsNotWaitedFor)
{
    // An assertion and not an expectation, because a file that does not exist gives the same
    // "Schema not loaded" message. Without a real pipe the test would pass without testing
    // anything.
    ASSERT_EQ(::mkfifo((folder / "pipe.xsd").c_str(), 0600), 0);
    EXPECT_EQ(validate(R"(<r xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="pipe.xsd"/>)"),
              "Schema not loaded: pipe.xsd /r[1]");
    // The same pipe reached through a file: URL, so the check must also apply after the URL has
    // been turned into a path. The message repeats the location as written in the document.
    EXPECT_EQ(validate(R"(<r xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="file://)" +
                       std::string(folder / "pipe.xsd") + "\"/>"),
              "Schema not loaded: file://" + std::string(folder / "pipe.xsd") + " /r[1]");
}

// Locations as file: URLs and absolute paths; a scheme this manager does not read, and
// a web location without allowed hosts, are not loaded (and nothing is fetched).
TEST_F(SchemaManagerTest, LocationsAreLocalFilesUnlessAHostIsAllowed)
{
    int fetches = 0;
    qor::xml::WebAccess web;
    // Returns a usable schema on purpose. If a web location were fetched after all, the document
    // would become valid and the case would fail by its message as well as by the counter.
    web.fetch = [&](const STRING&) {
        ++fetches;
        return std::string(librarySchema);
    };
    SchemaManager guarded(web);
    const std::string absolute = folder / "a.xsd";
    const struct {
        std::string location;
        const char* result; // after the path
    } cases[] = {
        {absolute, ""},
        {"file://" + absolute, ""},
        {"file://localhost" + absolute, ""},
        {"file:" + absolute, ""},
        {"file://elsewhere" + absolute, "Schema not loaded: file://elsewhere"},
        {"ftp://example.org/a.xsd", "Schema not loaded: ftp://example.org/a.xsd"},
        {"http://127.0.0.1/a.xsd", "Schema not loaded: http://127.0.0.1/a.xsd"},
        {"HTTPS://example.org/a.xsd", "Schema not loaded: HTTPS://example.org/a.xsd"},
    };
    for (const auto& c : cases) {
        const auto document = read("doc.xml", library(c.location, "<book/>"));
        const std::string expected = *c.result ? std::string(c.result) +
                                                     (std::string(c.result).find("elsewhere") != std::string::npos ? absolute : "") +
                                                     " /library[1]"
                                               : "";
        EXPECT_EQ(bytes(guarded.validateDocument(document.get())), expected) << c.location;
        document->clearSchemaInfo();
    }
    EXPECT_EQ(fetches, 0);
}

} // namespace

namespace {

// What xmllint --schema says of a document: its exit status and messages.
struct XmllintVerdict {
    int status = -1;
    std::string messages;
};

XmllintVerdict xmllintSchema(const std::string& schema, const std::string& document)
{
    // The paths stand in single quotes, so they must not contain one. Error output is merged into
    // the text, and the shell prints the exit status as the last line, since the helper returns
    // only output. The --nonet option keeps xmllint off the network.
    const std::string output =
        qor_test::commandOutput("xmllint --noout --nonet --schema '" + schema + "' '" + document + "' 2>&1; echo \"status=$?\"");
    // Searches from the end, so "status=" within a message is not mistaken for the final line. For
    // output ending in "status=3", the number starts 7 characters after the mark and stoi stops at
    // the line break. Without a mark the whole output becomes the message.
    const std::size_t mark = output.rfind("status=");
    return {mark == std::string::npos ? -1 : std::stoi(output.substr(mark + 7)), output.substr(0, mark)};
}

// The corpus: schemas "name.xsd" and documents "name-case.xml" that name them. What
// xmllint accepts is accepted here; what it rejects for an unknown child, an undeclared
// attribute or a value outside an enumeration is rejected here.
TEST(SchemaCrossCheck, AgreesWithXmllint)
{
    const std::filesystem::path corpus = std::filesystem::path(LEDRA_XML_FIXTURES) / "crosscheck";
    int accepted = 0;
    int rejected = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".xml")
            continue;
        const std::string name = entry.path().filename().string();
        // The schema name is the part before the first hyphen: order-bad.xml is checked against
        // order.xsd. The schema is passed to xmllint explicitly, while the manager has to find it
        // through the location in the document.
        const std::string schema = (corpus / (name.substr(0, name.find('-')) + ".xsd")).string();
        const XmllintVerdict verdict = xmllintSchema(schema, entry.path().string());
        // xmllint exits with 3 for a document that fails validation. Another status means that
        // there is no verdict to compare, for instance because the command is not installed or the
        // schema does not compile.
        ASSERT_TRUE(verdict.status == 0 || verdict.status == 3) << name << ": " << verdict.messages;

        qor::xml::Parser parser(entry.path().c_str());
        const auto document = parser.readFile(true);
        SchemaManager manager;
        const std::string ours = bytes(manager.validateDocument(document.get()));
        document->clearSchemaInfo();
        if (verdict.status == 0) {
            EXPECT_EQ(ours, "") << name << " is valid for xmllint";
            ++accepted;
            continue;
        }
        // Compares only rejections for these reasons. A document rejected for something else, such
        // as a missing child, is neither compared nor counted. The break counts a document once
        // even when several reasons appear in its messages.
        for (const char* reason : {"This element is not expected", "is not allowed", "is not an element of the set"})
            if (verdict.messages.find(reason) != std::string::npos) {
                EXPECT_NE(ours, "") << name << " is rejected by xmllint: " << verdict.messages;
                ++rejected;
                break;
            }
    }
    // Lower bounds on the compared documents, so an empty or shrunken corpus, or changed wording
    // in xmllint's messages, cannot make the test pass without comparisons.
    EXPECT_GE(accepted, 5);
    EXPECT_GE(rejected, 8);
}

// The built-in schemas are schemas to xmllint too: the stylesheet and the schema of the
// fixtures pass them, and each passes the schema of XML Schema.
TEST(SchemaCrossCheck, TheBuiltInSchemasAreSchemasToXmllint)
{
    const std::string folder = bytes(SchemaManager::programFolder());
    const std::string fixtures = LEDRA_XML_FIXTURES;
    // The last case checks the schema of XML Schema against itself. The built-in folder already
    // ends with a separator, while the fixtures path needs one added.
    const struct {
        std::string schema, document;
    } cases[] = {
        {folder + "xslt.xsd", fixtures + "/report.xsl"},
        {folder + "XMLSchema.xsd", fixtures + "/schema.xsd"},
        {folder + "XMLSchema.xsd", folder + "xslt.xsd"},
        {folder + "XMLSchema.xsd", folder + "XMLSchema.xsd"},
    };
    for (const auto& c : cases) {
        const XmllintVerdict verdict = xmllintSchema(c.schema, c.document);
        EXPECT_EQ(verdict.status, 0) << c.document << " against " << c.schema << ": " << verdict.messages;
        // And here.
        qor::xml::Parser parser(c.document.c_str());
        const auto document = parser.readFile(true);
        // The manager is not told which schema to use; it must choose the built-in one from the
        // document, whereas xmllint was given it by path.
        SchemaManager manager;
        EXPECT_EQ(bytes(manager.validateDocument(document.get())), "") << c.document;
        document->clearSchemaInfo();
    }
}

} // namespace
