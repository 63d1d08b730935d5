// The source tree built straight from our document against the tree libxml2 reads from
// the writer's text, node for node, for the documents that take the short way; and the
// documents that must cross by text. The tree built from a writer's calls against the
// one built from the document that the same calls make of node classes.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qor/xml/element_sink.h"
#include "qor/xml/xslt/detail/source_tree.h"
#include "tests/qor/support.h"
#include "tests/qor/xml/xslt/xslt_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Any;
using qor::xml::CData;
using qor::xml::Document;
using qor::xml::ElementSink;
using qor::xml::PCData;
using qor_test::bytes;
using qor_test::withBytes;
using xslt_test::documentOf;

// Lets a unique_ptr free the whole libxml2 tree with its document. The deleter is not called for a
// null pointer, so a builder result of null can be wrapped as well.
struct FreeDocument {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
using DocumentPointer = std::unique_ptr<xmlDoc, FreeDocument>;

// Keeps a missing string apart from an empty one in the dump, and avoids building a std::string
// from null. The cast is needed because xmlChar is an unsigned char.
std::string text(const xmlChar* value) { return value ? reinterpret_cast<const char*>(value) : "(null)"; }

// Every node below, with its type, name, namespace, attributes and texts; the length of
// each text, so that an empty text node shows.
void dump(const xmlNode* node, std::string& out, int depth)
{
    // Siblings are walked in this loop and only children recurse, so the stack grows with the
    // depth of the tree and not with its width.
    for (; node; node = node->next) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
        if (node->type == XML_ELEMENT_NODE) {
            out += "element " + text(node->name) + (node->ns ? " in a namespace" : "") +
                   (node->nsDef ? " declaring one" : "");
            // The attributes are written in list order, so two trees with the same attributes in
            // another order count as different.
            for (const xmlAttr* a = node->properties; a; a = a->next) {
                // xmlNodeGetContent returns a new copy that the caller must free with xmlFree. The
                // cast works because libxml2 lays out attributes and nodes with the same leading
                // fields.
                xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
                out += " " + text(a->name) + (a->ns ? "(ns)" : "") + "=[" + text(value) + "]";
                xmlFree(value);
            }
            out += '\n';
            dump(node->children, out, depth + 1);
        } else {
            xmlChar* value = xmlNodeGetContent(node);
            // Copied into a std::string first, since the libxml2 copy is freed on the next line.
            const std::string content = text(value);
            xmlFree(value);
            // The type number keeps a CDATA section apart from a text with the same content, so a
            // tree that merges or swaps them does not pass.
            out += "node type " + std::to_string(node->type) + " " + text(node->name) + " [" + content + "] (" +
                   std::to_string(content.size()) + ")\n";
        }
    }
}

std::string dump(xmlDocPtr document)
{
    // The URL is part of the comparison, so both trees must have been given the same file name.
    std::string out = "document " + text(document->URL) + "\n";
    dump(document->children, out, 1);
    return out;
}

// The tree libxml2 reads from the writer's text, as the processor reads it.
DocumentPointer readBack(const Document& document)
{
    // The qualified name calls Document's own generateDoc without virtual dispatch, whatever class
    // the object really has.
    const std::string written = bytes(document.Document::generateDoc());
    // An empty file name is passed as null. The encoding argument is null too, so libxml2 takes
    // the encoding from the text itself, which means UTF-8 where no declaration names another.
    return DocumentPointer(xmlReadMemory(written.data(), static_cast<int>(written.size()),
                                         document.fileName.isEmpty() ? nullptr : document.fileName.getText(), nullptr,
                                         qor::xml::xslt_detail::sourceOptions));
}

// All parsed sources share one file name, which makes the URL of the tree something to compare.
std::unique_ptr<Document> parsed(const std::string& source) { return documentOf(source, "/reports/items.xml"); }

