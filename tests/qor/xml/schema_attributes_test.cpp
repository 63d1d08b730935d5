/*
 * Checks how a schema validator answers three questions about an element's attributes: which names
 * its type declares, which values an enumeration offers, and whether a given name and value pair
 * is acceptable. Markup is parsed from strings held in memory, the schema's root goes to the
 * validator, and the validator then types an element before it is asked about that element. Four
 * tests share one schema through a fixture, while the pattern test builds its own small schema and
 * bare elements. Expectations sit in tables that are looped over, so a new case is usually just
 * one more row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "qor/xml/parser.h"
#include "qor/xml/schema_validator.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::SchemaValidator;
using qor_test::bytes;
using qor_test::describe;

// The stream and the parser are locals and are gone once this returns, so the caller is left with
// the document alone, which it owns.
std::unique_ptr<Document> parse(const std::string& text, const char* name)
{
    std::istringstream input(text);
    qor::xml::Parser parser(input, name);
    return parser.readFile(false);
}

// Item gives each rule its own attribute, so a failing row points at one path: built-in types,
// named and anonymous restrictions, facets, a prohibited use, and a group holding a reference.
// Types and the group are used before they are defined, so names have to be resolved against the
// whole schema. Changing the order of attributes or enumeration values here breaks the tests that
// compare lists.
const char* itemSchema = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="item" type="Item"/>
  <xs:element name="price" type="Price"/>
  <xs:element name="plain" type="xs:string"/>
  <xs:complexType name="Item">
    <xs:attribute name="count" type="xs:integer"/>
    <xs:attribute name="small" type="xs:byte"/>
    <xs:attribute name="amount" type="xs:decimal"/>
    <xs:attribute name="ratio" type="xs:double"/>
    <xs:attribute name="flag" type="xs:boolean"/>
    <xs:attribute name="when" type="xs:date"/>
    <xs:attribute name="at" type="xs:time"/>
    <xs:attribute name="stamp" type="xs:dateTime"/>
    <xs:attribute name="word" type="xs:NMTOKEN"/>
    <xs:attribute name="qname" type="xs:QName"/>
    <xs:attribute name="note" type="xs:string"/>
    <xs:attribute name="size" type="Size"/>
    <xs:attribute name="code" type="Code"/>
    <xs:attribute name="ref" type="Ref"/>
    <xs:attribute name="percent" type="Percent"/>
    <xs:attribute name="loose" type="Unreadable"/>
    <xs:attribute name="shade">
      <xs:simpleType><xs:restriction base="Size"><xs:enumeration value="small"/></xs:restriction></xs:simpleType>
    </xs:attribute>
    <xs:attribute name="inherited" type="SmallerSize"/>
    <xs:attribute name="gone" type="xs:string" use="prohibited"/>
    <xs:attributeGroup ref="Common"/>
  </xs:complexType>
  <xs:attributeGroup name="Common">
    <xs:attribute name="id" type="xs:ID"/>
    <xs:attribute ref="lang"/>
  </xs:attributeGroup>
  <xs:attribute name="lang" type="xs:language"/>
  <xs:complexType name="Price">
    <xs:simpleContent>
      <xs:extension base="xs:decimal"><xs:attribute name="currency" type="Currency"/></xs:extension>
    </xs:simpleContent>
  </xs:complexType>
  <xs:simpleType name="Size"><xs:restriction base="xs:token">
    <xs:enumeration value="small"/><xs:enumeration value="medium"/><xs:enumeration value="large"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="SmallerSize"><xs:restriction base="Size"/></xs:simpleType>
  <xs:simpleType name="Currency"><xs:restriction base="xs:string">
    <xs:enumeration value="USD"/><xs:enumeration value="EUR"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="Code"><xs:restriction base="xs:string"><xs:maxLength value="3"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Ref"><xs:restriction base="xs:string"><xs:pattern value="[A-Z]{2}[0-9]+"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Percent"><xs:restriction base="xs:integer">
    <xs:minInclusive value="0"/><xs:maxInclusive value="100"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="Unreadable"><xs:restriction base="xs:string"><xs:pattern value="[a-"/></xs:restriction></xs:simpleType>
</xs:schema>)";

// The framework builds a fresh fixture for each test, so the schema is parsed again every time and
// elements typed in one test cannot influence another.
class SchemaAttributes : public ::testing::Test {
protected:
    // Must stay declared before the validator: members are initialised in declaration order, and
    // the validator's initialiser already dereferences this pointer.
    std::unique_ptr<Document> schemaDocument = parse(itemSchema, "item.xsd");
    SchemaValidator validator{schemaDocument->getRoot(), "item.xsd"};

    // The root of a document, typed by the validator.
    std::unique_ptr<Document> typed(const std::string& markup)
    {
        auto document = parse(markup, "doc.xml");
        // Only the root is typed, which is enough because the markup used here has no child
        // elements. Returning the pointer moves ownership but not the document, so the typed root
        // stays at the same address.
        validator.attachToElement(document->getRoot());
        return document;
    }
};

TEST_F(SchemaAttributes, NamesComeFromTheTypeItsContentAndItsGroups)
{
    // The expected order is the type's own attributes as declared, then those of the group at the
    // point where it is referenced. The prohibited "gone" is absent from the list.
    const struct {
        const char* tag;
        const char* names;
    } cases[] = {
        {"item", "count,small,amount,ratio,flag,when,at,stamp,word,qname,note,size,code,ref,percent,loose,shade,"
                 "inherited,id,lang"},
        {"price", "currency"}, // simpleContent/extension
        {"plain", ""},         // a simple type declares none
    };
    for (const auto& c : cases) {
        const auto root = typed(std::string("<") + c.tag + "/>");
        qor::ArrayOfStrings names;
        // A leftover entry proves that the call replaces the array's content instead of appending
        // to it. The "plain" row depends on this most, since its result must be empty.
        names.elementAt(0) = "stale";
        qor::xml::XmlArray declarations;
        validator.getAttributeNames(root->getRoot(), names, &declarations);
        EXPECT_EQ(describe(names), c.names) << c.tag;
        // A fatal assertion, because the loop below indexes both arrays with one counter and would
        // run past the end of names if the sizes differed.
        ASSERT_EQ(declarations.size(), names.size()) << c.tag;
        // Entry i of both arrays must describe the same attribute. For "lang" this also shows that
        // the reference was followed: the group's entry has only a ref, so the name must come from
        // the global declaration.
        for (uint32_t i = 0; i < declarations.size(); ++i)
            EXPECT_EQ(bytes(declarations[i]->getAttribute("name")), bytes(names[i])) << c.tag << ": the declaration";
    }
}

TEST_F(SchemaAttributes, ValuesListTheEnumerationInSchemaOrder)
{
    // The attribute order matters, because the table below addresses attributes by position: size
    // is 0, shade 1, inherited 2 and note 3, which leaves 4 just past the end.
    const auto document = typed(R"(<item size="small" shade="small" inherited="large" note="x"/>)");
    const auto price = typed(R"(<price currency="EUR"/>)");
    const struct {
        const Element* element;
        uint32_t index;
        const char* values;
    } cases[] = {
        {document->getRoot(), 0, "small,medium,large"},
        {document->getRoot(), 1, "small"},              // an anonymous restriction's own
        {document->getRoot(), 2, "small,medium,large"}, // the base type's, having none itself
        {document->getRoot(), 3, ""},                   // a built-in type
        {document->getRoot(), 4, ""},                   // no such attribute
        {price->getRoot(), 0, "USD,EUR"},
    };
    for (const auto& c : cases) {
        qor::ArrayOfStrings values;
        values.elementAt(0) = "stale";
        // The index counts the attributes written on the element, not those declared by the type:
        // size is the twelfth declaration in Item, yet it is index 0 here.
        validator.getAttributeValues(c.element, c.index, values);
        EXPECT_EQ(describe(values), c.values) << bytes(c.element->getTag()) << " #" << c.index;
    }
}

TEST_F(SchemaAttributes, InstanceAttributesAndDeclarationsAreAlwaysAllowed)
{
    // Binds the instance namespace to "x" rather than the customary "xsi", so the rows can tell a
    // lookup by namespace from a comparison with a fixed prefix.
    const auto bound = typed(R"(<item xmlns:x="http://www.w3.org/2001/XMLSchema-instance"/>)");
    const auto unbound = typed("<item/>");
    const struct {
        const Element* element;
        const char* name;
        bool allowed;
    } cases[] = {
        {bound->getRoot(), "xmlns", true},
        {bound->getRoot(), "xmlns:t", true},
        {bound->getRoot(), "x:schemaLocation", true},
        {bound->getRoot(), "x:noNamespaceSchemaLocation", true},
        {bound->getRoot(), "schemaLocation", false}, // the instance namespace has a prefix here
        {bound->getRoot(), "xsi:schemaLocation", false},
        {unbound->getRoot(), "schemaLocation", true},
        {unbound->getRoot(), "noNamespaceSchemaLocation", true},
        {unbound->getRoot(), "undeclared", false},
        {unbound->getRoot(), "gone", false}, // use="prohibited"
        {unbound->getRoot(), "Note", false}, // declared names match with their case
    };
    // One value serves all rows, a namespace and location pair. Both "gone" and "note" are plain
    // strings that would accept it, so the rejections of "gone" and "Note" come from the name.
    for (const auto& c : cases)
        EXPECT_EQ(validator.isValidAttribute(c.element, c.name, "urn:a a.xsd"), c.allowed) << c.name;
}

TEST_F(SchemaAttributes, ValuesMustPassTheirDeclaredType)
{
    // The element carries no attributes: name and value are passed as arguments, so a candidate
    // can be judged before it is set.
    const auto document = typed("<item/>");
    const auto price = typed("<price/>");
    const struct {
        const char* name;
        const char* value;
        bool allowed;
    } cases[] = {
        {"count", "12", true},
        {"count", "-007", true},
        {"count", " 12 ", true}, // white space collapsed first
        {"count", "1.5", false},
        {"count", "", false},
        {"count", "123456789012345678901234567890123", true}, // integers are unbounded
        {"small", "127", true},
        {"small", "128", false},
        {"small", "-128", true},
        {"amount", "1.5", true},
        {"amount", ".5", true},
        {"amount", "1e3", false},
        {"ratio", "1e3", true},
        {"ratio", "-INF", true},
        {"ratio", "e3", false},
        {"flag", "true", true},
        {"flag", "1", true},
        {"flag", "yes", false},
        {"flag", "True", false},
        {"when", "2026-12-17", true},
        {"when", "2026-13-01", false},
        {"when", "2024-02-29", true},
        {"when", "2026-02-29", false}, // not a leap year
        {"when", "2026-12-17Z", true},
        {"when", "2026-12-17+15:00", false},
        {"when", "26-12-17", false},
        {"at", "23:59:59.5", true},
        {"at", "24:00:00", true},
        {"at", "24:00:01", false},
        {"at", "12:60:00", false},
        {"stamp", "2026-12-17T08:30:00+01:00", true},
        {"stamp", "2026-12-17 08:30:00", false},
        {"word", "a-b.c:d", true},
        {"word", "a b", false},
        {"qname", "xs:string", true},
        {"qname", "1x", false},
        {"qname", "a:b:c", false},
        {"id", "_x1", true},
        {"id", "1x", false},
        {"note", " any\ttext ", true},
        {"size", "medium", true},
        {"size", " medium ", true}, // a token: collapsed before the enumeration
        {"size", "huge", false},
        {"shade", "small", true},
        {"shade", "medium", false}, // the restriction's own enumeration
        {"inherited", "large", true},
        {"inherited", "huge", false}, // the base type's enumeration
        {"code", "abc", true},
        {"code", "abcd", false},
        {"code", "\xc3\xa4\xc3\xb6\xc3\xbc", true}, // three characters in UTF-8
        {"ref", "AB12", true},
        {"ref", "AB", false},
        {"ref", "xAB12", false}, // the whole value
        {"percent", "0", true},
        {"percent", "100", true},
        {"percent", "101", false},
        {"percent", "-1", false},
        {"percent", "x", false},
        {"loose", "anything", true}, // a pattern that does not compile checks nothing
        {"lang", "de", true},        // a type that is not checked
    };
    for (const auto& c : cases) {
        STRING value(c.value);
        // The umlaut value is six bytes long. Marking it as UTF-8 makes it count as three
        // characters, which just fits the maxLength of 3 on Code; counted as bytes it would be
        // rejected.
        if (std::string(c.value).find('\xc3') != std::string::npos)
            value.setCharSet(STRING::utf8CharSet);
        EXPECT_EQ(validator.isValidAttribute(document->getRoot(), c.name, value), c.allowed)
            << c.name << "=\"" << c.value << "\"";
    }
    // The currency attribute is declared in the extension inside Price, so it needs the price
    // element. The lower-case value fails because enumeration values are compared with their case.
    EXPECT_TRUE(validator.isValidAttribute(price->getRoot(), "currency", "EUR"));
    EXPECT_FALSE(validator.isValidAttribute(price->getRoot(), "currency", "eur"));
}

// A pattern of nested repeats is matched in polynomial time: a long value that does not
// match comes back at once instead of trying every way to split it.
TEST(SchemaPatterns, NestedRepeatsTakeNoExponentialTime)
{
    // Both elements use anonymous types nested in their declarations. In the first pattern, a run
    // of three letters can be divided among the repeats in 4 ways, and each further letter doubles
    // that number.
    const auto schemaDocument = parse(R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="e"><xs:complexType><xs:attribute name="v">
    <xs:simpleType><xs:restriction base="xs:string"><xs:pattern value="(a*)*b"/></xs:restriction></xs:simpleType>
  </xs:attribute></xs:complexType></xs:element>
  <xs:element name="f"><xs:complexType><xs:attribute name="v">
    <xs:simpleType><xs:restriction base="xs:string"><xs:pattern value="(a)\1"/></xs:restriction></xs:simpleType>
  </xs:attribute></xs:complexType></xs:element>
</xs:schema>)",
                                      "p.xsd");
    SchemaValidator validator(schemaDocument->getRoot(), "p.xsd");
    qor::xml::Any e("e");
    // The second pattern would accept only "aa", so accepting "ab" below shows that it is skipped
    // rather than matched.
    qor::xml::Any f("f");
    validator.attachToElement(&e);
    validator.attachToElement(&f);
    // No time limit is asserted, so a matcher that backtracks would show up as a test that hangs.
    // The temporary string lives until the call has returned, which keeps the pointer valid.
    EXPECT_FALSE(validator.isValidAttribute(&e, "v", std::string(100000, 'a').c_str()));
    // A matching value shows that the rejection above comes from the missing "b" and not from a
    // pattern that refuses everything.
    EXPECT_TRUE(validator.isValidAttribute(&e, "v", "aaab"));
    // A back-reference is no XML Schema pattern and would need backtracking: not checked.
    EXPECT_TRUE(validator.isValidAttribute(&f, "v", "ab"));
}

} // namespace
