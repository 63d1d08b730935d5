#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qor/exceptions.h"
#include "qor/xml/element_sink.h"
#include "qor/xml/node.h"
#include "qor/xml/validator.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Any;
using qor::xml::CData;
using qor::xml::Comment;
using qor::xml::Declaration;
using qor::xml::DocType;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::PCData;
using qor::xml::ProcInstruction;
using qor::xml::StyleSheet;
using qor::xml::XmlContainer;
using qor_test::bytes;
using qor_test::describe;
using qor_test::ValidatorDouble;

// Builds element children under a container: each call adds and returns the new child.
Element* add(Element* container, Element* child, bool force = false) { return container->addObject(child, force); }

TEST(XmlNodes, ClassAnswers)
{
    struct Case {
        std::unique_ptr<Element> node;
        const char* tag;
        bool isInline, isBlock, isVisible;
    };
    Case cases[] = {
        {std::make_unique<PCData>("t"), "", true, false, true},
        {std::make_unique<CData>("t"), "", true, false, true},
        {std::make_unique<Comment>("t"), "", true, false, false},
        {std::make_unique<DocType>("t"), "", true, false, false},
        {std::make_unique<Declaration>(), "xml", false, true, false},
        {std::make_unique<StyleSheet>(), "xml-stylesheet", false, true, false},
        {std::make_unique<ProcInstruction>("pi", " x"), "pi", false, true, false},
        {std::make_unique<Any>("a"), "a", false, true, true}, // no display value yet
        {std::make_unique<Document>("f.xml"), "", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.node.get()));
        EXPECT_EQ(c.node->styles, nullptr); // until asked for: Any's display answers create them
        EXPECT_EQ(bytes(c.node->getTag()), c.tag);
        EXPECT_EQ(c.node->isInline(), c.isInline);
        EXPECT_EQ(c.node->isBlock(), c.isBlock);
        EXPECT_EQ(c.node->isVisible(), c.isVisible);
        EXPECT_FALSE(c.node->isSimpleTag());
        EXPECT_TRUE(c.node->isCaseSensitive());
        EXPECT_FALSE(c.node->isRawContent());
        EXPECT_EQ(c.node->parent, nullptr);
        EXPECT_EQ(c.node->validator, nullptr);
        EXPECT_FALSE(c.node->hasPCData);
        EXPECT_FALSE(c.node->unchecked);
    }
}

TEST(XmlNodes, ConstructedContent)
{
    EXPECT_EQ(describe(std::make_unique<Declaration>().get()), "?xml{version=1.0,encoding=iso-8859-1}");
    EXPECT_EQ(describe(std::make_unique<StyleSheet>().get()), "?xml-stylesheet{type=text/xsl,href=}");
    EXPECT_EQ(describe(std::make_unique<ProcInstruction>("pi", " a > b ").get()), "?pi \" a > b \"");
    Document document("d.xml");
    EXPECT_EQ(bytes(document.fileName), "d.xml");
    EXPECT_EQ(document.cssRules.size(), 0u);

    // setTag and setValue reach only the classes that have a tag or a text.
    Any a("a");
    a.setTag("b");
    a.setValue("ignored");
    PCData text("x");
    text.setTag("ignored");
    text.setValue("y");
    ProcInstruction instruction("pi", "t");
    instruction.setTag("qi");
    instruction.setValue("u");
    EXPECT_EQ(describe(&a) + " " + describe(&text) + " " + describe(&instruction), "b \"y\" ?qi \"u\"");
}

