#include "qor/xml/schema_validator.h"

#include <cstdlib>
#include <optional>
#include <regex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/xml/schema_types.h"

namespace qor::xml {

namespace {

bool isText(const Element* node) { return isNodeOf<PCData>(node) || isNodeOf<CData>(node); }

STRING qualified(const STRING& prefix, const STRING& localName)
{
    return prefix.isEmpty() ? localName : prefix + ':' + localName;
}

// The first child of the kind in the XML Schema namespace.
Element* schemaChild(const Element* parent, const char* kind)
{
    const uint32_t count = parent->getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        if (isSchemaElement(parent->getElement(i), kind))
            return parent->getElement(i);
    return nullptr;
}

std::string bytesOf(const STRING& text) { return std::string(text.getText(), static_cast<std::size_t>(text.getLength())); }

bool isUtf8(const STRING& text)
{
    return text.getCharSet() == STRING::utf8CharSet || text.getCharSet() == STRING::utf8WideCharSet;
}

// Characters of a text: UTF-8 continuation bytes are no characters of their own.
std::size_t characterCount(const std::string& text, bool utf8)
{
    if (!utf8)
        return text.size();
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A pattern whose matching could take more than linear time and stack: back-references
// (which XML Schema has none of) or a deep nest of groups.
bool isUnsafePattern(const std::string& pattern)
{
    constexpr std::size_t longest = 4096;
    constexpr int deepest = 64;
    if (pattern.size() > longest)
        return true;
    int depth = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            if (pattern[i + 1] >= '1' && pattern[i + 1] <= '9')
                return true;
            ++i;
        } else if (c == '(' && ++depth > deepest) {
            return true;
        } else if (c == ')') {
            --depth;
        }
    }
    return false;
}

} // namespace

// The compiled patterns by facet element; null for a pattern that was not compiled.
struct SchemaValidator::Patterns {
    std::unordered_map<const Element*, std::unique_ptr<std::regex>> byFacet;
};

// A value being checked: its bytes (white space normalized once the built-in type is
// known), whether they are UTF-8, and that built-in.
struct SchemaValidator::Value {
    std::string text;
    bool utf8 = false;
    std::string builtIn = "anySimpleType";
};

SchemaValidator::SchemaValidator(const Element* schemaRoot, const STRING& location, SchemaFetcher fetcher)
    : patterns(std::make_unique<Patterns>()),
      schema(schemaRoot ? copySchema(schemaRoot, location) : std::make_unique<Document>(location)),
      location(location), fetcher(std::move(fetcher))
{
}

SchemaValidator::~SchemaValidator() = default;

XmlContainer* SchemaValidator::getSchema() const { return schema->getRoot(); }

XmlWithAttributes* SchemaValidator::findTopLevel(const char* kind, const STRING& name) const
{
    const XmlContainer* root = getSchema();
    if (!root || name.isEmpty())
        return nullptr;
    const uint32_t count = root->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* definition = root->getElement(i);
        if (isSchemaElement(definition, kind) && definition->getAttribute("name") == name)
            return dynamic_cast<XmlWithAttributes*>(definition);
    }
    return nullptr;
}

void SchemaValidator::giveType(Element* node, const Element* declaration)
{
    node->validator = this;
    node->complexType = nullptr;
    node->simpleType = nullptr;
    node->typeName = getNameWithoutPrefix(declaration->getAttribute("type"));
    if (!node->typeName.isEmpty()) {
        node->complexType = findTopLevel("complexType", node->typeName);
        if (!node->complexType)
            node->simpleType = findTopLevel("simpleType", node->typeName);
        return;
    }
    const uint32_t count = declaration->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* definition = declaration->getElement(i);
        if (isSchemaElement(definition, "complexType")) {
            node->complexType = dynamic_cast<XmlWithAttributes*>(definition);
            return;
        }
        if (isSchemaElement(definition, "simpleType")) {
            node->simpleType = definition;
            return;
        }
    }
}

