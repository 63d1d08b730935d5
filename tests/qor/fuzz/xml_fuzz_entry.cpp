#include <sstream>
#include <string>
#include <vector>

#include "fuzz_entry.h"
#include "qor/xml/parser.h"

namespace qor_fuzz {

namespace {

using qor::STRING;
using qor::xml::Element;

std::string utf8Bytes(const STRING& text)
{
    const bool utf8 = text.getCharSet() == STRING::utf8CharSet || text.getCharSet() == STRING::utf8WideCharSet;
    const STRING converted = utf8 ? text : text.encodeUTF8();
    return std::string(converted.getText(), static_cast<std::size_t>(converted.getLength()));
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\n\v\f\r") - first + 1);
}

std::string withoutBlanks(std::string text)
{
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; });
    return text;
}

// What a document holds, independent of how it was written: texts in UTF-8, adjacent
// text runs and CDATA sections joined, the blanks that the writer puts around comments,
// DOCTYPE texts and instructions left out, the declaration without its encoding (the
// writer names the one that its bytes need). Also checks the tree's links on the way.
void describe(const Element* node, std::string& out, std::string& text, int depth)
{
    check(depth <= qor::xml::Parser::maxDepth + 1, "nesting below the deepest level");
    auto flushText = [&] {
        if (!text.empty())
            out += "\"" + text + "\"";
        text.clear();
    };
    if (dynamic_cast<const qor::xml::PCData*>(node) || dynamic_cast<const qor::xml::CData*>(node)) {
        text += utf8Bytes(node->getValue(qor::xml::plainOutput));
        return;
    }
    if (auto* comment = dynamic_cast<const qor::xml::Comment*>(node)) {
        if (!comment->text.isEmpty()) {
            flushText();
            out += "<!" + withoutBlanks(utf8Bytes(comment->text)) + ">";
        }
        return;
    }
    if (auto* docType = dynamic_cast<const qor::xml::DocType*>(node)) {
        if (!docType->text.isEmpty()) {
            flushText();
            out += "<!DOCTYPE " + trimmed(utf8Bytes(docType->text)) + ">";
        }
        return;
    }
    flushText();
    const bool declaration = dynamic_cast<const qor::xml::Declaration*>(node) != nullptr;
    out += (dynamic_cast<const qor::xml::Mark*>(node) ? "<?" : "<") + utf8Bytes(node->getTag());
    for (uint32_t i = 0; i < node->getNumAttributes(); ++i)
        if (!declaration || !(qor::CI_STRING(node->getAttributeNameAt(i)) == "encoding"))
            out += " " + utf8Bytes(node->getAttributeNameAt(i)) + "=" + utf8Bytes(node->getAttributeValueAt(i));
    if (auto* instruction = dynamic_cast<const qor::xml::ProcInstruction*>(node))
        out += " " + trimmed(utf8Bytes(instruction->text));
    out += ">";
    std::string childText;
    for (uint32_t i = 0; i < node->getNumObjects(); ++i) {
        const Element* child = node->getElement(i);
        check(child && child->parent == node, "a child knows its container");
        describe(child, out, childText, depth + 1);
    }
    if (!childText.empty())
        out += "\"" + childText + "\"";
    out += "</>";
}

// An element without a name writes its content alone, and an instruction without a
// target writes its text where the target goes: neither reads back as it was.
bool hasNamelessNode(const Element* node)
{
    const bool named = dynamic_cast<const qor::xml::Any*>(node) || dynamic_cast<const qor::xml::Mark*>(node);
    if (named && node->getTag().isEmpty())
        return true;
    for (uint32_t i = 0; i < node->getNumObjects(); ++i)
        if (hasNamelessNode(node->getElement(i)))
            return true;
    return false;
}

struct Reading {
    std::unique_ptr<qor::xml::Document> document;
    uint32_t problems;
};

Reading read(const std::string& bytes, bool keepBlanks)
{
    std::istringstream in(bytes);
    qor::xml::Parser parser(in, STRING("fuzz.xml"));
    Reading reading{parser.readFile(keepBlanks), parser.errors.size()};
    check(reading.document != nullptr, "a document");
    return reading;
}

std::string contentOf(const qor::xml::Document& document)
{
    std::string out;
    std::string text;
    describe(&document, out, text, 0);
    return out;
}

} // namespace

uint32_t readXmlInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Read with blanks kept: the tree holds, writes and goes.
    {
        const Reading keeping = read(input, true);
        contentOf(*keeping.document);
        keeping.document->generateDoc();
    }

    // A document read without problems is written so that it reads back, again without
    // problems, to the same content.
    const Reading first = read(input, false);
    const std::string content = contentOf(*first.document);
    const STRING written = first.document->generateDoc();
    const std::string writtenBytes(written.getText(), static_cast<std::size_t>(written.getLength()));
    const Reading second = read(writtenBytes, false);
    const std::string contentAgain = contentOf(*second.document);
    if (first.problems == 0 && !hasNamelessNode(first.document.get())) {
        check(second.problems == 0, "what is written reads without problems");
        check(contentAgain == content, "what is written reads back to the same content");
    }
    return first.problems;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::readXmlInput(data, size);
    return 0;
}
#endif
