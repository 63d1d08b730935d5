#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qor/exceptions.h"
#include "qor/xml/node.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Any;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::PCData;
using qor::xml::XmlWithAttributes;
using qor_test::bytes;
using qor_test::describe;
using qor_test::ValidatorDouble;

constexpr const char* xsi = "http://www.w3.org/2001/XMLSchema-instance";

// "ok" or the exception's class and message.
std::string outcome(const std::function<void()>& work)
{
    try {
        work();
        return "ok";
    } catch (const qor::IndexError& e) {
        return std::string("IndexError: ") + e.what();
    }
}

// A tag's attributes set at once give what setting them one by one gives: a repeated
// name (in any letter case) keeps its first place and takes its last value, under the
// sorting path of many attributes as under the one-by-one path of few.
TEST(XmlAttributes, SetAtOnceAsOneByOne)
{
    const std::vector<std::vector<std::pair<STRING, STRING>>> tags = {
        {{"a", "1"}, {"B", "2"}, {"A", "3"}},
        {{"k", "1"}, {"b", "2"}, {"K", "3"}, {"c", "4"}, {"d", "5"}, {"B", "6"}, {"e", "7"},
         {"f", "8"}, {"g", "9"}, {"k", "10"}, {"h", "11"}, {"\xC4rger", "12"}, {"\xE4rger", "13"}},
    };
    for (const auto& list : tags) {
        Any atOnce("x");
        Any oneByOne("x");
        atOnce.setStringAttributes(list);
        for (const auto& [name, value] : list)
            oneByOne.setStringAttribute(name, value);
        EXPECT_EQ(describe(&atOnce), describe(&oneByOne));
    }
    // What the schema refuses is left out in both.
    const std::vector<std::pair<STRING, STRING>> many = {{"a", "1"}, {"no", "2"}, {"b", "3"}, {"c", "4"}, {"d", "5"},
                                                         {"e", "6"}, {"f", "7"}, {"g", "8"}, {"h", "9"}, {"A", "10"}};
    ValidatorDouble schema({"r>x"}, {"x@a", "x@A", "x@b", "x@c", "x@d", "x@e", "x@f", "x@g", "x@h"});
    Any r("r");
    r.validator = &schema;
    Element* atOnce = r.addObject(new Any("x"), false);
    Element* oneByOne = r.addObject(new Any("x"), false);
    static_cast<Any*>(atOnce)->setStringAttributes(many);
    for (const auto& [name, value] : many)
        oneByOne->setStringAttribute(name, value);
    EXPECT_EQ(describe(atOnce), "x{a=10,b=3,c=4,d=5,e=6,f=7,g=8,h=9}");
    EXPECT_EQ(describe(oneByOne), describe(atOnce));
}

// The parser's way of setting a tag's attributes, which moves the texts out of its list,
// gives what setting them one by one gives: under a schema that refuses some, with
// names repeated in another letter case, and on an element that has attributes already.
TEST(XmlAttributes, TakenAsOneByOne)
{
    const auto utf8Text = [](const char* bytes) {
        STRING text(bytes);
        text.setCharSet(STRING::utf8CharSet);
        return text;
    };
    using List = std::vector<std::pair<STRING, STRING>>;
    struct Case {
        List before; // set one by one on both first
        List list;
        bool schema;
    };
    const Case cases[] = {
        {{}, {}, false},
        {{}, {{"a", "1"}, {"B", "2"}, {"A", "3"}}, false},
        {{}, {{"a", "1"}, {"no", "2"}, {"b", "3"}, {"NO", "4"}, {"A", "5"}}, true},
        {{{"b", "0"}}, {{"a", "1"}, {"B", "2"}}, false},
        {{}, {{"k", "1"}, {"b", "2"}, {"K", "3"}, {"c", "4"}, {"d", "5"}, {"B", "6"}, {"e", "7"}, {"f", "8"},
              {"g", "9"}, {"h", "11"}},
         false},
        {{}, {{"\xC4rger", "\xE4"}, {"\xE4rger", ""}}, false},
        // The same name in Windows-1252 and in UTF-8, whose first bytes differ.
        {{}, {{"\xE4rger", "1"}, {utf8Text("\xC3\xA4rger"), "2"}}, false},
    };
    ValidatorDouble schema({"r>x"}, {"x@a", "x@A", "x@b", "x@B"});
    for (const Case& c : cases) {
        Any r("r");
        if (c.schema)
            r.validator = &schema;
        Element* taken = r.addObject(new Any("x"), false);
        Element* oneByOne = r.addObject(new Any("x"), false);
        for (const auto& [name, value] : c.before) {
            taken->setStringAttribute(name, value);
            oneByOne->setStringAttribute(name, value);
        }
        List list = c.list;
        taken->takeStringAttributes(list);
        for (const auto& [name, value] : c.list)
            oneByOne->setStringAttribute(name, value);
        EXPECT_EQ(describe(taken), describe(oneByOne)) << describe(oneByOne);
        for (uint32_t i = 0; i < oneByOne->getNumAttributes(); ++i)
            EXPECT_EQ(taken->getAttributeValueAt(i).getCharSet(), oneByOne->getAttributeValueAt(i).getCharSet());
    }
}