TEST(XmlChildren, RefusedChildrenAreReplacedByMessages)
{
    Any a("a"), c("c");
    Element* b = add(&a, new Any("b"));

    // A node that has a parent stays where it is; the message takes its place.
    for (bool force : {false, true}) {
        Element* result = c.addObject(b, force);
        ASSERT_NE(result, b);
        EXPECT_EQ(describe(result), "\"Object stored elsewhere: b within c\n\"");
        EXPECT_EQ(result->parent, &c);
        EXPECT_EQ(result->unchecked, force);
        EXPECT_EQ(b->parent, &a);
    }
    EXPECT_TRUE(c.hasPCData);
    // The container that holds it already refuses it the same way.
    EXPECT_EQ(describe(a.addObject(b, false)), "\"Object stored elsewhere: b within a\n\"");
    EXPECT_EQ(describe(&a), "a(b,\"Object stored elsewhere: b within a\n\")");

    // A schema that refuses the child: the message, unless forced.
    ValidatorDouble schema({"r>ok"});
    Any r("r");
    r.validator = &schema;
    auto bad = std::make_unique<Any>("bad");
    Element* refused = r.addObject(bad.get(), false);
    EXPECT_EQ(describe(refused), "\"Invalid object found: bad within r\n\"");
    EXPECT_EQ(bad->parent, nullptr);
    EXPECT_FALSE(refused->unchecked);
    Element* ok = add(&r, new Any("ok"));
    EXPECT_EQ(describe(ok), "ok");
    EXPECT_FALSE(ok->unchecked);
    EXPECT_EQ(r.addObject(bad.get(), true), bad.get());
    EXPECT_TRUE(bad->unchecked);
    bad.release(); // r owns it now
    EXPECT_EQ(schema.callList(), "isValidChild r>bad; isValidChild r>ok");

    // The parent is tested before the schema, and the schema is not asked then.
    schema.calls.clear();
    EXPECT_EQ(describe(r.addObject(b, false)), "\"Object stored elsewhere: b within r\n\"");
    EXPECT_EQ(schema.callList(), "");
}

TEST(XmlChildren, HasPCDataFollowsTheTextRuns)
{
    Any a("a");
    Element* e = add(&a, new Any("e"));
    EXPECT_FALSE(a.hasPCData);
    add(&a, new CData("c")); // not a PCData
    EXPECT_FALSE(a.hasPCData);
    Element* t1 = add(&a, new PCData(""));
    EXPECT_TRUE(a.hasPCData); // the class counts, not the text
    Element* t2 = add(&a, new PCData("x"));

    delete a.removeObject(e);
    EXPECT_TRUE(a.hasPCData);
    delete a.removeObject(t1);
    EXPECT_TRUE(a.hasPCData); // t2 is left
    EXPECT_EQ(a.getElement(1), t2);
    delete a.removeObjectAt(1);
    EXPECT_FALSE(a.hasPCData);
    EXPECT_EQ(describe(&a), "a([c])");

    // Replacing: a PCData put in place sets it, one taken away makes it recomputed.
    Element* c = a.getElement(0);
    delete a.replaceObject(c, new PCData("p"), false);
    EXPECT_TRUE(a.hasPCData);
    delete a.replaceObject(a.getElement(0), new Any("x"), false);
    EXPECT_FALSE(a.hasPCData);
}

TEST(XmlChildren, IndexesAndRemoval)
{
    Any a("a"), other("other");
    Element* b = add(&a, new Any("b"));
    Element* c = add(&a, new Any("c"));
    Element* elsewhere = add(&other, new Any("x"));

    EXPECT_EQ(a.getNumObjects(), 2u);
    EXPECT_EQ(a.getElement(1), c);
    EXPECT_EQ(a.getElement(2), nullptr);
    EXPECT_EQ(a.removeObjectAt(2), nullptr);
    EXPECT_EQ(a.getObjectIndex(c), 1);
    EXPECT_EQ(a.getObjectIndex(elsewhere), -1);
    EXPECT_EQ(a.getObjectIndex(nullptr), -1);
    EXPECT_EQ(a.removeObject(elsewhere), nullptr);
    EXPECT_EQ(elsewhere->parent, &other);
    EXPECT_EQ(describe(&a), "a(b,c)");

    std::unique_ptr<Element> removed(a.removeObject(b));
    EXPECT_EQ(removed.get(), b);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(a.getObjectIndex(c), 0);
    EXPECT_EQ(a.removeObject(b), nullptr); // not a child any more

    // The classes without children answer as empty containers.
    PCData text("t");
    Any free("f");
    EXPECT_EQ(text.addObject(&free, false), &free);
    EXPECT_EQ(free.parent, nullptr);
    EXPECT_EQ(text.getNumObjects(), 0u);
    EXPECT_EQ(text.getElement(0), nullptr);
    EXPECT_EQ(text.removeObjectAt(0), nullptr);
    EXPECT_EQ(text.replaceObject(&free, &free, true), nullptr);
    EXPECT_FALSE(text.isValidChild(&free));
    EXPECT_FALSE(Declaration().isValidChild(&free));
}