void SchemaValidator::attachToElement(Element* element)
{
    if (!includesResolved) {
        includesResolved = true;
        loadSchemaIncludes(location, getSchema(), fetcher);
    }
    element->validator = this;
    element->complexType = nullptr;
    element->simpleType = nullptr;
    element->typeName = STRING();
    if (const Element* declaration = findTopLevel("element", element->getLocalName()))
        giveType(element, declaration);

    // Children already there get their types through the content model.
    std::vector<Element*> pending{element};
    while (!pending.empty()) {
        Element* node = pending.back();
        pending.pop_back();
        auto* container = dynamic_cast<XmlContainer*>(node);
        for (uint32_t i = 0; container && i < container->getNumObjects(); ++i) {
            Element* child = container->getElement(i);
            if (dynamic_cast<XmlContainer*>(child) && isValidChild(container, child))
                pending.push_back(child);
        }
    }
}

Element* SchemaValidator::getContentModel(const XmlWithAttributes* typeDefinition)
{
    if (!typeDefinition)
        return nullptr;
    for (const char* kind : {"sequence", "choice", "all"})
        if (Element* model = schemaChild(typeDefinition, kind))
            return model;
    if (const Element* group = schemaChild(typeDefinition, "group"))
        return findTopLevel("group", getNameWithoutPrefix(group->getAttribute("ref")));
    return nullptr;
}

void SchemaValidator::collectModelElements(const Element* model, ArrayOfStrings& names, XmlArray* declarations)
{
    collect(model, names, declarations, 0);
}

void SchemaValidator::collect(const Element* model, ArrayOfStrings& names, XmlArray* declarations, int depth)
{
    if (!model || depth > maxModelDepth)
        return;
    const uint32_t count = model->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* part = model->getElement(i);
        if (isSchemaElement(part, "element")) {
            STRING name = part->getAttribute("name");
            Element* declaration = part;
            if (name.isEmpty()) {
                // A reference to a top-level declaration.
                name = getNameWithoutPrefix(part->getAttribute("ref"));
                if (name.isEmpty())
                    continue;
                if (Element* referenced = findTopLevel("element", name))
                    declaration = referenced;
            }
            names.elementAt(names.size()) = name;
            if (declarations)
                declarations->elementAt(declarations->size()) = declaration;
        } else if (isSchemaElement(part, "sequence") || isSchemaElement(part, "choice") ||
                   isSchemaElement(part, "all")) {
            collect(part, names, declarations, depth + 1);
        } else if (isSchemaElement(part, "group")) {
            collect(findTopLevel("group", getNameWithoutPrefix(part->getAttribute("ref"))), names, declarations,
                    depth + 1);
        }
    }
}

bool SchemaValidator::isValidChild(const XmlContainer* parent, Element* child)
{
    if (!parent || isNodeOf<Comment>(child))
        return true;
    const STRING tag = child->getTag();
    const STRING prefix = child->getPrefix();
    if (!tag.isEmpty() && !(prefix == parent->getPrefix())) {
        // Another prefix: the schema of the nearest ancestor with that prefix judges.
        XmlContainer* ancestor = parent->findAncestorWithPrefix(prefix);
        Validator* judge = ancestor ? ancestor->findValidator(prefix) : nullptr;
        return !judge || judge->isValidChild(ancestor, child);
    }
    if (!parent->complexType)
        return tag.isEmpty() && isText(child);
    if (isText(child))
        // Simple content is text with attributes.
        return CI_STRING(parent->complexType->getAttribute("mixed")) == "true" ||
               schemaChild(parent->complexType, "simpleContent");
    if (tag.isEmpty())
        return false;

    ArrayOfStrings names;
    XmlArray declarations;
    collect(getContentModel(parent->complexType), names, &declarations, 0);
    const STRING parentPrefix = parent->getPrefix();
    for (uint32_t i = 0; i < names.size(); ++i)
        if (qualified(parentPrefix, names[i]) == tag) {
            giveType(child, declarations[i]);
            return true;
        }
    return false;
}