// A document of one root that the builder fills.
std::unique_ptr<Document> made(const std::function<void(Any& root)>& fill)
{
    // The empty name covers the other case, a document without a URL.
    auto document = std::make_unique<Document>("");
    auto root = std::make_unique<Any>("root");
    // The root is filled while this function still owns it, and is handed over to the document
    // only afterwards.
    fill(*root);
    document->addObject(root.release(), true);
    return document;
}

Any* childOf(Any& parent, const char* tag)
{
    // The cast down is valid because addObject returns the node passed in, which was created as
    // Any on this very line.
    return static_cast<Any*>(parent.addObject(new Any(tag), true));
}

struct Case {
    const char* name;
    // The unique_ptr makes Case move-only, which is why the tests fill their vectors with
    // push_back instead of a braced list.
    std::unique_ptr<Document> document;
};

TEST(SourceTree, IsTheTreeOfTheWrittenText)
{
    std::vector<Case> cases;
    // Holds an empty CDATA section and one of two blanks; both must come out as nodes and not be
    // dropped as meaningless space.
    cases.push_back({"an item export",
                     parsed("<Folder ID='1' name='Projects' created='01.02.2024 08:00:00' reminder='0'>"
                            "<description><![CDATA[]]></description>"
                            "<File ID='2' name='a &amp; b.txt' mimeType='text/plain' fileSize='17'>"
                            "<description><![CDATA[Signed, see \"Terms\"]]></description></File>"
                            "<Folder ID='3' name='Sub'><description><![CDATA[  ]]></description>"
                            "</Folder></Folder>")});
    cases.push_back({"mixed content", parsed("<p>one <b>two</b><![CDATA[ three]]> four<i/><![CDATA[]]></p>")});
    // Tab, line feed and carriage return in an attribute survive the text only as references, and
    // the end mark of a CDATA section only by splitting it. The tree built directly must show the
    // same values and the same number of nodes.
    cases.push_back({"markup characters",
                     parsed("<a t='&lt;&amp;&quot;&#9;&#10;&#13;x&gt;' u=\"'\">1 &lt; 2 &amp;&amp; 3 &gt; 2&#13;x"
                            "<![CDATA[a]]]]><![CDATA[>b]]><![CDATA[c\rd]]></a>")});
    // The literal is cut after byte 9F because the letter e would otherwise be read as a further
    // hex digit of the escape.
    cases.push_back({"UTF-8 texts", parsed("<a name='J\xC3\xB6rg'>Stra\xC3\x9F" "e \xE4\xB8\xAD \xF0\x9F\x98\x80"
                                           "<b c='\xC2\xA0'/></a>")});
    // Byte 81 has no character in Windows-1252, yet the direct way must convert it just as the
    // writer does.
    cases.push_back({"Windows-1252 texts", parsed("<a name='M\xFCller \x80'>\x84x\x93 \xA0 \x81<b c='\xE9'/></a>")});
    // Texts tagged ANSI and texts of unknown character set take the same way here, and each must
    // end up as the UTF-8 that libxml2 reads.
    cases.push_back({"texts of every tag but UTF-8", made([](Any& root) {
                         root.setStringAttribute("ansi", withBytes("\xE4\x80", STRING::ansiCharSet));
                         root.setStringAttribute("unknown", withBytes("\xFC", STRING::unknownCharSet));
                         root.setStringAttribute("ascii", withBytes("plain", STRING::asciiCharSet));
                         root.addObject(new PCData(withBytes("\xDF\x9D", STRING::ansiCharSet)), true);
                         root.addObject(new CData(withBytes("\xB5", STRING::unknownCharSet)), true);
                     })});
    // ASCII bytes are the same in UTF-8, so the other tags do no harm beside a UTF-8 value. With a
    // byte above 7F in such a text the document has to cross by text instead.
    cases.push_back({"UTF-8 beside ASCII of other tags", made([](Any& root) {
                         root.setStringAttribute("utf8", withBytes("\xC3\xA4", STRING::utf8CharSet));
                         root.setStringAttribute("ascii", withBytes("plain", STRING::asciiCharSet));
                         root.addObject(new PCData(withBytes("x", STRING::unknownCharSet)), true);
                     })});
    // Empty character data and an empty CDATA section are not the same: the writer gives nothing
    // for the first and a section for the second. The direct tree has to make that difference
    // alone in an element, in a row, and ahead of a real text.
    cases.push_back({"empty texts", made([](Any& root) {
                         root.addObject(new PCData(""), true);
                         childOf(root, "a")->addObject(new PCData(""), true);
                         childOf(root, "b")->addObject(new CData(""), true);
                         root.addObject(new PCData(""), true);
                         root.addObject(new CData(""), true);
                         root.addObject(new PCData("x"), true);
                     })});
    cases.push_back({"a deep tree", made([](Any& root) {
                         Any* at = &root;
                         // Each pass numbers the current element and then goes down, so the root
                         // has level 0 and the last of the 300 children has only its text.
                         for (int level = 0; level < 300; ++level) {
                             at->setStringAttribute("level", std::to_string(level).c_str());
                             at = childOf(*at, level % 2 ? "odd" : "even");
                         }
                         at->addObject(new PCData("bottom"), true);
                     })});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentPointer direct(qor::xml::xslt_detail::buildSourceTree(*c.document));
        // Stops here on null, since the dump would read through the pointer. Null is how the
        // builder says that a document must cross by text.
        ASSERT_NE(direct, nullptr) << "the document takes the short way";
        const DocumentPointer read = readBack(*c.document);
        ASSERT_NE(read, nullptr);
        // The trees are compared as indented text, so a failure shows the node that differs.
        EXPECT_EQ(dump(direct.get()), dump(read.get()));
    }
}

