#include <gtest/gtest.h>

#include <string>

#include "qor/xml/node.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Any;
using qor::xml::Comment;
using qor::xml::Declaration;
using qor::xml::DocType;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::PCData;
using qor::xml::StyleSheet;
using qor::xml::XmlArray;
using qor_test::bytes;
using qor_test::describe;

Element* add(Element* container, const char* tag) { return container->addObject(new Any(tag), false); }

// A document: a declaration, a comment and a DOCTYPE before the root
//   root xmlns=urn:d xmlns:p=urn:p
//     a(b, p:b, b(b))   x:a xmlns:x=urn:p (p:b)   "text"
class XmlQueries : public ::testing::Test {
protected:
    XmlQueries() : document("q.xml")
    {
        document.addObject(new Declaration(), false);
        document.addObject(new Comment("c"), false);
        document.addObject(new DocType(" root"), false);
        root = add(&document, "root");
        root->setStringAttribute("xmlns", "urn:d");
        root->setStringAttribute("xmlns:p", "urn:p");
        a = add(root, "a");
        b1 = add(a, "b");
        pb = add(a, "p:b");
        b2 = add(a, "b");
        inner = add(b2, "b");
        xa = add(root, "x:a");
        xa->setStringAttribute("xmlns:x", "urn:p");
        xpb = add(xa, "p:b");
        text = root->addObject(new PCData("text"), false);
    }

    Document document;
    Element *root, *a, *b1, *pb, *b2, *inner, *xa, *xpb, *text;
};

TEST_F(XmlQueries, RootTopAndPath)
{
    EXPECT_EQ(document.getRoot(), root);
    EXPECT_EQ(inner->getTopElement(), &document);
    EXPECT_EQ(document.getTopElement(), &document);

    EXPECT_EQ(bytes(b2->getPath(true)), "/root[4]/a[1]/b[3]");
    EXPECT_EQ(bytes(b2->getPath(false)), "/root/a/b");
    EXPECT_EQ(bytes(text->getPath(true)), "/root[4]"); // a text node has its element's path
    EXPECT_EQ(bytes(document.getPath(true)), "");

    Document plain("p.xml");
    Element* first = add(&plain, "a");
    add(first, "b");
    Element* second = add(first, "b");
    EXPECT_EQ(bytes(second->getPath(true)), "/a[1]/b[2]");
    Any free("r");
    EXPECT_EQ(bytes(free.getPath(true)), "/r[0]");

    Document empty("e.xml");
    empty.addObject(new Declaration(), false);
    empty.addObject(new PCData("t"), false);
    EXPECT_EQ(empty.getRoot(), nullptr);
    EXPECT_EQ(empty.findElement("t", ""), nullptr);
}

TEST_F(XmlQueries, FindElement)
{
    EXPECT_EQ(root->findElement("a", ""), a);       // the first local name a
    EXPECT_EQ(root->findElement("a", "urn:p"), xa); // a whose namespace is urn:p
    EXPECT_EQ(root->findElement("b", ""), nullptr); // children only
    EXPECT_EQ(a->findElement("b", "urn:p"), pb);
    EXPECT_EQ(root->findElementRecursive("b", ""), b1);
    EXPECT_EQ(root->findElementRecursive("b", "urn:p"), pb);
    EXPECT_EQ(root->findElementRecursive("none", ""), nullptr);
    EXPECT_EQ(text->findElement("a", ""), nullptr);

    // The document's own search: the root when it fits, else below it.
    EXPECT_EQ(document.findElement("root", "urn:d"), root);
    EXPECT_EQ(document.findElement("root", ""), nullptr); // the root's namespace is urn:d
    EXPECT_EQ(document.findElement("a", "urn:p"), xa);
    EXPECT_EQ(document.findElementRecursive("b", "urn:p"), pb);
}

TEST_F(XmlQueries, ElementLists)
{
    XmlArray found;
    found.elementAt(0) = root; // emptied first

    a->getChildElements(found, "b", "urn:nowhere"); // declared nowhere: unprefixed tags
    EXPECT_EQ(describe(found), "b b(b)");
    a->getChildElements(found, "b", "urn:p");
    EXPECT_EQ(describe(found), "p:b");
    xa->getChildElements(found, "b", "urn:p"); // urn:p is x here: p:b is not x:b
    EXPECT_EQ(describe(found), "");
    root->getChildElements(found, "a", "urn:d"); // the default namespace: no prefix
    EXPECT_EQ(describe(found), "a(b,p:b,b(b))");

    root->getAllElements(found, "b", "");
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], b1);
    EXPECT_EQ(found[1], inner); // the inner b before the outer one
    EXPECT_EQ(found[2], b2);

    root->getElementsWithPrefix(found, "p");
    EXPECT_EQ(describe(found), "p:b p:b");
    EXPECT_EQ(found[1], xpb);
    // Every top-level child has the empty prefix; nothing below them is searched.
    document.getElementsWithPrefix(found, "");
    EXPECT_EQ(found.size(), 4u);
    EXPECT_EQ(found[3], root);
}

TEST_F(XmlQueries, StyleSheetInstruction)
{
    STRING type = "stale";
    EXPECT_EQ(bytes(document.getStyleSheet(type)), "");
    EXPECT_EQ(bytes(type), "");

    auto* sheet = new StyleSheet();
    sheet->setStringAttribute("type", "text/css");
    sheet->setStringAttribute("href", "s.css");
    document.addObject(sheet, false);
    document.addObject(new StyleSheet(), false);
    EXPECT_EQ(bytes(document.getStyleSheet(type)), "s.css");
    EXPECT_EQ(bytes(type), "text/css");
    EXPECT_EQ(bytes(sheet->getType()) + " " + bytes(sheet->getHref()), "text/css s.css");
}

} // namespace
