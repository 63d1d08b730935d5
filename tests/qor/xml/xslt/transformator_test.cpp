// The processor's results against xsltproc's, the kind of result each output method
// gives, the output fields, the constructors, documents changed in memory, texts
// beyond ASCII, and the failures a user meets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/html/document.h"
#include "qor/xml/xslt/transformator.h"
#include "tests/qor/support.h"
#include "tests/qor/xml/xslt/xslt_test_support.h"

namespace {

using qor::STRING;
using qor::xml::Document;
using qor::xml::Transformator;
using qor_test::bytes;
using namespace xslt_test;

TEST(Transformator, ReportMatchesXsltproc)
{
    // The items name their report in their xml-stylesheet instruction; it reads
    // owners.xml beside it with document().
    const auto items = readFile(fixture("items.xml"));
    // An empty path leaves the choice of stylesheet to the document's own instruction. The
    // processor keeps a pointer to the source, so items is declared first and outlives it.
    Transformator processor(items.get(), STRING());
    ASSERT_NE(processor.stylesheetRoot, nullptr);
    const Document* result = processor.transform();
    ASSERT_NE(dynamic_cast<const qor::html::Document*>(result), nullptr) << "method html gives an HTML document";
    const std::string ours = bytes(result->generateDoc());
    // The whole text is compared byte for byte. xsltproc gets report.xsl by its path, while our
    // side found it through the instruction, so a wrongly resolved href would show here as well.
    EXPECT_EQ(ours, xsltprocAsHtml(fixture("report.xsl"), fixture("items.xml")));
    // What the report's parts computed, so that equal failures do not pass.
    for (const char* part : {"<H2>Drafts (Ana Lima)</H2>", "122.1 KB", "J\xC3\xB6rg Stra\xC3\x9F" "er: 1 files",
                             "97.9%", "Total: 190.1 KB", "item?id=5", "Check prices<BR>"})
        EXPECT_NE(ours.find(part), std::string::npos) << part << " in\n" << ours;
    // Each find gives the position of the first occurrence, so a smaller position means earlier in
    // the page. This holds the sort order apart from the comparison above.
    EXPECT_LT(ours.find("Drafts"), ours.find("Offers")) << "the folders sorted by name";
    EXPECT_LT(ours.find("122.1 KB"), ours.find("17 B")) << "the files by size, descending";
}

TEST(Transformator, IdentityMatchesXsltproc)
{
    const auto items = readFile(fixture("items.xml"));
    // A path passed here wins over the report that the instruction in items.xml names, so the same
    // source goes through another stylesheet.
    Transformator processor(items.get(), STRING(fixture("identity.xsl").c_str()));
    const Document* result = processor.transform();
    ASSERT_NE(result, nullptr);
    // The cast must give null: the identity stylesheet's result is a plain XML document, and the
    // comparison below therefore uses xsltproc's XML output.
    EXPECT_EQ(dynamic_cast<const qor::html::Document*>(result), nullptr);
    EXPECT_EQ(bytes(result->generateDoc()), xsltprocAsXml(fixture("identity.xsl"), fixture("items.xml")));
}

// The class of the result: html, xml or none, as the output method and XSLT's default
// choose.
TEST(Transformator, OutputMethodChoosesTheResult)
{
    // One stylesheet and what it must lead to. The kind is the class of the returned document, or
    // none for a null pointer, and the method is what the processor's field reads after the
    // transform.
    struct Case {
        const char* name;
        std::string stylesheet;
        const char* kind;
        const char* method; // the field afterwards
    };
    // The html element has no namespace here. The same page goes under method html, method xml and
    // no xsl:output at all, so that only the output element decides between the first two, and the
    // root's name decides the third.
    const std::string page = "<xsl:template match='/'><html><body><xsl:value-of select='/a'/></body></html></xsl:template>";
    const Case cases[] = {
        {"method text", stylesheet("<xsl:output method='text'/><xsl:template match='/'>plain</xsl:template>"), "none",
         "text"},
        {"method html", stylesheet("<xsl:output method='html'/>" + page), "html", "html"},
        {"method xml with an html root", stylesheet("<xsl:output method='xml'/>" + page), "xml", "xml"},
        {"no xsl:output, an html root", stylesheet(page), "html", "html"},
        {"no xsl:output, an HTML root in capitals",
         stylesheet("<xsl:template match='/'><HTML><BODY>x</BODY></HTML></xsl:template>"), "html", "html"},
        {"no xsl:output, an html root in the XHTML namespace",
         stylesheet("<xsl:template match='/'><html xmlns='http://www.w3.org/1999/xhtml'><body/></html></xsl:template>"),
         "xml", "xml"},
        {"no xsl:output, another root", stylesheet("<xsl:template match='/'><page>x</page></xsl:template>"), "xml",
         "xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a processor of its own, so no field carries over from the case before.
        InMemory run(c.stylesheet, "<a>text of a</a>");
        const Document* result = run.processor.transform();
        // Null is asked first, because a cast of a null pointer gives null too and would be taken
        // for xml.
        const char* kind = !result ? "none" : dynamic_cast<const qor::html::Document*>(result) ? "html" : "xml";
        EXPECT_STREQ(kind, c.kind);
        // The field is filled even where the stylesheet has no xsl:output: an html root without a
        // namespace leaves "html" in it, and the page root leaves "xml".
        EXPECT_EQ(bytes(run.processor.method), c.method);
        // The caller gets a plain pointer to the document that the processor holds in its result
        // field, so it must not delete it. For method text both are null.
        EXPECT_EQ(run.processor.result.get(), result);
        // The factory is set exactly in the cases that give a document; method text leaves it
        // null.
        EXPECT_EQ(run.processor.outputFactory != nullptr, result != nullptr);
    }
}

TEST(Transformator, FieldsHoldTheOutputOfTheStylesheet)
{
    // Each attribute of xsl:output has a value that can be told from an empty field. The source
    // text is UTF-8 while the output names ISO-8859-1, which the last check of this test relies
    // on.
    InMemory run(stylesheet("<xsl:output method='xml' version='1.0' encoding='ISO-8859-1' omit-xml-declaration='yes' "
                            "doctype-public='-//Ledra//Report//EN' doctype-system='report.dtd'/>"
                            "<xsl:template match='/'><report><xsl:value-of select='/a'/></report></xsl:template>"),
                 "<a>M\xC3\xBCller</a>");
    Transformator& processor = run.processor;
    // This has to be read before transform, which fills the fields from the stylesheet.
    EXPECT_TRUE(processor.method.isEmpty() && processor.encoding.isEmpty()) << "empty until transform";
    const Document* result = processor.transform();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(bytes(processor.method), "xml");
    EXPECT_EQ(bytes(processor.version), "1.0");
    EXPECT_EQ(bytes(processor.encoding), "ISO-8859-1");
    EXPECT_TRUE(processor.omitXmlDeclaration);
    EXPECT_EQ(bytes(processor.doctypePublic), "-//Ledra//Report//EN");
    EXPECT_EQ(bytes(processor.doctypeSystem), "report.dtd");
    // The same pointer is expected, not a copy: the processor works on the caller's document.
    EXPECT_EQ(processor.source, run.source.get());
    EXPECT_NE(processor.templates, nullptr) << "the compiled stylesheet is kept";
    const std::string text = bytes(result->generateDoc());
    EXPECT_NE(text.find("<!DOCTYPE report PUBLIC \"-//Ledra//Report//EN\" \"report.dtd\">"), std::string::npos) << text;
    // The output encoding does not change the characters in the result tree. The letter U+00FC
    // still reads back as the two UTF-8 bytes C3 BC, although ISO-8859-1 would write it as the one
    // byte FC.
    EXPECT_EQ(result->getRoot()->getValue(qor::xml::plainOutput).utf8Bytes(), "M\xC3\xBCller");
}

TEST(Transformator, ConstructorFindsTheStylesheetRoot)
{
    qor_test::TempFolder folder;
    const std::string good = stylesheet("<xsl:template match='/'><p/></xsl:template>");
    qor_test::writeBytes(folder / "good.xsl", good);
    std::filesystem::create_directories(folder / "sub");
    // The text is the same as in good.xsl one folder up, so only the file name of the loaded
    // document tells which of the two the constructor took.
    qor_test::writeBytes(folder / "sub/good.xsl", good);
    qor_test::writeBytes(folder / "text.xsl", "this is no XML at all, { not even close");
    qor_test::writeBytes(folder / "transform.xsl",
                         "<xsl:transform version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'/>");
    // The slash at the end makes this another namespace, as namespace names are compared character
    // by character. The constructor must find no stylesheet root in it.
    qor_test::writeBytes(folder / "other.xsl",
                         "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform/'/>");
    // The substr drops whatever stands before the stylesheet element, such as an XML declaration,
    // which may not stand inside another element. The stylesheet is then a child of top and no
    // longer the root.
    qor_test::writeBytes(folder / "nested.xsl", "<top>" + good.substr(good.find("<xsl:stylesheet")) + "</top>");

    struct Case {
        const char* name;
        std::string source;     // the source document's text, named folder/items.xml
        std::string path;       // as passed
        std::string outcome;    // of the constructor
        std::string rootFile;   // the file name of the root's document; empty: no root
    };
    // The href is relative to the source document's name: with the source named items.xml in the
    // folder, sub/good.xsl becomes folder/sub/good.xsl.
    const std::string instruction = "<?xml-stylesheet type=\"text/xsl\" href=\"sub/good.xsl\"?><items/>";
    // Two kinds of bad stylesheet are told apart. A file that cannot be opened makes the
    // constructor throw, while one that opens but holds no xsl:stylesheet root is "ok" and only
    // leaves stylesheetRoot null.
    const Case cases[] = {
        {"a text/css instruction", "<?xml-stylesheet type=\"text/css\" href=\"good.xsl\"?><items/>", "", "ok", ""},
        {"a relative text/xsl href", instruction, "", "ok", folder / "sub/good.xsl"},
        {"an empty text/xsl href", "<?xml-stylesheet type=\"text/xsl\" href=\"\"?><items/>", "", "ok", ""},
        {"no instruction", "<items/>", "", "ok", ""},
        {"a path", "<items/>", folder / "good.xsl", "ok", folder / "good.xsl"},
        {"a path wins over the instruction", instruction, folder / "good.xsl", "ok", folder / "good.xsl"},
        {"a missing file", "<items/>", folder / "missing.xsl",
         "OpenReadError: File Open For Read Failed: " + (folder / "missing.xsl") + ": Caused by: No such file or directory",
         ""},
        {"a folder", "<items/>", folder / "sub", "OpenReadError: File Open For Read Failed: " + (folder / "sub") +
                                                     ": Caused by: Is a directory", ""},
        {"a file that is not XML", "<items/>", folder / "text.xsl", "ok", ""},
        {"an xsl:transform root", "<items/>", folder / "transform.xsl", "ok", ""},
        {"a stylesheet in another namespace", "<items/>", folder / "other.xsl", "ok", ""},
        {"a stylesheet below the root", "<items/>", folder / "nested.xsl", "ok", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = documentOf(c.source, folder / "items.xml");
        // Declared outside the lambda so that the processor outlives it. If the constructor
        // throws, make_unique assigns nothing and the pointer stays null.
        std::unique_ptr<Transformator> processor;
        EXPECT_EQ(qor_test::outcome([&] {
                      processor = std::make_unique<Transformator>(source.get(), STRING(c.path.c_str()));
                  }),
                  c.outcome);
        // The cases with an expected OpenReadError end here, as there is no processor to look at.
        if (!processor)
            continue;
        // The constructor only finds the stylesheet. Compiling it, filling the fields and making a
        // result are left to transform.
        EXPECT_TRUE(processor->method.isEmpty() && !processor->result && !processor->templates);
        if (c.rootFile.empty()) {
            EXPECT_EQ(processor->stylesheetRoot, nullptr);
            continue;
        }
        ASSERT_NE(processor->stylesheetRoot, nullptr);
        EXPECT_EQ(bytes(processor->stylesheetRoot->getLocalName()), "stylesheet");
        // The parent of the root element is the document itself, which is an Element too. The
        // dynamic cast has to pass before the static cast below may read its file name.
        const qor::xml::Element* document = processor->stylesheetRoot->parent;
        ASSERT_NE(dynamic_cast<const Document*>(document), nullptr);
        EXPECT_EQ(bytes(static_cast<const Document*>(document)->fileName), c.rootFile);
        // Finding the root is not enough: the stylesheet must also compile and give a document.
        EXPECT_NE(processor->transform(), nullptr);
    }
}

// The source as it stands in memory, not as it is on disk, and the stylesheet too.
TEST(Transformator, TransformsTheDocumentAsChangedInMemory)
{
    const auto items = readFile(fixture("items.xml"));
    Transformator processor(items.get(), STRING(fixture("identity.xsl").c_str()));
    // The first Folder element is changed. Its old name is "Offers", so the last check on this
    // text can ask that the quoted name is gone.
    qor::xml::Element* folder = items->getRoot()->findElement("Folder", "");
    ASSERT_NE(folder, nullptr);
    folder->setStringAttribute("name", "Renamed");
    auto* added = new qor::xml::Any("File");
    added->setStringAttribute("name", "new.txt");
    folder->addObject(added, true);
    // Were the source read again from its file, the old name would come back and new.txt would be
    // missing.
    const std::string text = transformed(processor);
    EXPECT_NE(text.find("name=\"Renamed\""), std::string::npos) << text;
    EXPECT_NE(text.find("<File name=\"new.txt\" />"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"Offers\""), std::string::npos) << text;

    InMemory run(stylesheet("<xsl:template match='/'><out>before</out></xsl:template>"), "<a/>");
    // The child at 0 is the text inside the out element. The constructor has compiled nothing yet,
    // so a change made before the first transform still reaches the compiled stylesheet.
    run.style->getRoot()->findElement("template", "")->findElement("out", "")->getElement(0)->setValue("after");
    EXPECT_NE(transformed(run.processor).find("<out>after</out>"), std::string::npos);
}

// A document's elements and texts written into the sink, as an export writes itself.
void replay(const qor::xml::Element& element, qor::xml::ElementSink& out)
{
    // The sink gets the element in document order: the open call, its attributes before any
    // content, then its children, and the close call last.
    out.openElement(element.getTag());
    for (uint32_t i = 0; i < element.getNumAttributes(); ++i)
        out.attribute(element.getAttributeNameAt(i).getText(), element.getAttributeValueAt(i));
    // Texts and CDATA sections are children like elements and are sorted out by their class. Every
    // other child is replayed as an element by recursion, so the nesting of the calls follows that
    // of the tree.
    for (uint32_t i = 0; i < element.getNumObjects(); ++i) {
        const qor::xml::Element* child = element.getElement(i);
        if (const auto* text = dynamic_cast<const qor::xml::PCData*>(child))
            out.characters(text->text);
        else if (const auto* section = dynamic_cast<const qor::xml::CData*>(child))
            out.cdataSection(section->text);
        else
            replay(*child, out);
    }
    // Each open call needs its close: the tree counts as built only once the outermost element is
    // closed.
    out.closeElement();
}

TEST(Transformator, TransformsABuiltSourceTreeAsTheDocument)
{
    // The report reads owners.xml beside the source with document().
    const auto items = readFile(fixture("items.xml"));
    // The expected text comes from the ordinary transform of the document, by the same processor
    // that later takes the tree, so only the form of the source differs.
    Transformator processor(items.get(), STRING(fixture("report.xsl").c_str()));
    const std::string expected = transformed(processor);
    ASSERT_NE(expected.find("Total: 190.1 KB"), std::string::npos) << expected;

    // The tree takes over the document's file name, the base from which document() finds
    // owners.xml. Under another name the report would look for it elsewhere.
    qor::xml::SourceTree tree(items->fileName);
    // Only the root element is replayed, so the xml-stylesheet instruction before it is left out.
    // That does no harm, since the processor already has its stylesheet.
    replay(*items->getRoot(), tree);
    ASSERT_TRUE(tree.isBuilt());
    const Document* result = processor.transform(tree);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(bytes(result->generateDoc()), expected);
    EXPECT_FALSE(tree.isBuilt()) << "the transform took the tree";
    // A tree serves one transform. The second call finds nothing in it and throws instead of
    // working on an empty source.
    EXPECT_THROW(processor.transform(tree), qor::xml::TransformError);

    // An element opened and not closed leaves the tree unfinished, and transform must refuse it.
    qor::xml::SourceTree open(items->fileName);
    open.openElement("a");
    EXPECT_FALSE(open.isBuilt());
    EXPECT_THROW(processor.transform(open), qor::xml::TransformError) << "no tree to take";
}

// Texts of Windows-1252 and UTF-8 documents reach the result as the same characters,
// whatever encoding the output names.
TEST(Transformator, KeepsTextsBeyondAscii)
{
    struct Case {
        const char* name;
        std::string source;
        const char* outputEncoding;
        const char* text; // UTF-8
    };
    // In Windows-1252 the byte 80 is the euro sign U+20AC, in UTF-8 E2 82 AC, and 84 and 93 are
    // the quotation marks U+201E and U+201C. Some output encodings here lack some of these
    // characters, yet the expected text keeps them all.
    const Case cases[] = {
        {"Windows-1252 into UTF-8", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80 M\xFCller \x84x\x93</a>",
         "UTF-8", "\xE2\x82\xAC M\xC3\xBCller \xE2\x80\x9Ex\xE2\x80\x9C"},
        {"Windows-1252 into ISO-8859-1", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>M\xFCller \x80</a>",
         "ISO-8859-1", "M\xC3\xBCller \xE2\x82\xAC"},
        {"UTF-8 into UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Ch\xC3\xA9n W\xC4\x9Bi \xE4\xB8\xAD</a>",
         "UTF-8", "Ch\xC3\xA9n W\xC4\x9Bi \xE4\xB8\xAD"},
        {"UTF-8 into UTF-16", "<a>Ch\xC3\xA9n \xE4\xB8\xAD \xE2\x82\xAC</a>", "UTF-16", "Ch\xC3\xA9n \xE4\xB8\xAD \xE2\x82\xAC"},
        {"UTF-8 into US-ASCII", "<a>Ch\xC3\xA9n \xE4\xB8\xAD</a>", "US-ASCII", "Ch\xC3\xA9n \xE4\xB8\xAD"},
    };
    // Five cases with two methods each make ten runs, since the xml and html results are built as
    // different document classes.
    for (const Case& c : cases)
        for (const char* method : {"xml", "html"}) {
            SCOPED_TRACE(std::string(c.name) + ", method " + method);
            // The text goes into the result twice, as the content of the first paragraph and as
            // the title attribute of the second, so both ways are checked.
            InMemory run(stylesheet(std::string("<xsl:output method='") + method + "' encoding='" + c.outputEncoding +
                                    "'/><xsl:template match='/'><html><body><p><xsl:value-of select='/a'/></p>"
                                    "<p title='{/a}'/></body></html></xsl:template>"),
                         c.source);
            const Document* result = run.processor.transform();
            ASSERT_NE(result, nullptr);
            const bool html = std::string(method) == "html";
            // Element names of an HTML result are in capitals, those of an XML result stay as the
            // stylesheet wrote them, so the lookup depends on the method.
            const qor::xml::Element* body = result->getRoot()->findElement(html ? "BODY" : "body", "");
            ASSERT_NE(body, nullptr) << bytes(result->generateDoc());
            qor::xml::XmlArray paragraphs;
            body->getChildElements(paragraphs, html ? "P" : "p", "");
            // This has to stop the run when it fails, because the lines below index both
            // paragraphs.
            ASSERT_EQ(paragraphs.size(), 2u) << bytes(result->generateDoc());
            EXPECT_EQ(paragraphs[0]->getValue(qor::xml::plainOutput).utf8Bytes(), c.text);
            EXPECT_EQ(paragraphs[1]->getAttribute("title").utf8Bytes(), c.text);
        }
}

// The failures a user meets: "XSLT Failed: " with what the engine said, and the line
// of the stylesheet where it names one; nothing on standard error, no crash.
TEST(Transformator, FailuresNameTheEngineMessage)
{
    struct Case {
        const char* name;
        std::string stylesheet;
        std::vector<std::string> said; // in the message, after "TransformError: XSLT Failed: "
    };
    // The parts are pieces of the message and not all of it. In the runtime error, concat(1, 2)
    // gives "12", which is no element name because a name cannot start with a digit; template[2]
    // in the path is the second template, where this happens.
    const Case cases[] = {
        {"an XPath error", stylesheet("<xsl:template match='/'>\n<p><xsl:value-of select='count(/a['/></p>\n</xsl:template>"),
         {"Invalid expression", "element value-of (/xsl:stylesheet/xsl:template/p/xsl:value-of)", "count(/a["}},
        {"an unknown function", stylesheet("<xsl:template match='/'>\n<xsl:value-of select='nosuch(1)'/>\n</xsl:template>"),
         {"nosuch"}},
        {"xsl:message terminate", stylesheet("<xsl:template match='/'><xsl:message terminate='yes'>Stop: no "
                                             "items</xsl:message></xsl:template>"),
         {"Stop: no items"}},
        {"a runtime error", stylesheet("<xsl:template match='/'><p><xsl:apply-templates select='/a' mode='m'/></p>"
                                       "</xsl:template><xsl:template match='a' mode='m'><xsl:element name='{concat(1, 2)}'/>"
                                       "</xsl:template>"),
         {"element element (/xsl:stylesheet/xsl:template[2]/xsl:element)"}},
        {"a template that never ends",
         stylesheet("<xsl:template match='/'><xsl:call-template name='again'/></xsl:template>"
                    "<xsl:template name='again'><x><xsl:call-template name='again'/></x></xsl:template>"),
         {"recursion"}},
        {"a root that is not a stylesheet", "<page/>", {"no stylesheet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string outcome;
        // Parsing, construction and both transforms run inside the capture, so anything the engine
        // prints at any of these steps ends up in stderrText.
        const std::string stderrText = standardErrorOf([&] {
            const auto style = documentOf(c.stylesheet, "/tmp/style.xsl");
            const auto source = documentOf("<a>1</a>");
            qor::xml::Element* root = style->XmlContainer::findElement("stylesheet", qor::xml::xsltNamespace);
            // The root is handed over directly, without a path, so the failures come from
            // transform and not from opening a file.
            Transformator processor(source.get(), root);
            outcome = transformed(processor);
            // A failed compile is not kept: the next call fails the same way.
            EXPECT_EQ(transformed(processor), outcome);
        });
        const std::string prefix = "TransformError: XSLT Failed: ";
        // substr takes at most what is there, so an outcome shorter than the prefix fails the
        // comparison without throwing.
        EXPECT_EQ(outcome.substr(0, prefix.size()), prefix) << outcome;
        for (const std::string& part : c.said)
            EXPECT_NE(outcome.find(part), std::string::npos) << part << " in " << outcome;
        EXPECT_EQ(stderrText, "");
    }
}

// A thousand levels, as deep as our parser reads, go through the engine and back.
TEST(Transformator, TransformsASourceAThousandLevelsDeep)
{
    // The source is one chain of nested elements, numbered 0 to 999, with the text "bottom" inside
    // the innermost.
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "<level n=\"" + std::to_string(i) + "\">";
    text += "bottom";
    for (int i = 0; i < 1000; ++i)
        text += "</level>";
    const auto source = documentOf(text);
    Transformator processor(source.get(), STRING(fixture("identity.xsl").c_str()));
    const Document* result = processor.transform();
    ASSERT_NE(result, nullptr);
    int depth = 0;
    const qor::xml::Element* node = result->getRoot();
    // The walk goes down through the last child of each level. In the innermost one that is the
    // text, whose tag is not "level", so the loop stops there with depth at 1000 and node on the
    // text.
    for (; node && node->getTag() == "level"; node = node->getElement(node->getNumObjects() - 1))
        ++depth;
    EXPECT_EQ(depth, 1000);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(bytes(node->getValue(qor::xml::plainOutput)), "bottom");
}

} // namespace