TEST(XmlAttributes, NamesMatchWithoutCaseAndKeepTheirOrder)
{
    Any a("a");
    EXPECT_EQ(a.setStringAttribute("id", "1"), &a);
    a.setStringAttribute("b", "2");
    a.setStringAttribute("ID", "3");
    EXPECT_EQ(describe(&a), "a{id=3,b=2}");
    EXPECT_EQ(bytes(a.getAttribute("Id")), "3");
    EXPECT_EQ(bytes(a.getAttribute("missing")), "");
    EXPECT_EQ(a.getNumAttributes(), 2u);

    a.setAttributeName(1, "B2");
    a.setAttributeValue(1, "4");
    a.setStringAttribute("c", "5");
    EXPECT_EQ(describe(&a), "a{id=3,B2=4,c=5}");
    a.deleteAttribute("b2");
    EXPECT_EQ(describe(&a), "a{id=3,c=5}");
    a.deleteAttribute("none");
    a.deleteAttributeAt(0);
    EXPECT_EQ(describe(&a), "a{c=5}");

    // setAttributeName does not look for a second attribute of the new name.
    a.setStringAttribute("d", "6");
    a.setAttributeName(1, "C");
    EXPECT_EQ(describe(&a), "a{c=5,C=6}");
    EXPECT_EQ(bytes(a.getAttribute("c")), "5");
}

TEST(XmlAttributes, IndexesPastTheEnd)
{
    Any a("a");
    a.setStringAttribute("x", "1");
    const std::string indexError = "IndexError: Array Index Range Error";
    struct Case {
        const char* operation;
        std::function<void()> work;
        std::string outcome;
    } cases[] = {
        {"setAttributeValue", [&] { a.setAttributeValue(1, "v"); }, indexError},
        {"setAttributeName", [&] { a.setAttributeName(1, "n"); }, indexError},
        {"getAttributeValueAt", [&] { a.getAttributeValueAt(1); }, indexError},
        {"getAttributeNameAt", [&] { EXPECT_EQ(bytes(a.getAttributeNameAt(1)), ""); }, "ok"},
        {"deleteAttributeAt", [&] { a.deleteAttributeAt(1); }, "ok"},
        {"getAttributeValues", [&] { qor::ArrayOfStrings v; a.getAttributeValues(1, v); }, "ok"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(c.work), c.outcome) << c.operation;
        EXPECT_EQ(describe(&a), "a{x=1}") << c.operation;
    }
}

TEST(XmlAttributes, TheSchemaDecidesUnlessTheNodeWasForced)
{
    ValidatorDouble schema({"r>a"}, {"a@allowed"});
    Any r("r");
    r.validator = &schema;
    Element* checked = r.addObject(new Any("a"), false);
    Element* forced = r.addObject(new Any("a"), true);
    for (Element* node : {checked, forced}) {
        EXPECT_EQ(node->setStringAttribute("allowed", "1"), node);
        EXPECT_EQ(node->setStringAttribute("refused", "2"), node);
    }
    EXPECT_EQ(describe(checked), "a{allowed=1}");
    EXPECT_EQ(describe(forced), "a{allowed=1,refused=2}");
    // The forced node was not asked at all; the index operations never ask.
    EXPECT_EQ(schema.callList(), "isValidChild r>a; isValidAttribute a@allowed; isValidAttribute a@refused");
    checked->setAttributeName(0, "refused");
    checked->setAttributeValue(0, "3");
    EXPECT_EQ(describe(checked), "a{refused=3}");
}