// What the short way cannot give as libxml2 would read it: those documents cross by
// text, and so does each that libxml2 would refuse.
TEST(SourceTree, OtherDocumentsCrossByText)
{
    std::vector<Case> cases;
    cases.push_back({"a prefixed name", parsed("<x:a xmlns:x='urn:x'/>")});
    // Needs no prefix on any name: the declaration alone puts the elements into a namespace.
    cases.push_back({"a default namespace", parsed("<a xmlns='urn:a'><b/></a>")});
    cases.push_back({"a prefixed attribute", parsed("<a xml:lang='de'/>")});
    cases.push_back({"a comment", parsed("<a><!-- note --></a>")});
    cases.push_back({"an instruction", parsed("<a><?step one?></a>")});
    cases.push_back({"a declaration", parsed("<?xml version='1.0' encoding='windows-1252'?><a>\xFC</a>")});
    cases.push_back({"a document type", parsed("<!DOCTYPE a><a/>")});
    // Character data made of blanks alone is turned down, while the same blanks in a CDATA section
    // take the short way in the test above.
    cases.push_back({"blanks between elements", made([](Any& root) {
                         childOf(root, "a");
                         root.addObject(new PCData(" \n"), true);
                         childOf(root, "b");
                     })});
    // The two texts would need different treatment in one tree: E4 has to be converted, C3 A4 must
    // not be.
    cases.push_back({"UTF-8 beside Windows-1252", made([](Any& root) {
                         root.setStringAttribute("utf8", withBytes("\xC3\xA4", STRING::utf8CharSet));
                         root.addObject(new PCData(withBytes("\xE4", STRING::ansiCharSet)), true);
                     })});
    cases.push_back({"OEM text", made([](Any& root) {
                         root.addObject(new PCData(withBytes("\x81", STRING::oemCharSet)), true);
                     })});
    // Character 1 is not allowed in XML 1.0, not even as a reference. The literal is split so that
    // the b is not read as part of the escape.
    cases.push_back({"a control character", made([](Any& root) { root.addObject(new PCData("a\x01" "b"), true); })});
    // C3 opens a sequence of two bytes, and the parenthesis after it is no continuation byte.
    cases.push_back({"broken UTF-8", made([](Any& root) {
                         root.setStringAttribute("name", withBytes("\xC3(", STRING::utf8CharSet));
                     })});
    // An XML name cannot begin with a digit.
    cases.push_back({"a name that is none", made([](Any& root) { childOf(root, "1st"); })});
    cases.push_back({"an element without tag",
                     made([](Any& root) { childOf(root, "")->addObject(new PCData("x"), true); })});
    cases.push_back({"two top nodes", made([](Any&) {})});
    // Added to the case just stored, because made gives a document exactly one root.
    cases.back().document->addObject(new Any("second"), true);

    for (const Case& c : cases) {
        // The result is wrapped before the check, so a tree that should not exist is still freed
        // when the expectation fails.
        const DocumentPointer direct(qor::xml::xslt_detail::buildSourceTree(*c.document));
        EXPECT_EQ(direct, nullptr) << c.name;
    }
}