Element* SchemaValidator::childFor(Element* parent, const STRING& step)
{
    const STRING tag = getNamePrefix(step).isEmpty() ? qualified(parent->getPrefix(), step) : step;
    const uint32_t count = parent->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* child = parent->getElement(i);
        if (dynamic_cast<XmlContainer*>(child) && child->getTag() == tag)
            return child;
    }
    auto child = std::make_unique<Any>(tag);
    if (!parent->isValidChild(child.get()) || parent->addObject(child.get(), false) != child.get())
        return nullptr;
    return child.release();
}

Element* SchemaValidator::setPathValue(Element* element, const STRING& path, const STRING& value)
{
    std::vector<STRING> steps;
    for (int start = 0; start <= path.getLength();) {
        int slash = path.searchChar('/', start);
        if (slash < 0)
            slash = path.getLength();
        if (slash > start)
            steps.push_back(path.subString(start, slash - start));
        start = slash + 1;
    }
    if (!element || steps.empty())
        return nullptr;

    Element* current = element;
    for (std::size_t i = 0; i + 1 < steps.size() && current; ++i)
        current = childFor(current, steps[i]);
    if (!current)
        return nullptr;
    const STRING& last = steps.back();
    if (last.beginsWith("@")) {
        current->setStringAttribute(last.subString(1, last.getLength() - 1), value);
        return current;
    }
    current = childFor(current, last);
    if (!current)
        return nullptr;
    for (uint32_t i = current->getNumObjects(); i-- > 0;)
        if (isText(current->getElement(i)))
            delete current->removeObjectAt(i);
    if (value.isEmpty())
        return current;
    auto text = std::make_unique<PCData>(value);
    if (!current->isValidChild(text.get()) || current->addObject(text.get(), false) != text.get())
        return nullptr;
    text.release();
    return current;
}

bool SchemaValidator::isValidAttribute(const Element* element, const STRING& name, const STRING& value)
{
    if (!element)
        return false;
    if (name == "xmlns" || getNamePrefix(name) == "xmlns")
        return true;
    const STRING instancePrefix = element->getNamespacePrefix(schemaInstanceNamespace);
    if (name == qualified(instancePrefix, "schemaLocation") || name == qualified(instancePrefix, "noNamespaceSchemaLocation"))
        return true;
    const Element* declaration = attributeDeclaration(element, name);
    return declaration && passesDeclaredType(declaration, value);
}

void SchemaValidator::getAttributeNames(const Element* element, ArrayOfStrings& names, XmlArray* declarations)
{
    names.clear();
    if (declarations)
        declarations->clear();
    if (element && element->complexType)
        collectAttributes(element->complexType, names, declarations, 0);
}

void SchemaValidator::collectAttributes(const Element* definition, ArrayOfStrings& names, XmlArray* declarations,
                                        int depth)
{
    if (!definition || depth > maxModelDepth)
        return;
    const uint32_t count = definition->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* part = definition->getElement(i);
        if (isSchemaElement(part, "attribute")) {
            if (part->getAttribute("use") == "prohibited")
                continue;
            STRING name = part->getAttribute("name");
            Element* declaration = part;
            if (name.isEmpty()) {
                name = getNameWithoutPrefix(part->getAttribute("ref"));
                if (name.isEmpty())
                    continue;
                if (Element* referenced = findTopLevel("attribute", name))
                    declaration = referenced;
            }
            names.elementAt(names.size()) = name;
            if (declarations)
                declarations->elementAt(declarations->size()) = declaration;
        } else if (isSchemaElement(part, "attributeGroup")) {
            collectAttributes(findTopLevel("attributeGroup", getNameWithoutPrefix(part->getAttribute("ref"))), names,
                              declarations, depth + 1);
        } else if (isSchemaElement(part, "simpleContent") || isSchemaElement(part, "complexContent") ||
                   isSchemaElement(part, "restriction")) {
            collectAttributes(part, names, declarations, depth + 1);
        } else if (isSchemaElement(part, "extension")) {
            collectAttributes(findTopLevel("complexType", getNameWithoutPrefix(part->getAttribute("base"))), names,
                              declarations, depth + 1);
            collectAttributes(part, names, declarations, depth + 1);
        }
    }
}

