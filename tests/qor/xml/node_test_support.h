#pragma once
// What the node tests share: a tree as one line of text, a tree built from a small
// markup, a document as xmllint reads it, the element classes of HTML's two special
// kinds, and a validator double whose answers come from small tables and which
// records the questions it was asked.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "qor/array.h"
#include "qor/xml/node.h"
#include "qor/xml/validator.h"
#include "tests/qor/support.h"
#include "css_test_support.h"

namespace qor_test {

using qor::xml::Element;

// An element as tag{name=value,...}(children); text runs as "text", CDATA as [text],
// comments as <!text>, instructions as ?target{...} "text", a document as #doc(...).
inline std::string describe(const Element* node)
{
    using namespace qor::xml;
    if (!node)
        return "null";
    if (dynamic_cast<const PCData*>(node))
        return "\"" + bytes(node->getValue(plainOutput)) + "\"";
    if (dynamic_cast<const CData*>(node))
        return "[" + bytes(node->getValue(plainOutput)) + "]";
    if (dynamic_cast<const Comment*>(node))
        return "<!" + bytes(node->getValue(plainOutput)) + ">";
    if (dynamic_cast<const DocType*>(node))
        return "<!DOCTYPE" + bytes(node->getValue(plainOutput)) + ">";
    std::string out = dynamic_cast<const Mark*>(node)       ? "?" + bytes(node->getTag())
                      : dynamic_cast<const Document*>(node) ? "#doc"
                                                            : bytes(node->getTag());
    if (node->getNumAttributes() > 0) {
        out += "{";
        for (uint32_t i = 0; i < node->getNumAttributes(); ++i)
            out += (i > 0 ? "," : "") + bytes(node->getAttributeNameAt(i)) + "=" +
                   bytes(node->getAttributeValueAt(i));
        out += "}";
    }
    if (auto* instruction = dynamic_cast<const ProcInstruction*>(node))
        out += " \"" + bytes(instruction->text) + "\"";
    if (node->getNumObjects() > 0) {
        out += "(";
        for (uint32_t i = 0; i < node->getNumObjects(); ++i)
            out += (i > 0 ? "," : "") + describe(node->getElement(i));
        out += ")";
    }
    return out;
}

inline std::string describe(const qor::xml::XmlArray& nodes)
{
    std::string out;
    for (uint32_t i = 0; i < nodes.size(); ++i)
        out += (i > 0 ? " " : "") + describe(nodes[i]);
    return out;
}

inline std::string describe(const qor::ArrayOfStrings& texts)
{
    std::string out;
    for (uint32_t i = 0; i < texts.size(); ++i)
        out += (i > 0 ? "," : "") + bytes(texts[i]);
    return out;
}

// A document built from a small markup, for tests that need a tree without the parser:
// elements <t a='v' b="w">...</t> or <t/>, and text between them (no entities,
// comments or instructions). Every node is added with force. Markup that does not
// follow this form throws std::invalid_argument.
inline std::unique_ptr<qor::xml::Document> buildDocument(const std::string& markup, const char* fileName = "test.xml")
{
    using namespace qor::xml;
    auto document = std::make_unique<Document>(fileName);
    std::vector<Element*> open{document.get()};
    std::size_t i = 0;
    auto expect = [&](std::size_t found) {
        if (found == std::string::npos)
            throw std::invalid_argument("markup cut off after " + std::to_string(i) + ": " + markup);
        return found;
    };
    while (i < markup.size()) {
        if (markup[i] != '<') {
            const std::size_t end = std::min(markup.find('<', i), markup.size());
            open.back()->addObject(new PCData(markup.substr(i, end - i).c_str()), true);
            i = end;
        } else if (markup.compare(i, 2, "</") == 0) {
            i = expect(markup.find('>', i)) + 1;
            open.pop_back();
            if (open.empty())
                throw std::invalid_argument("end tag without start: " + markup);
        } else {
            const std::size_t nameEnd = expect(markup.find_first_of(" />", i + 1));
            Element* element = open.back()->addObject(new Any(markup.substr(i + 1, nameEnd - i - 1).c_str()), true);
            for (i = nameEnd;;) {
                i = expect(markup.find_first_not_of(' ', i));
                if (markup[i] == '/') {
                    i += 2; // "/>"
                    break;
                }
                if (markup[i] == '>') {
                    ++i;
                    open.push_back(element);
                    break;
                }
                const std::size_t equals = expect(markup.find('=', i));
                const std::size_t close = expect(markup.find(markup[equals + 1], equals + 2));
                element->setStringAttribute(markup.substr(i, equals - i).c_str(),
                                            markup.substr(equals + 2, close - equals - 2).c_str());
                i = close + 1;
            }
        }
    }
    if (open.size() != 1)
        throw std::invalid_argument("unclosed element: " + markup);
    return document;
}

// The last node in document order whose tag is the given one ("#text": the last
// PCData); null when there is none.
inline Element* findLast(Element* node, const std::string& tag)
{
    Element* found = nullptr;
    const bool wanted = tag == "#text" ? dynamic_cast<qor::xml::PCData*>(node) != nullptr
                                       : !dynamic_cast<qor::xml::XmlText*>(node) && bytes(node->getTag()) == tag;
    if (wanted)
        found = node;
    for (uint32_t i = 0; i < node->getNumObjects(); ++i)
        if (Element* below = findLast(node->getElement(i), tag))
            found = below;
    return found;
}

// An element of a markup that is not case-sensitive, as HTML elements are.
class CaseFreeElement : public qor::xml::Any {
public:
    using Any::Any;
    bool isCaseSensitive() const override { return false; }
    Element* createNew() const override { return new CaseFreeElement(tag); }
};

// A document as libxml2's xmllint reads it: its exit status, the canonical form of the
// document (UTF-8, attributes sorted, every character of the text in a fixed form) and
// the messages. tools/test.sh installs xmllint.
struct Reading {
    int status;
    std::string output, errors;
};

inline Reading readWithXmllint(const TempFolder& folder, const std::string& document)
{
    const std::string path = folder / "doc.xml";
    const std::string errorPath = folder / "errors.txt";
    writeBytes(path, document);
    const std::string command = "xmllint --nonet --c14n '" + path + "' 2>'" + errorPath + "'";
    Reading reading{-1, "", ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return reading;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        reading.output.append(chunk, n);
    const int status = ::pclose(pipe);
    reading.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    reading.errors = readBytes(errorPath);
    return reading;
}

// An element whose content is raw text, as HTML's script.
class RawElement : public qor::xml::Any {
public:
    using Any::Any;
    bool isRawContent() const override { return true; }
};

// An element that HTML writes without end tag.
class SimpleElement : public qor::xml::Any {
public:
    using Any::Any;
    bool isSimpleTag() const override { return true; }
};

// A schema of two tables: the children ("parent>child" by tag) and attributes
// ("tag@name") it allows. Comments are always allowed. Every question is recorded as
// "question node" in the order asked.
class ValidatorDouble : public qor::xml::Validator {
public:
    explicit ValidatorDouble(std::set<std::string> children = {}, std::set<std::string> attributes = {})
        : allowedChildren(std::move(children)), allowedAttributes(std::move(attributes))
    {
    }

    bool isValidChild(const qor::xml::XmlContainer* parent, Element* child) override
    {
        calls.push_back("isValidChild " + bytes(parent->getTag()) + ">" + bytes(child->getTag()));
        return dynamic_cast<qor::xml::Comment*>(child) ||
               allowedChildren.count(bytes(parent->getTag()) + ">" + bytes(child->getTag())) > 0;
    }
    Element* getContentModel(const qor::xml::XmlWithAttributes* typeDefinition) override
    {
        calls.push_back("getContentModel " + bytes(typeDefinition->getTag()));
        return contentModel;
    }
    void collectModelElements(const Element* model, qor::ArrayOfStrings& names, qor::xml::XmlArray*) override
    {
        calls.push_back("collectModelElements " + bytes(model->getTag()));
        for (const std::string& name : modelNames)
            names.elementAt(names.size()) = name.c_str();
    }
    bool isValidAttribute(const Element* element, const qor::STRING& name, const qor::STRING&) override
    {
        calls.push_back("isValidAttribute " + bytes(element->getTag()) + "@" + bytes(name));
        return allowedAttributes.count(bytes(element->getTag()) + "@" + bytes(name)) > 0;
    }
    void getAttributeNames(const Element* element, qor::ArrayOfStrings& names, qor::xml::XmlArray*) override
    {
        calls.push_back("getAttributeNames " + bytes(element->getTag()));
        names.clear();
        for (const std::string& entry : allowedAttributes)
            if (entry.rfind(bytes(element->getTag()) + "@", 0) == 0)
                names.elementAt(names.size()) = entry.substr(entry.find('@') + 1).c_str();
    }
    void getAttributeValues(const Element* element, uint32_t index, qor::ArrayOfStrings& values) override
    {
        calls.push_back("getAttributeValues " + bytes(element->getTag()) + " " + std::to_string(index));
        values.clear();
        for (const std::string& value : enumeration)
            values.elementAt(values.size()) = value.c_str();
    }

    std::string callList() const
    {
        std::string out;
        for (const std::string& call : calls)
            out += (out.empty() ? "" : "; ") + call;
        return out;
    }

    std::set<std::string> allowedChildren;
    std::set<std::string> allowedAttributes;
    Element* contentModel = nullptr;
    std::vector<std::string> modelNames;
    std::vector<std::string> enumeration;
    std::vector<std::string> calls;
};

} // namespace qor_test