// The builder behind SourceTree, taking a writer's calls.
class BuilderSink : public ElementSink {
public:
    explicit BuilderSink(const char* fileName) : builder(fileName) {}
    void openElement(const STRING& tag) override { builder.openElement(tag); }
    void attribute(const char* name, const STRING& value) override { builder.attribute(name, value); }
    // The flag is all that tells character data from a CDATA section; both go through the
    // builder's same function.
    void characters(const STRING& text) override { builder.text(text, false); }
    void cdataSection(const STRING& text) override { builder.text(text, true); }
    void closeElement() override { builder.closeElement(); }

    // Public, as the test has to ask the builder whether it is complete and then take the tree,
    // for which the sink has no calls.
    qor::xml::xslt_detail::SourceBuilder builder;
};

struct Calls {
    const char* name;
    bool built; // whether the calls give a tree, or the document crosses as nodes
    // A function and not a finished tree, because the same calls are replayed into two different
    // sinks.
    std::function<void(ElementSink&)> write;
};

// One element of character data.
void leaf(ElementSink& out, const char* tag, const STRING& text)
{
    out.openElement(tag);
    out.characters(text);
    out.closeElement();
}

TEST(SourceTree, BuiltFromCallsIsTheTreeOfTheirDocument)
{
    const std::vector<Calls> cases = {
        {"an item export, attributes between children", true,
         [](ElementSink& out) {
             out.openElement("Folder");
             out.attribute("ID", "1");
             out.attribute("name", "a & b <c>");
             out.openElement("description");
             // Holds the end mark of a CDATA section in the middle of the value.
             out.cdataSection("Signed, see \"Terms\" ]]> there");
             out.closeElement();
             out.openElement("Task");
             out.attribute("ID", "2");
             leaf(out, "externalRemarks", "one\ntwo\r\n\tthree");
             // Comes after a child has been opened and closed, so it must go to Task, the
             // innermost element still open, and not to the child.
             out.attribute("status", "open");
             leaf(out, "internalRemarks", "");
             out.attribute("completed", "");
             out.closeElement();
             out.closeElement();
         }},
        {"texts in a row, empty ones, text after an element", true,
         [](ElementSink& out) {
             out.openElement("p");
             // An empty text before the first real one and several texts in a row check that the
             // builder parts or joins nodes as the node classes do.
             out.characters("");
             out.characters("one ");
             out.cdataSection("two");
             out.characters(" three");
             out.openElement("b");
             out.cdataSection("");
             out.closeElement();
             out.characters("four");
             out.openElement("i");
             out.characters("");
             out.closeElement();
             out.cdataSection("  ");
             out.closeElement();
         }},
        {"UTF-8 texts beside ASCII", true,
         [](ElementSink& out) {
             out.openElement(withBytes("a", STRING::utf8CharSet)); // an ASCII name tagged UTF-8
             out.attribute("name", withBytes("J\xC3\xB6rg \xF0\x9F\x98\x80", STRING::utf8CharSet));
             out.attribute("plain", withBytes("x", STRING::asciiCharSet));
             out.characters(withBytes("\xE4\xB8\xAD", STRING::utf8CharSet));
             out.closeElement();
         }},
        {"Windows-1252 texts", true,
         [](ElementSink& out) {
             out.openElement("a");
             out.attribute("name", withBytes("M\xFCller \x80", STRING::ansiCharSet));
             out.attribute("other", withBytes("\xB5", STRING::unknownCharSet));
             out.cdataSection(withBytes("\x84x\x93", STRING::ansiCharSet));
             out.closeElement();
         }},
        {"UTF-8 beside Windows-1252", false,
         [](ElementSink& out) {
             out.openElement("a");
             out.characters(withBytes("\xE4", STRING::ansiCharSet));
             // The UTF-8 value comes second, when the Windows-1252 byte has already been taken, so
             // the builder has to notice the mixture late and give up the tree.
             out.attribute("name", withBytes("\xC3\xA4", STRING::utf8CharSet));
             out.closeElement();
         }},
        {"blanks alone as character data", false, [](ElementSink& out) { leaf(out, "a", " \n"); }},
        {"a control character", false, [](ElementSink& out) { leaf(out, "a", "a\x01" "b"); }},
        {"a prefixed element", false, [](ElementSink& out) { leaf(out, "x:a", "b"); }},
        {"a namespace declaration", false,
         [](ElementSink& out) {
             out.openElement("a");
             // The capital letters show that the name is recognized as a namespace declaration in
             // any letter case.
             out.attribute("XMLNS", "urn:a");
             out.closeElement();
         }},
        {"a prefixed attribute", false,
         [](ElementSink& out) {
             out.openElement("a");
             out.attribute("xml:lang", "de");
             out.closeElement();
         }},
        {"a name that is none", false, [](ElementSink& out) { leaf(out, "1st", "b"); }},
        // The node classes keep the first place with the last value.
        {"a repeated attribute name", false,
         [](ElementSink& out) {
             out.openElement("a");
             out.attribute("id", "1");
             out.attribute("name", "n");
             // Counts as a repetition of id, since the names are compared without regard to letter
             // case.
             out.attribute("ID", "2");
             out.closeElement();
         }},
        {"an element left open", false,
         [](ElementSink& out) {
             out.openElement("a");
             out.openElement("b");
             // Closes b only, so a is still open when the calls end.
             out.closeElement();
         }},
    };
    for (const Calls& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderSink sink("/reports/items.xml");
        c.write(sink);
        // Asked before release, which takes the tree out of the builder. The assertion also ends
        // the test before a null tree could reach the dump.
        ASSERT_EQ(sink.builder.isComplete(), c.built);
        const DocumentPointer direct(sink.builder.release());
        if (!c.built) {
            // Calls that gave no complete tree must release null and not a part of one.
            EXPECT_EQ(direct, nullptr);
            continue;
        }
        qor::xml::ElementTree tree;
        // The same calls, this time into a sink that makes nodes of them.
        c.write(tree);
        // The same file name as the sink's, because the dump includes the URL.
        Document document("/reports/items.xml");
        document.addObject(tree.takeRoot().release(), true);
        // The expected tree comes from buildSourceTree, which the first test holds against
        // libxml2's own reading. Both ways are thereby tied to the same tree.
        const DocumentPointer expected(qor::xml::xslt_detail::buildSourceTree(document));
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(dump(direct.get()), dump(expected.get()));
    }

    BuilderSink twoRoots("");
    // Each leaf is closed properly, so it is only the second root that keeps the builder from
    // being complete.
    leaf(twoRoots, "a", "1");
    leaf(twoRoots, "b", "2");
    EXPECT_FALSE(twoRoots.builder.isComplete()) << "two roots";
    BuilderSink none("");
    // Without any call there is no element left open either, so completeness must also require
    // that a root was seen.
    EXPECT_FALSE(none.builder.isComplete()) << "no root";
}

} // namespace
