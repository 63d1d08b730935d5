/*
 * Tests one validator built from a schema element: how it types elements, judges children, lists
 * what a type declares and creates elements along a path. An element first gets its type from a
 * top-level declaration through attachToElement; after that isValidChild passes the type on to a
 * child, so deeper levels depend on the earlier calls. The later tests cover the schema tree
 * beneath it: copying a schema out of a larger document, and replacing its includes with the
 * declarations of other schemas, read from disk or through a callback. Loading includes changes
 * the tree it is given, so a tree that is needed twice is copied first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qor/xml/parser.h"
#include "qor/xml/schema_document.h"
#include "qor/xml/schema_validator.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Any;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::FetchedSchema;
using qor::xml::SchemaValidator;
using qor::xml::XmlContainer;
using qor_test::bytes;
using qor_test::describe;
using qor_test::TempFolder;

// Parses from memory; the name only labels the document, and no such file has to exist. The
// argument false drops the blanks between elements, which the tests rely on: getElement(0) of the
// wrapper must be the schema and not the line break before it.
std::unique_ptr<Document> parse(const std::string& text, const char* name = "schema.xsd")
{
    std::istringstream input(text);
    qor::xml::Parser parser(input, name);
    return parser.readFile(false);
}

// A schema inside another element that declares its prefixes, as a WSDL description
// holds one.
const char* orderSchema = R"(<wrap xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:t="urn:t">
<xs:schema targetNamespace="urn:t">
  <xs:element name="order">
    <xs:complexType><xs:sequence>
      <xs:element name="id" type="xs:int"/>
      <xs:element name="customer" type="t:Customer"/>
      <xs:element ref="t:note"/>
      <xs:group ref="t:extras"/>
    </xs:sequence></xs:complexType>
  </xs:element>
  <xs:element name="note" type="xs:string"/>
  <xs:element name="remark" type="t:Remark"/>
  <xs:element name="status" type="t:Status"/>
  <xs:element name="looping" type="t:Looping"/>
  <xs:element name="grouped" type="t:Grouped"/>
  <xs:complexType name="Customer"><xs:choice>
    <xs:element name="person" type="t:Person"/><xs:element name="company" type="xs:string"/>
  </xs:choice></xs:complexType>
  <xs:complexType name="Person"><xs:all>
    <xs:element name="first" type="xs:string"/><xs:element name="last" type="xs:string"/>
  </xs:all><xs:attribute name="kind" type="xs:string"/></xs:complexType>
  <xs:complexType name="Remark" mixed="TRUE"><xs:sequence><xs:element name="b" type="xs:string"/></xs:sequence></xs:complexType>
  <xs:complexType name="Grouped"><xs:group ref="t:extras"/></xs:complexType>
  <xs:group name="extras"><xs:sequence>
    <xs:element name="gift" type="xs:string"/>
    <xs:sequence><xs:element name="wrapping" type="xs:string"/></xs:sequence>
  </xs:sequence></xs:group>
  <xs:group name="loop"><xs:sequence><xs:group ref="t:loop"/><xs:element name="again"/></xs:sequence></xs:group>
  <xs:complexType name="Looping"><xs:group ref="t:loop"/></xs:complexType>
  <xs:simpleType name="Status"><xs:restriction base="xs:string"/></xs:simpleType>
</xs:schema></wrap>)";

// The schema element of a parsed document: the first child of its root.
const Element* schemaOf(const Document& document) { return document.getRoot()->getElement(0); }

// The wrapper is declared before the validator because members are initialised in that order and
// the validator is built from the wrapper's tree. Typed elements point to this validator, so they
// must not outlive the fixture; the tests keep them as locals.
class SchemaValidatorTest : public ::testing::Test {
protected:
    std::unique_ptr<Document> wrapper = parse(orderSchema);
    SchemaValidator validator{schemaOf(*wrapper), "order.xsd"};

    // An element given its type by the validator.
    std::unique_ptr<Any> attached(const char* tag)
    {
        auto element = std::make_unique<Any>(tag);
        // The element has no parent, so its type can only come from a top-level declaration with
        // its name. The call fills typeName, complexType, simpleType and validator, the fields the
        // tests read.
        validator.attachToElement(element.get());
        return element;
    }
    // The type a node was given: "typeName complex:<name> simple:<name>".
    static std::string typeOf(const Element* node)
    {
        // Tells three states apart: no definition gives "-", a definition without a name, as
        // written inside an element declaration, gives "anonymous", and a named one gives its
        // name.
        auto name = [](const Element* definition) {
            return definition ? (definition->getAttribute("name").isEmpty() ? std::string("anonymous")
                                                                              : bytes(definition->getAttribute("name")))
                              : std::string("-");
        };
        return bytes(node->typeName) + " complex:" + name(node->complexType) + " simple:" + name(node->simpleType);
    }
};

TEST_F(SchemaValidatorTest, AnElementTakesTheTypeOfItsTopLevelDeclaration)
{
    // An inline type has a definition but no type name, so the text for order begins with a blank.
    // For note it is the other way round: xs:string loses its prefix and gives the name string,
    // but the schema has no definition for it. An undeclared element has neither.
    const struct {
        const char* tag;
        const char* type;
    } cases[] = {
        {"order", " complex:anonymous simple:-"},
        {"note", "string complex:- simple:-"},
        {"remark", "Remark complex:Remark simple:-"},
        {"status", "Status complex:- simple:Status"},
        {"t:order", " complex:anonymous simple:-"}, // by its local name
        {"unknown", " complex:- simple:-"},
    };
    for (const auto& c : cases) {
        const auto element = attached(c.tag);
        EXPECT_EQ(typeOf(element.get()), c.type) << c.tag;
        EXPECT_EQ(element->validator, &validator) << c.tag << ": an undeclared element is judged too";
    }
}

TEST_F(SchemaValidatorTest, ChildrenFollowTheContentModel)
{
    // The parent is empty in each case, so the answer concerns only whether the child may occur in
    // it: wrapping is allowed in an order that has none of the elements declared before it. A
    // parent without a declaration may hold text but no elements.
    const struct {
        const char* parent;
        const char* child; // "#text" for a text, "#comment" for a comment
        bool allowed;
    } cases[] = {
        {"order", "id", true},
        {"order", "customer", true},
        {"order", "note", true},          // a reference to a top-level declaration
        {"order", "gift", true},          // from a group
        {"order", "wrapping", true},      // a sequence nested in the group
        {"order", "person", false},       // belongs to Customer
        {"order", "Id", false},           // tags match with their case
        {"order", "#text", false},        // element-only content
        {"order", "#comment", true},
        {"order", "t:id", true},          // another prefix and no ancestor with it
        {"remark", "#text", true},        // mixed="TRUE"
        {"remark", "b", true},
        {"note", "#text", true},          // a simple type holds text
        {"note", "b", false},
        {"unknown", "#text", true},
        {"unknown", "id", false},
        {"grouped", "gift", true},
        {"looping", "again", true},       // a group that refers to itself ends
        {"t:order", "t:id", true},        // names qualified with the parent's prefix
        {"t:order", "t:person", false},
    };
    for (const auto& c : cases) {
        const auto parent = attached(c.parent);
        std::unique_ptr<Element> child;
        // Compared as std::string because comparing two character pointers would compare addresses
        // and not the text.
        if (std::string(c.child) == "#text")
            child = std::make_unique<qor::xml::PCData>("x");
        else if (std::string(c.child) == "#comment")
            child = std::make_unique<qor::xml::Comment>("x");
        else
            child = std::make_unique<Any>(c.child);
        EXPECT_EQ(validator.isValidChild(parent.get(), child.get()), c.allowed) << c.parent << ">" << c.child;
    }
    // Without a parent there is no content model to break, so the child is allowed. The temporary
    // element lives until the end of the call.
    EXPECT_TRUE(validator.isValidChild(nullptr, std::make_unique<Any>("anything").get()));
}

TEST_F(SchemaValidatorTest, AnAllowedChildIsTypedForItsOwnChildren)
{
    const auto order = attached("order");
    Any customer("customer");
    // Besides answering, isValidChild gives the child its type. That is why these are assertions:
    // customer must be typed before person can be judged below it, and person before last. None of
    // the three is added to a parent here, so the type comes from the arguments alone.
    ASSERT_TRUE(validator.isValidChild(order.get(), &customer));
    EXPECT_EQ(typeOf(&customer), "Customer complex:Customer simple:-");
    Any person("person");
    ASSERT_TRUE(validator.isValidChild(&customer, &person));
    EXPECT_EQ(typeOf(&person), "Person complex:Person simple:-");
    Any last("last");
    EXPECT_TRUE(validator.isValidChild(&person, &last));
    EXPECT_EQ(typeOf(&last), "string complex:- simple:-");
}

TEST_F(SchemaValidatorTest, ModelsResolveGroupsAndNestedSequences)
{
    const auto order = attached("order");
    qor::ArrayOfStrings names;
    // A name put in beforehand shows that collectModelElements appends and does not clear. The
    // declarations array starts empty, so its indexes are one behind those of names: note is
    // names[3] but declarations[2].
    names.elementAt(0) = "kept";
    qor::xml::XmlArray declarations;
    Element* model = validator.getContentModel(order->complexType);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(bytes(model->getLocalName()), "sequence");
    validator.collectModelElements(model, names, &declarations);
    // The order follows the schema, with the contents of the referenced group and of its nested
    // sequence in the place of the reference.
    EXPECT_EQ(describe(names), "kept,id,customer,note,gift,wrapping");
    ASSERT_EQ(declarations.size(), 5u);
    // The reference in the sequence has only a ref attribute. A type attribute here proves that
    // the array holds the top-level declaration of note, which callers need to learn the type.
    EXPECT_EQ(bytes(declarations[2]->getAttribute("type")), "xs:string") << "the referenced declaration";

    const auto grouped = attached("grouped");
    Element* group = validator.getContentModel(grouped->complexType);
    ASSERT_NE(group, nullptr);
    // For a type whose content is a reference to a group, the model is the group definition
    // itself: it carries a name, where the reference carries only ref.
    EXPECT_EQ(bytes(group->getAttribute("name")), "extras");
    // A type such as xs:string leaves complexType null, and a null type has no content model.
    EXPECT_EQ(validator.getContentModel(attached("note")->complexType), nullptr);
}

TEST_F(SchemaValidatorTest, PathsMakeTheElementsTheSchemaAllows)
{
    const auto order = attached("order");
    // The steps work on one order and build on each other, so their sequence matters. Setting
    // first to Ann creates customer and person on the way; setting it to Bea reuses them and
    // replaces the text. A step with @ sets an attribute and returns the element that carries it.
    // An empty value still creates the element, and slashes at either end are ignored.
    const struct {
        const char* path;
        const char* value;
        const char* reached; // null: refused
        const char* tree;    // the order afterwards
    } steps[] = {
        {"customer/person/first", "Ann", "first", "order(customer(person(first(\"Ann\"))))"},
        {"customer/person/first", "Bea", "first", "order(customer(person(first(\"Bea\"))))"},
        {"customer/person/@kind", "vip", "person", "order(customer(person{kind=vip}(first(\"Bea\"))))"},
        {"id", "", "id", "order(customer(person{kind=vip}(first(\"Bea\"))),id)"},
        {"customer/bogus/x", "1", nullptr, "order(customer(person{kind=vip}(first(\"Bea\"))),id)"},
        {"customer", "text", nullptr, "order(customer(person{kind=vip}(first(\"Bea\"))),id)"},
        {"/note/", "n", "note", "order(customer(person{kind=vip}(first(\"Bea\"))),id,note(\"n\"))"},
        {"", "x", nullptr, "order(customer(person{kind=vip}(first(\"Bea\"))),id,note(\"n\"))"},
    };
    for (const auto& step : steps) {
        Element* reached = validator.setPathValue(order.get(), step.path, step.value);
        // A refused path must return null and leave the tree as it was, so the tree is compared in
        // both branches. For customer/bogus/x nothing may be left behind, and text for customer is
        // refused because its type holds only elements.
        if (step.reached) {
            ASSERT_NE(reached, nullptr) << step.path;
            EXPECT_EQ(bytes(reached->getTag()), step.reached) << step.path;
        } else {
            EXPECT_EQ(reached, nullptr) << step.path;
        }
        EXPECT_EQ(describe(order.get()), step.tree) << step.path;
    }
    // A prefixed element's steps carry its prefix.
    const auto prefixed = attached("t:order");
    ASSERT_NE(validator.setPathValue(prefixed.get(), "customer/company", "ACME"), nullptr);
    EXPECT_EQ(describe(prefixed.get()), "t:order(t:customer(t:company(\"ACME\")))");
}

TEST_F(SchemaValidatorTest, OutlivesTheDocumentItWasMadeFrom)
{
    auto wsdl = parse(orderSchema);
    SchemaValidator own(schemaOf(*wsdl), "order.xsd");
    // Destroys the tree the validator was built from, so it must work from a copy of its own. The
    // calls below read declarations several levels deep and would reach freed nodes if it had kept
    // pointers into the original.
    wsdl.reset();
    Any order("order");
    own.attachToElement(&order);
    ASSERT_NE(own.setPathValue(&order, "customer/person/last", "Roe"), nullptr);
    EXPECT_EQ(describe(&order), "order(customer(person(last(\"Roe\"))))");
}

// The order type declares no attributes: a namespace declaration is allowed, nothing
// else, and the lists come back empty.
TEST_F(SchemaValidatorTest, ATypeWithoutAttributesAllowsOnlyDeclarationsAndListsNone)
{
    const auto order = attached("order");
    EXPECT_TRUE(validator.isValidAttribute(order.get(), "xmlns", "urn:t"));
    EXPECT_FALSE(validator.isValidAttribute(order.get(), "anything", "v"));
    // The attached element accepts the same declaration when it is set, not only when the
    // validator is asked directly.
    order->setStringAttribute("xmlns", "urn:t");
    EXPECT_EQ(bytes(order->getAttribute("xmlns")), "urn:t");
    qor::ArrayOfStrings names;
    // The arrays hold an old entry so that an empty result proves they are cleared. These
    // functions replace the contents, unlike collectModelElements, which appends. The order
    // remains owned by its unique_ptr while the array refers to it.
    names.elementAt(0) = "old";
    qor::xml::XmlArray declarations;
    declarations.elementAt(0) = order.get();
    validator.getAttributeNames(order.get(), names, &declarations);
    EXPECT_EQ(names.size(), 0u);
    EXPECT_EQ(declarations.size(), 0u);
    qor::ArrayOfStrings values;
    values.elementAt(0) = "old";
    // Index 0 is already past the end, since the type declares no attributes. The result is an
    // empty list and no access to a missing declaration.
    validator.getAttributeValues(order.get(), 0, values);
    EXPECT_EQ(values.size(), 0u);
}

// ---- The schema document --------------------------------------------------------------------

// The names of the schema's top-level children, "kind:name" each, and the namespace
// their "t" prefix has there.
std::string declarations(const XmlContainer* schema)
{
    std::string out;
    for (uint32_t i = 0; i < schema->getNumObjects(); ++i) {
        const Element* child = schema->getElement(i);
        // Passes over children that are not of class Any, such as comments, so that only elements
        // show in the text.
        if (!dynamic_cast<const Any*>(child))
            continue;
        out += (out.empty() ? "" : " ") + bytes(child->getLocalName()) + ":" + bytes(child->getAttribute("name"));
        // The child's own local name is passed in, so the answer depends on its namespace. This
        // exposes a declaration whose prefix no longer resolves after being copied or moved into
        // another schema. An include that was not removed would show up as "include:".
        if (!qor::xml::isSchemaElement(child, bytes(child->getLocalName()).c_str()))
            out += "(not XML Schema)";
    }
    return out;
}

TEST(SchemaDocument, ACopyKeepsTheDeclarationsInScope)
{
    // The prefixes are spread on purpose: xs and the default namespace are declared only on the
    // outer element, while t is declared on both with different values. A copy of the schema
    // element alone would lose the first two and with them the meaning of its own tag.
    const auto wsdl = parse(R"(<d xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:t="urn:outer" xmlns="urn:d">
        <types><xs:schema xmlns:t="urn:inner"><xs:element name="a" type="t:A"/></xs:schema></types></d>)");
    const Element* original = wsdl->getRoot()->getElement(0)->getElement(0);
    const auto copy = qor::xml::copySchema(original, "copy.xsd");
    XmlContainer* schema = copy->getRoot();
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(bytes(copy->fileName), "copy.xsd");
    EXPECT_EQ(bytes(schema->getAttribute("xmlns:t")), "urn:inner") << "the schema's own declaration wins";
    EXPECT_EQ(bytes(schema->getAttribute("xmlns:xs")), "http://www.w3.org/2001/XMLSchema");
    EXPECT_EQ(bytes(schema->getAttribute("xmlns")), "urn:d");
    // The child's xs prefix still resolves in the copy, although no element of the original schema
    // declared it.
    EXPECT_TRUE(qor::xml::isSchemaElement(schema->getElement(0), "element"));
}

class SchemaIncludes : public ::testing::Test {
protected:
    TempFolder folder;
    // The prefix is used for the root and its declaration only. The text passed in must use the
    // same prefix itself, and the helpers below write xs, so a file with another prefix needs its
    // text written out.
    void write(const std::string& name, const std::string& declarationsText, const std::string& prefix = "xs")
    {
        // Creates folders named in the path, such as types for types/a.xsd, and does nothing when
        // they exist already.
        std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
        qor_test::writeBytes(folder / name, "<" + prefix + ":schema xmlns:" + prefix +
                                                "=\"http://www.w3.org/2001/XMLSchema\">" + declarationsText +
                                                "</" + prefix + ":schema>");
    }
    static std::string element(const std::string& name) { return "<xs:element name=\"" + name + "\"/>"; }
    static std::string include(const std::string& location, const char* kind = "include")
    {
        return std::string("<xs:") + kind + " schemaLocation=\"" + location + "\"/>";
    }
};

TEST_F(SchemaIncludes, LocalSchemasAreReadBesideTheirBase)
{
    // Covers the ways an include can go: a file in a subfolder, a missing file, a URL and an
    // absolute path in an import. The elements first and last mark the ends, so the expected text
    // also shows that included declarations take the place of the include and are not appended.
    write("main.xsd", element("first") + include("types/a.xsd") + include("missing.xsd") +
                          include("http://elsewhere.test/web.xsd") + include(folder / "absolute.xsd", "import") +
                          element("last"));
    // a.xsd names XML Schema by another prefix, declared on its root only.
    write("types/a.xsd",
          "<s:element name=\"a\"/><s:include schemaLocation=\"b.xsd\"/><s:include schemaLocation=\"../main.xsd\"/>",
          "s");
    // Lies beside a.xsd and not beside main.xsd, so it is found only if a nested include is
    // resolved from the schema that contains it.
    write("types/b.xsd", element("b"));
    write("absolute.xsd", element("c"));
    // A local file with the last part of the URL's path as its name. The element web would appear
    // if the URL were cut down to a file name.
    write("web.xsd", element("web"));
    const std::string base = folder / "main.xsd";
    qor::xml::Parser parser{STRING(base.c_str())};
    const auto main = parser.readFile(false);
    // Changes the tree of main in place. The base is the schema's own path, which serves to find
    // the files beside it and to recognise the include that leads back to it.
    qor::xml::loadSchemaIncludes(base.c_str(), main->getRoot());
    EXPECT_EQ(declarations(main->getRoot()), "element:first element:a element:b element:c element:last")
        << "nested includes beside their own schema, the loop back to main dropped, nothing by a URL";
}

TEST_F(SchemaIncludes, AValidatorResolvesTheIncludesOfItsLocalSchema)
{
    write("types.xsd", "<xs:complexType name=\"Pair\"><xs:sequence>" + element("left") + element("right") +
                           "</xs:sequence></xs:complexType>");
    const auto schema = parse("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" + include("types.xsd") +
                              "<xs:element name=\"pair\" type=\"Pair\"/></xs:schema>");
    // The schema was parsed from memory and main.xsd is never written; the path only says in which
    // folder types.xsd is to be looked for. The constructor resolves the include, so Pair is known
    // as soon as an element is attached.
    SchemaValidator validator(schema->getRoot(), (folder / "main.xsd").c_str());
    Any pair("pair");
    validator.attachToElement(&pair);
    ASSERT_NE(validator.setPathValue(&pair, "right", "2"), nullptr);
    EXPECT_EQ(describe(&pair), "pair(right(\"2\"))");
}

TEST_F(SchemaIncludes, SchemasFromTheWebComeOnlyThroughTheFetcher)
{
    write("web.xsd", element("local"));
    const auto schema = parse("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" + include("web.xsd") +
                              include("other.xsd") + include("page.xsd") + "</xs:schema>");
    std::vector<std::string> calls;
    // Records the base and location of each request, then answers by name. For other.xsd the
    // document stays null, as for a failed fetch, and page.xsd gives a document whose root is not
    // a schema; both must add nothing, even though the page contains an element declaration.
    const qor::xml::SchemaFetcher fetcher = [&](const STRING& base, const STRING& location) {
        calls.push_back(bytes(base) + " " + bytes(location));
        FetchedSchema fetched;
        const std::string name = bytes(location);
        fetched.location = ("http://h.test/dir/" + name).c_str();
        if (name == "web.xsd")
            fetched.document = parse("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" + element("fetched") +
                                     include("nested.xsd") + "</xs:schema>");
        else if (name == "nested.xsd")
            fetched.document = parse("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" + element("nested") +
                                     "</xs:schema>");
        else if (name == "page.xsd")
            fetched.document = parse("<html><xs:element name=\"html\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/></html>");
        return fetched;
    };
    // The scheme is in capitals, and the base must still count as a web address. Otherwise the
    // includes would be looked for as local files.
    const STRING base = "HTTPS://h.test/dir/service?wsdl";
    const auto copy = qor::xml::copySchema(schema->getRoot(), base);
    qor::xml::loadSchemaIncludes(base, copy->getRoot(), fetcher);
    EXPECT_EQ(declarations(copy->getRoot()), "element:fetched element:nested") << "never the local web.xsd";
    // The sequence shows that includes are followed depth first: nested.xsd, found inside web.xsd,
    // is requested before other.xsd, the next include of the main schema.
    EXPECT_EQ(calls, (std::vector<std::string>{"HTTPS://h.test/dir/service?wsdl web.xsd",
                                               "http://h.test/dir/web.xsd nested.xsd",
                                               "HTTPS://h.test/dir/service?wsdl other.xsd",
                                               "HTTPS://h.test/dir/service?wsdl page.xsd"}));

    // Starts from a new copy because the first load changed its tree; the parsed schema itself
    // still has its includes.
    const auto withoutFetcher = qor::xml::copySchema(schema->getRoot(), base);
    // Without a fetcher the includes of a web schema are removed and nothing takes their place, so
    // not even an "include:" entry is left in the text.
    qor::xml::loadSchemaIncludes(base, withoutFetcher->getRoot());
    EXPECT_EQ(declarations(withoutFetcher->getRoot()), "");
}

TEST_F(SchemaIncludes, EndlessIncludesStopAtTheLimits)
{
    int calls = 0;
    // Every schema includes a new one, and a wide one includes a hundred.
    const qor::xml::SchemaFetcher deep = [&](const STRING&, const STRING& location) {
        ++calls;
        FetchedSchema fetched;
        fetched.location = "http://h.test/" + location;
        fetched.document = parse("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" + element("d") +
                                 include(std::to_string(calls) + ".xsd") + "</xs:schema>");
        return fetched;
    };
    auto schema = parse("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" + include("0.xsd") + "</xs:schema>");
    qor::xml::loadSchemaIncludes("http://h.test/main.xsd", schema->getRoot(), deep);
    // An exact comparison: the chain must be followed to the limit and not a step further.
    EXPECT_EQ(calls, qor::xml::includeDepth);

    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += include("w" + std::to_string(i) + ".xsd");
    // The counter starts again for the second run, in which each of the hundred includes begins an
    // endless chain of its own.
    calls = 0;
    schema = parse("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" + wide + "</xs:schema>");
    qor::xml::loadSchemaIncludes("http://h.test/main.xsd", schema->getRoot(), deep);
    // The total is limited over all branches together. With the depth limit alone, each of the
    // hundred chains could use its full depth, so the number of fetches would be multiplied.
    EXPECT_EQ(calls, qor::xml::includeCount);
}

} // namespace
