#pragma once
// What the node tests share: a tree as one line of text, a document as xmllint reads it,
// the element classes of HTML's two special kinds, and a validator double whose answers
// come from small tables and which records the questions it was asked.

#include <cstdio>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "qor/array.h"
#include "qor/xml/node.h"
#include "qor/xml/validator.h"
#include "../temp_folder.h"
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