TEST(XmlChildren, ReplaceObject)
{
    // Without moving: the old child leaves with its content.
    Any a("a");
    Element* old = add(&a, new Any("old"));
    add(old, new PCData("t"));
    old->setStringAttribute("x", "1");
    add(&a, new Any("z"));
    std::unique_ptr<Element> taken(a.replaceObject(old, new Any("new"), false));
    EXPECT_EQ(taken.get(), old);
    EXPECT_EQ(old->parent, nullptr);
    EXPECT_EQ(describe(&a), "a(new,z)");
    EXPECT_EQ(describe(old), "old{x=1}(\"t\")");
    EXPECT_EQ(a.getElement(0)->parent, &a);

    // Moving: the children follow the replacement's own, forced; then the attributes.
    Any b("b");
    Element* old2 = add(&b, new Any("old"));
    add(old2, new Any("c1"));
    add(old2, new PCData("c2"));
    old2->setStringAttribute("x", "1");
    auto replacement = std::make_unique<Any>("new");
    add(replacement.get(), new Any("own"));
    replacement->setStringAttribute("X", "0");
    Element* placed = replacement.release();
    std::unique_ptr<Element> taken2(b.replaceObject(old2, placed, true));
    EXPECT_EQ(describe(&b), "b(new{X=1}(own,c1,\"c2\"))");
    EXPECT_EQ(describe(taken2.get()), "old{x=1}");
    EXPECT_FALSE(placed->getElement(0)->unchecked);
    EXPECT_TRUE(placed->getElement(1)->unchecked);
    EXPECT_TRUE(placed->getElement(2)->unchecked);
    EXPECT_TRUE(placed->hasPCData);
    EXPECT_FALSE(placed->unchecked);

    // A replacement that is a text takes no children: they stay with the old child.
    Element* old3 = add(&b, new Any("old3"));
    add(old3, new Any("kept"));
    std::unique_ptr<Element> taken3(b.replaceObject(old3, new PCData("p"), true));
    EXPECT_EQ(describe(taken3.get()), "old3(kept)");

    // Not a child: nothing happens.
    Any stranger("s");
    PCData unused("u");
    EXPECT_EQ(b.replaceObject(&stranger, &unused, true), nullptr);
    EXPECT_EQ(unused.parent, nullptr);
}

TEST(XmlChildren, ReplacementThatBelongsElsewhereIsRefused)
{
    Any a("a"), other("other");
    Element* old = add(&a, new Any("old"));
    add(old, new Any("inner"));
    Element* elsewhere = add(&other, new Any("x"));

    std::unique_ptr<Element> taken(a.replaceObject(old, elsewhere, true));
    EXPECT_EQ(taken.get(), old);
    EXPECT_EQ(describe(&a), "a(\"Object stored elsewhere: x within a\n\")");
    EXPECT_TRUE(a.hasPCData);
    EXPECT_EQ(describe(old), "old(inner)"); // nothing moved
    EXPECT_EQ(elsewhere->parent, &other);
    EXPECT_EQ(describe(&other), "other(x)");

    // A child of the same container is refused too: it would stand there twice.
    Element* second = add(&a, new Any("second"));
    std::unique_ptr<Element> first(a.replaceObject(a.getElement(0), second, false));
    EXPECT_EQ(describe(&a), "a(\"Object stored elsewhere: second within a\n\",second)");
}