TEST(XmlAttributes, NodesWithoutAttributeSets)
{
    Document document("d.xml");
    EXPECT_EQ(document.setStringAttribute("x", "1"), &document);
    EXPECT_EQ(document.setAttributeValue(0, "1"), &document);
    document.setAttributeName(0, "y");
    EXPECT_EQ(document.getNumAttributes(), 0u);
    EXPECT_EQ(bytes(document.getAttribute("x")), "");

    PCData text("t");
    EXPECT_EQ(text.setStringAttribute("x", "1"), &text);
    EXPECT_EQ(text.setAttributeValue(3, "1"), &text);
    text.setAttributeName(3, "y");
    text.deleteAttribute("x");
    text.deleteAttributeAt(0);
    EXPECT_EQ(text.getNumAttributes(), 0u);
    EXPECT_EQ(bytes(text.getAttribute("x")) + bytes(text.getAttributeNameAt(0)) + bytes(text.getAttributeValueAt(0)), "");
}

TEST(XmlNames, PrefixesOfQualifiedNames)
{
    struct Case {
        const char* name;
        const char* prefix;
        const char* local;
    } cases[] = {
        {"a", "", "a"}, {"p:a", "p", "a"}, {"p:a:b", "p", "a:b"}, {":a", "", "a"}, {"a:", "a", ""}, {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes(qor::xml::getNamePrefix(c.name)), c.prefix) << c.name;
        EXPECT_EQ(bytes(qor::xml::getNameWithoutPrefix(c.name)), c.local) << c.name;
        Any node(c.name);
        EXPECT_EQ(bytes(node.getPrefix()) + "|" + bytes(node.getLocalName()), std::string(c.prefix) + "|" + c.local);
    }

    // The prefix read in place: a colon at each place of names of each length.
    for (std::size_t length = 1; length <= 20; ++length)
        for (std::size_t colon = 0; colon <= length; ++colon) {
            std::string name(length, 'n');
            if (colon < length)
                name[colon] = ':';
            const std::string_view prefix = qor::xml::prefixOf(name);
            EXPECT_EQ(prefix, std::string_view(name).substr(0, colon < length ? colon : 0)) << name;
            EXPECT_EQ(prefix.data() == name.data() || prefix.empty(), true) << name;
        }

    Any a("p:a");
    Element* b = a.addObject(new Any("b"), false);
    b->addObject(new PCData("t"), false);
    a.addObject(new Any("q:c"), false);
    a.setPrefixRecursive("x");
    EXPECT_EQ(describe(&a), "x:a(x:b(\"t\"),x:c)");
    a.setPrefix("");
    EXPECT_EQ(describe(&a), "a(x:b(\"t\"),x:c)");
}