const Element* SchemaValidator::attributeDeclaration(const Element* element, const STRING& name)
{
    ArrayOfStrings names;
    XmlArray declarations;
    getAttributeNames(element, names, &declarations);
    // A qualified attribute (xml:lang) is declared by its local name.
    const STRING localName = getNameWithoutPrefix(name);
    for (uint32_t i = 0; i < names.size(); ++i)
        if (names[i] == name || names[i] == localName)
            return declarations[i];
    return nullptr;
}

const Element* SchemaValidator::namedSimpleType(const Element* context, const STRING& typeName,
                                                std::string* builtIn) const
{
    const STRING prefix = getNamePrefix(typeName);
    const STRING localName = getNameWithoutPrefix(typeName);
    const STRING namespaceUri = context->getInheritedAttribute(prefix.isEmpty() ? STRING("xmlns") : "xmlns:" + prefix);
    const bool inSchemaNamespace = namespaceUri == xmlSchemaNamespace;
    if (!inSchemaNamespace)
        if (const Element* definition = findTopLevel("simpleType", localName))
            return definition;
    if (builtIn && (inSchemaNamespace || namespaceUri.isEmpty()) && isBuiltInType(bytesOf(localName)))
        *builtIn = bytesOf(localName);
    return nullptr;
}

bool SchemaValidator::passesDeclaredType(const Element* declaration, const STRING& value)
{
    Value checked{bytesOf(value), isUtf8(value)};
    const STRING typeName = declaration->getAttribute("type");
    if (!typeName.isEmpty())
        return passesNamedType(declaration, typeName, checked, 0);
    const Element* anonymous = schemaChild(declaration, "simpleType");
    return !anonymous || passesSimpleType(anonymous, checked, 0);
}

bool SchemaValidator::passesNamedType(const Element* context, const STRING& typeName, Value& value, int depth)
{
    std::string builtIn;
    if (const Element* definition = namedSimpleType(context, typeName, &builtIn))
        return passesSimpleType(definition, value, depth + 1);
    if (builtIn.empty())
        return true; // a type this validator does not know takes every value
    value.builtIn = builtIn;
    value.text = normalizeWhiteSpace(value.text, whiteSpaceOf(builtIn));
    return isBuiltInValue(builtIn, value.text);
}

bool SchemaValidator::passesSimpleType(const Element* simpleType, Value& value, int depth)
{
    const Element* restriction = schemaChild(simpleType, "restriction");
    if (!restriction || depth > maxModelDepth)
        return true; // lists and unions are not checked
    const Element* anonymous = schemaChild(restriction, "simpleType");
    const bool basePasses = anonymous ? passesSimpleType(anonymous, value, depth + 1)
                                      : passesNamedType(restriction, restriction->getAttribute("base"), value, depth + 1);
    return basePasses && passesFacets(restriction, value);
}