TEST(XmlSchemaHooks, TheValidatorInScope)
{
    ValidatorDouble outer({"p:r>p:a", "p:a>p:b"}, {"p:b@x"});
    ValidatorDouble other;
    Any r("p:r");
    r.validator = &outer;
    Element* mid = add(&r, new Any("q:mid"), true);
    mid->validator = &other; // another prefix: not in scope for p
    Element* a = add(mid, new Any("p:a"), true);

    EXPECT_EQ(a->findValidator("p"), &outer);
    EXPECT_EQ(a->findValidator("q"), &other);
    EXPECT_EQ(a->findValidator("z"), nullptr);

    auto b = std::make_unique<Any>("p:b");
    EXPECT_TRUE(a->isValidChild(b.get()));
    EXPECT_FALSE(a->isValidChild(std::make_unique<Any>("p:c").get()));
    EXPECT_EQ(outer.callList(), "isValidChild p:a>p:b; isValidChild p:a>p:c");
    EXPECT_EQ(other.callList(), "");

    Element* placed = a->addObject(b.release(), false);
    EXPECT_TRUE(placed->isValidAttribute("x", "v"));
    EXPECT_FALSE(placed->isValidAttribute("y", "v"));

    // A free node without a validator asks nobody and allows everything.
    Any free("p:free");
    EXPECT_TRUE(free.isValidChild(placed));
    EXPECT_TRUE(free.isValidAttribute("y", "v"));
    // Only the attribute-carrying classes answer attribute questions.
    EXPECT_FALSE(PCData("t").isValidAttribute("x", "v"));
    EXPECT_FALSE(Document("d").isValidAttribute("x", "v"));
}

TEST(XmlSchemaHooks, AvailableElementsAttributesAndValues)
{
    ValidatorDouble schema({}, {"a@x", "a@y"});
    schema.modelNames = {"m1", "m2"};
    Any type("xs:complexType"), model("xs:sequence");
    Any a("a");
    a.setStringAttribute("x", "1"); // no validator yet: allowed
    a.validator = &schema;

    qor::ArrayOfStrings names;
    names.elementAt(0) = "stale";
    a.getAvailableElements(names);
    EXPECT_EQ(describe(names), ""); // no complexType: emptied only

    a.complexType = &type;
    a.getAvailableElements(names);
    EXPECT_EQ(describe(names), ""); // the type has no content model
    schema.contentModel = &model;
    a.getAvailableElements(names);
    EXPECT_EQ(describe(names), "m1,m2");

    a.getAvailableAttributes(names);
    EXPECT_EQ(describe(names), "x,y");

    qor::ArrayOfStrings values;
    values.elementAt(0) = "untouched";
    schema.enumeration = {"v1", "v2"};
    a.getAttributeValues(1, values); // beyond the attributes: not asked
    EXPECT_EQ(describe(values), "untouched");
    a.getAttributeValues(0, values);
    EXPECT_EQ(describe(values), "v1,v2");
    EXPECT_EQ(schema.callList(), "getContentModel xs:complexType; getContentModel xs:complexType; "
                                 "collectModelElements xs:sequence; getAttributeNames a; getAttributeValues a 0");

    // Without a validator in scope the lists stay as they were.
    Any free("free");
    free.getAvailableAttributes(names);
    free.getAttributeValues(0, values);
    EXPECT_EQ(describe(names) + " " + describe(values), "x,y v1,v2");
    free.getAvailableElements(names);
    PCData text("t");
    values.elementAt(0) = "emptied";
    text.getAvailableElements(values);
    EXPECT_EQ(describe(names) + " " + describe(values), " ");
}