TEST(XmlNamespaces, DeclarationsInScope)
{
    Any top("top");
    top.setStringAttribute("xmlns:p", "urn:p");
    top.setStringAttribute("xmlns", "urn:default");
    top.setStringAttribute("lang", "en");
    Element* mid = top.addObject(new Any("mid"), false);
    mid->setStringAttribute("ref", "urn:q"); // an ordinary attribute holding a URI
    mid->setStringAttribute("xmlns:q", "urn:q");
    mid->setStringAttribute("lang", "");
    Element* leaf = mid->addObject(new Any("p:leaf"), false);
    leaf->setStringAttribute("xmlns:p", "urn:p2");
    Element* grandchild = mid->addObject(new Any("p:x"), false);

    // The prefix p is declared on the grandparent only.
    EXPECT_EQ(bytes(grandchild->getNamespace()), "urn:p");
    EXPECT_EQ(bytes(leaf->getNamespace()), "urn:p2");
    EXPECT_EQ(bytes(mid->getNamespace()), "urn:default");
    EXPECT_EQ(bytes(grandchild->getInheritedAttribute("LANG")), "en"); // an empty value counts as missing

    struct Case {
        const Element* node;
        const char* uri;
        const char* prefix;
    } cases[] = {
        {grandchild, "urn:q", "q"},     // past the ordinary attribute "ref"
        {grandchild, "urn:p", "p"},
        {leaf, "urn:p2", "p"},
        {grandchild, "urn:default", ""}, // the default namespace
        {grandchild, "urn:nowhere", ""}, // bound nowhere: the same answer
        {grandchild, "en", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes(c.node->getNamespacePrefix(c.uri)), c.prefix) << describe(c.node) << " " << c.uri;

    qor::ArrayOfStrings prefixes;
    prefixes.elementAt(0) = "kept";
    leaf->getNamespacePrefixes(prefixes);
    EXPECT_EQ(describe(prefixes), "kept,p,q,p,");

    EXPECT_EQ(grandchild->findAncestorWithPrefix(""), mid);
    EXPECT_EQ(grandchild->findAncestorWithPrefix("p"), nullptr); // the node itself is not asked
    EXPECT_EQ(mid->findAncestorWithPrefix(""), &top);
}

TEST(XmlNamespaces, SchemaLocation)
{
    // The root declares the instance namespace under the prefix xsi. Its pairs name the
    // default namespace second.
    Any root("root");
    root.setStringAttribute("xmlns:xsi", xsi);
    root.setStringAttribute("xmlns", "urn:a");
    root.setStringAttribute("xmlns:b", "urn:b");
    root.setStringAttribute("xsi:schemaLocation", "urn:b  b.xsd\n urn:a\ta.xsd");
    Element* a = root.addObject(new Any("a"), false);
    Element* b = a->addObject(new Any("b:item"), false);
    b->setStringAttribute("xsi:schemaLocation", "urn:a own-a.xsd urn:b own-b.xsd");
    Element* c = a->addObject(new Any("c:item"), false);
    c->setStringAttribute("xmlns:c", "urn:c");
    c->setStringAttribute("xsi:schemaLocation", "urn:a a.xsd");

    struct Case {
        const Element* node;
        const char* prefix;
        const char* location;
        const Element* where;
    } cases[] = {
        {a, "", "a.xsd", &root},     // found on the parent, paired with urn:a
        {b, "b", "own-b.xsd", b},    // the pair of urn:b, not the first
        {b, "", "a.xsd", &root},     // b's own prefix differs: the search goes up
        {c, "c", "", nullptr},       // urn:c is paired with nothing, and nothing above is c
        {b, "z", "", nullptr},
    };
    for (const Case& k : cases) {
        const XmlWithAttributes* where = &root;
        const auto* node = static_cast<const XmlWithAttributes*>(k.node);
        EXPECT_EQ(bytes(node->findSchemaLocation(k.prefix, where)), k.location) << describe(k.node) << k.prefix;
        EXPECT_EQ(where, k.where) << describe(k.node) << k.prefix;
    }

    // A location without namespace wins over the pairs; the instance prefix may be empty.
    Any bare("doc");
    bare.setStringAttribute("xmlns", xsi);
    bare.setStringAttribute("schemaLocation", "urn:x x.xsd");
    bare.setStringAttribute("noNamespaceSchemaLocation", "plain.xsd");
    const XmlWithAttributes* where = nullptr;
    EXPECT_EQ(bytes(bare.findSchemaLocation("", where)), "plain.xsd");
    EXPECT_EQ(where, &bare);
    bare.deleteAttribute("noNamespaceSchemaLocation");
    EXPECT_EQ(bytes(bare.findSchemaLocation("", where)), ""); // its namespace is the instance one
    bare.setStringAttribute("schemaLocation", "urn:x x.xsd " + STRING(xsi) + " self.xsd");
    EXPECT_EQ(bytes(bare.findSchemaLocation("", where)), "self.xsd");
}

TEST(XmlNamespaces, ClearSchemaInfoReachesTheWholeSubtree)
{
    ValidatorDouble schema;
    Any type("xs:complexType");
    Any top("top");
    Element* child = top.addObject(new Any("c"), false);
    Element* text = child->addObject(new PCData("t"), true);
    for (Element* node : {static_cast<Element*>(&top), child, text}) {
        node->validator = &schema;
        node->complexType = &type;
        node->simpleType = &type;
        node->typeName = "T";
    }
    top.clearSchemaInfo();
    for (const Element* node : {static_cast<const Element*>(&top), static_cast<const Element*>(child),
                                static_cast<const Element*>(text)}) {
        EXPECT_EQ(node->validator, nullptr);
        EXPECT_EQ(node->complexType, nullptr);
        EXPECT_EQ(node->simpleType, nullptr);
        EXPECT_TRUE(node->typeName.isEmpty());
    }
}

} // namespace