namespace {

// A facet's number; false when its value is none.
bool facetNumber(const Element* facet, long double& number)
{
    const std::string text = bytesOf(facet->getAttribute("value"));
    char* end = nullptr;
    number = std::strtold(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

// value - bound as a sign: as numbers for the numeric types, else as texts (dates and
// times in one form compare so); nullopt when a number does not read.
std::optional<int> compareToBound(const std::string& value, const Element* facet, bool numeric)
{
    if (!numeric) {
        const int order = value.compare(bytesOf(facet->getAttribute("value")));
        return (order > 0) - (order < 0);
    }
    long double bound = 0;
    char* end = nullptr;
    const long double number = std::strtold(value.c_str(), &end);
    if (!facetNumber(facet, bound) || value.empty() || !end || *end != '\0')
        return std::nullopt;
    return (number > bound) - (number < bound);
}

} // namespace

bool SchemaValidator::passesFacets(const Element* restriction, const Value& value)
{
    const bool numeric = isNumericType(value.builtIn);
    const WhiteSpace whiteSpace = whiteSpaceOf(value.builtIn);
    bool enumerated = false;
    bool listed = false;
    bool patterned = false;
    bool matched = false;
    const uint32_t count = restriction->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        const Element* facet = restriction->getElement(i);
        if (!dynamic_cast<const Any*>(facet) || !(facet->getNamespace() == xmlSchemaNamespace))
            continue;
        const STRING kind = facet->getLocalName();
        long double bound = 0;
        if (kind == "enumeration") {
            enumerated = true;
            listed = listed || normalizeWhiteSpace(bytesOf(facet->getAttribute("value")), whiteSpace) == value.text;
        } else if (kind == "pattern") {
            // The patterns of one restriction are alternatives; those not compiled count for none.
            if (const std::optional<bool> matches = matchPattern(facet, value.text)) {
                patterned = true;
                matched = matched || *matches;
            }
        } else if (kind == "length" || kind == "minLength" || kind == "maxLength") {
            if (!facetNumber(facet, bound))
                continue;
            const auto length = static_cast<long double>(characterCount(value.text, value.utf8));
            if ((kind == "length" && length != bound) || (kind == "minLength" && length < bound) ||
                (kind == "maxLength" && length > bound))
                return false;
        } else if (kind == "minInclusive" || kind == "maxInclusive") {
            const std::optional<int> order = compareToBound(value.text, facet, numeric);
            if (order && ((kind == "minInclusive" && *order < 0) || (kind == "maxInclusive" && *order > 0)))
                return false;
        }
    }
    return (!enumerated || listed) && (!patterned || matched);
}

std::optional<bool> SchemaValidator::matchPattern(const Element* facet, const std::string& text)
{
    auto [entry, added] = patterns->byFacet.try_emplace(facet);
    if (added) {
        const std::string pattern = bytesOf(facet->getAttribute("value"));
        if (!isUnsafePattern(pattern)) {
            try {
                // Polynomial matching: a pattern of nested repeats takes no exponential time.
                entry->second = std::make_unique<std::regex>(
                    pattern, std::regex::ECMAScript | std::regex::nosubs | std::regex_constants::__polynomial);
            } catch (const std::regex_error&) {
                entry->second.reset(); // cannot be compiled: checks nothing
            }
        }
    }
    if (!entry->second)
        return std::nullopt;
    try {
        return std::regex_match(text, *entry->second);
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
}

void SchemaValidator::getAttributeValues(const Element* element, uint32_t index, ArrayOfStrings& values)
{
    values.clear();
    if (!element || index >= element->getNumAttributes())
        return;
    const Element* declaration = attributeDeclaration(element, element->getAttributeNameAt(index));
    if (!declaration)
        return;
    const Element* simpleType = declaration->getAttribute("type").isEmpty()
                                    ? schemaChild(declaration, "simpleType")
                                    : namedSimpleType(declaration, declaration->getAttribute("type"), nullptr);
    for (int depth = 0; simpleType && depth <= maxModelDepth; ++depth) {
        const Element* restriction = schemaChild(simpleType, "restriction");
        if (!restriction)
            return;
        const uint32_t count = restriction->getNumObjects();
        for (uint32_t i = 0; i < count; ++i)
            if (isSchemaElement(restriction->getElement(i), "enumeration"))
                values.elementAt(values.size()) = restriction->getElement(i)->getAttribute("value");
        if (values.size() > 0)
            return;
        simpleType = schemaChild(restriction, "simpleType");
        if (!simpleType)
            simpleType = namedSimpleType(restriction, restriction->getAttribute("base"), nullptr);
    }
}

} // namespace qor::xml