TEST(XmlCopies, CreateNewKeepsOnlyWhatIdentifiesTheNode)
{
    ValidatorDouble schema;
    Any a("a");
    a.setStringAttribute("x", "1");
    add(&a, new PCData("t"));
    a.validator = &schema;
    a.typeName = "T";
    Document document("f.xml");
    document.cssRules.elementAt(0);
    Declaration declaration;
    declaration.setStringAttribute("version", "1.1");
    StyleSheet sheet;
    sheet.setStringAttribute("href", "s.xsl");
    ProcInstruction instruction("pi", "text");
    CData section("c");
    Comment comment("c");
    DocType docType(" d");

    struct Case {
        const Element* source;
        const char* created;
    } cases[] = {
        {&a, "a"},
        {a.getElement(0), "\"t\""},
        {&section, "[c]"},
        {&comment, "<!c>"},
        {&docType, "<!DOCTYPE d>"},
        {&declaration, "?xml{version=1.0,encoding=iso-8859-1}"},
        {&sheet, "?xml-stylesheet{type=text/xsl,href=}"},
        {&instruction, "?pi \"text\""},
        {&document, "#doc"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Element> created(c.source->createNew());
        EXPECT_EQ(describe(created.get()), c.created);
        EXPECT_EQ(created->validator, nullptr);
        EXPECT_TRUE(created->typeName.isEmpty());
    }
    std::unique_ptr<Element> copy(document.createNew());
    EXPECT_EQ(bytes(static_cast<Document*>(copy.get())->fileName), "f.xml");
    EXPECT_EQ(static_cast<Document*>(copy.get())->cssRules.size(), 0u);
}

TEST(XmlCopies, CloneIsDeep)
{
    Document document("f.xml");
    document.cssRules.elementAt(0);
    add(&document, new Comment("c"));
    Element* root = add(&document, new Any("r"));
    root->setStringAttribute("x", "1");
    Element* child = add(root, new Any("b"));
    add(child, new PCData("t"));
    add(root, new CData("d"));

    std::unique_ptr<Element> copy(document.clone());
    auto* copied = static_cast<Document*>(copy.get());
    EXPECT_EQ(describe(copied), "#doc(<!c>,r{x=1}(b(\"t\"),[d]))");
    EXPECT_EQ(bytes(copied->fileName), "f.xml");
    EXPECT_EQ(copied->cssRules.size(), 0u);
    EXPECT_EQ(copied->parent, nullptr);
    EXPECT_FALSE(copied->unchecked);
    Element* copiedRoot = copied->getElement(1);
    EXPECT_NE(copiedRoot, root);
    EXPECT_EQ(copiedRoot->parent, copied);
    EXPECT_TRUE(copiedRoot->unchecked);
    EXPECT_TRUE(copiedRoot->getElement(0)->unchecked);
    EXPECT_TRUE(copiedRoot->getElement(0)->hasPCData);

    // The declaration and style-sheet defaults come back even when deleted in the source.
    Declaration declaration;
    declaration.deleteAttribute("encoding");
    declaration.setStringAttribute("standalone", "yes");
    std::unique_ptr<Element> declarationCopy(declaration.clone());
    EXPECT_EQ(describe(declarationCopy.get()), "?xml{version=1.0,encoding=iso-8859-1,standalone=yes}");
    StyleSheet sheet;
    sheet.deleteAttribute("type");
    sheet.deleteAttribute("href");
    std::unique_ptr<Element> sheetCopy(sheet.clone());
    EXPECT_EQ(describe(sheetCopy.get()), "?xml-stylesheet{type=text/xsl,href=}");
}

TEST(XmlCopies, CopyToOrderSchemaFieldsAndStyles)
{
    // The attributes are set before the schema fields arrive: the target's own
    // validity test applies (here none), not the source's validator.
    ValidatorDouble refusesAll;
    Any typeDefinition("xs:simpleType");
    Any source("s");
    source.setStringAttribute("x", "1");
    source.validator = &refusesAll;
    source.simpleType = &typeDefinition;
    source.typeName = "T";
    source.styles = std::make_unique<qor::css::Styles>();
    source.styles->color.text = "red";
    source.styles->color.computed = true;

    Any target("t");
    target.setStringAttribute("X", "0");
    source.copyTo(&target);
    EXPECT_EQ(describe(&target), "t{X=1}");
    EXPECT_EQ(target.validator, &refusesAll);
    EXPECT_EQ(target.complexType, nullptr);
    EXPECT_EQ(target.simpleType, &typeDefinition);
    EXPECT_EQ(bytes(target.typeName), "T");
    EXPECT_EQ(refusesAll.callList(), "");
    ASSERT_NE(target.styles, nullptr);
    EXPECT_NE(target.styles.get(), source.styles.get());
    EXPECT_EQ(bytes(target.styles->color.text), "red");
    EXPECT_TRUE(target.styles->color.computed);

    // A target with its own validator in scope asks it for each attribute.
    ValidatorDouble allowsX({}, {"u@x"});
    Any other("u");
    other.validator = &allowsX;
    Any source2("s");
    source2.setStringAttribute("x", "1");
    source2.setStringAttribute("y", "2");
    source2.copyTo(&other);
    EXPECT_EQ(describe(&other), "u{x=1}");
    EXPECT_EQ(other.validator, nullptr); // then the source's (none) replaces it
    EXPECT_EQ(other.styles, nullptr);

    // No styles in the source: the target's are dropped.
    Any plain("p");
    plain.copyTo(&target);
    EXPECT_EQ(target.styles, nullptr);

    // A target that is no container keeps no children, and nothing leaks.
    Any withChildren("w");
    add(&withChildren, new Any("c"));
    PCData text("t");
    withChildren.copyTo(&text);
    EXPECT_EQ(text.getNumObjects(), 0u);
}

// An element that writes its tag into a log when it is destroyed.
class Recorded : public Any {
public:
    Recorded(const char* tag, std::vector<std::string>& log) : Any(tag), log(log) {}
    ~Recorded() override { log.push_back(bytes(tag) + (getNumObjects() > 0 ? "+" : "")); }
    std::vector<std::string>& log;
};

TEST(XmlLifecycle, ContainersDeleteTheirChildrenLastFirst)
{
    std::vector<std::string> log;
    auto* r = new Recorded("r", log);
    Element* a = add(r, new Recorded("a", log));
    add(a, new Recorded("a1", log));
    add(a, new Recorded("a2", log));
    add(r, new Recorded("b", log));
    delete r;
    // The node's own part goes first ('+': it still held its children), then its
    // children from the last to the first, each with its subtree.
    std::string order;
    for (const std::string& entry : log)
        order += entry + " ";
    EXPECT_EQ(order, "r+ b a+ a2 a1 ");
}

TEST(XmlLifecycle, DeepTrees)
{
    // Far deeper than the parser builds: copying, querying and deleting work through it.
    constexpr int depth = 2000;
    auto document = std::make_unique<Document>("deep.xml");
    Element* node = document.get();
    for (int i = 0; i < depth; ++i)
        node = add(node, new Any("d"));
    add(node, new PCData("bottom"));

    std::unique_ptr<Element> copy(document->clone());
    Element* deepest = copy.get();
    int levels = 0;
    while (deepest->getNumObjects() > 0 && deepest->getElement(0)->getNumObjects() > 0) {
        deepest = deepest->getElement(0);
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(deepest->getPath(false).getLength(), 2 * depth);
    EXPECT_EQ(deepest->getTopElement(), copy.get());
    EXPECT_NE(copy->findElementRecursive("d", ""), nullptr);
    copy->clearSchemaInfo();
    document.reset();
}

// The calls of a writer as nodes: attributes that come between children, a repeated
// name, each element placed when it closes; calls without an open element refused.
TEST(XmlElementTree, BuildsTheNodesOfTheCalls)
{
    qor::xml::ElementTree tree;
    tree.openElement("Task");
    tree.attribute("ID", "9");
    tree.openElement("description");
    tree.cdataSection("notes");
    tree.closeElement();
    tree.attribute("status", "open");
    tree.openElement("remarks");
    tree.characters("a < b");
    tree.characters("");
    tree.closeElement();
    tree.attribute("id", "10");
    EXPECT_EQ(tree.takeRoot(), nullptr) << "the root is still open";
    tree.closeElement();
    const std::unique_ptr<Element> root = tree.takeRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(describe(root.get()), "Task{ID=10,status=open}(description([notes]),remarks(\"a < b\",\"\"))");
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_TRUE(root->getElement(0)->unchecked) << "placed with force";

    qor::xml::ElementTree misused;
    EXPECT_THROW(misused.attribute("a", "b"), qor::StackEmptyError);
    EXPECT_THROW(misused.characters("x"), qor::StackEmptyError);
    EXPECT_THROW(misused.cdataSection("x"), qor::StackEmptyError);
    EXPECT_THROW(misused.closeElement(), qor::StackEmptyError);
    misused.openElement("a");
    misused.closeElement();
    misused.openElement("b");
    EXPECT_THROW(misused.closeElement(), qor::LibraryException) << "a second root";
}

} // namespace
