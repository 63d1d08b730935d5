/*
 * Judges children and attributes of a document's elements against a schema tree, and sets values
 * by path, creating elements the schema allows. Types flow from the top down: attaching gives an
 * element the type of its top-level declaration, and accepting a child gives that child the type
 * its parent's model declares, so a parent must be typed before its children are judged. What is
 * read from the schema is cached under the addresses of schema nodes. The first attachment loads
 * the schema's includes and then empties these caches, since the includes can add definitions.
 */
#include "qor/xml/schema_validator.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string_view>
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

std::optional<long double> numberOf(const std::string& text)
{
    char* end = nullptr;
    const long double number = std::strtold(text.c_str(), &end);
    // The whole text must be used up: "12" gives 12, while "12px" and an empty text give nothing.
    return text.empty() || *end != '\0' ? std::nullopt : std::optional<long double>(number);
}

// Characters of a text: UTF-8 continuation bytes are no characters of their own.
std::size_t characterCount(std::string_view text, bool utf8)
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
        // An escaped character is skipped together with its backslash, so \( opens no group, and
        // in \\1 the digit is plain text and no back-reference.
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

// The names and declarations a type definition allows, children or attributes.
struct SchemaValidator::Model {
    // Names and declarations run in parallel: declarations[i] declares names[i]. A name may occur
    // more than once, and the lookups take the first.
    std::vector<STRING> names;
    std::vector<Element*> declarations;
    bool allowsText = false; // the type is mixed or has simple content
};

// One restriction's facets, read once.
struct Facets {
    bool enumerated = false;
    std::vector<std::string> enumeration; // white space normalized as the type's values
    std::vector<const std::regex*> patterns; // those that compiled: alternatives
    // Unset when the facet is absent or its value reads as no number; in both cases it restricts
    // nothing.
    std::optional<long double> length, minLength, maxLength;
    struct Bound {
        bool isMin;
        std::string text;
        std::optional<long double> number;
    };
    std::vector<Bound> bounds;
};

struct SchemaValidator::ValueCheck {
    std::string builtIn; // empty: no built-in check (an unknown type, a list or union)
    // Runs from the innermost base to the outermost type, and a value must pass all of them, so a
    // derived type can only narrow its base.
    std::vector<Facets> restrictions;
};

// Type of a declaration as giveType writes it.
struct DeclaredType {
    STRING typeName;
    // At most one of the two pointers is set, and the schema tree owns what they point to. Both
    // are null when the named type has no definition in the schema, as with a built-in type.
    XmlWithAttributes* complexType = nullptr;
    Element* simpleType = nullptr;
};

// References to entries of an unordered_map survive later insertions, so a Model or ValueCheck
// handed out stays valid until forgetCaches. The facets in valueChecks point at expressions owned
// by patterns, so the two must be emptied together.
struct SchemaValidator::Caches {
    bool indexed = false;
    std::unordered_map<std::string, XmlWithAttributes*> topLevel; // "kind name"
    std::unordered_map<const Element*, Model> models;
    std::unordered_map<const Element*, Model> attributes;
    std::unordered_map<const Element*, DeclaredType> types;
    std::unordered_map<const Element*, ValueCheck> valueChecks;
    std::unordered_map<const Element*, std::unique_ptr<std::regex>> patterns; // null: not compiled
};

// An empty document takes the place of a missing root, so the schema pointer is always set.
// Includes are not read here; the fetcher is kept for the first attachment.
SchemaValidator::SchemaValidator(const Element* schemaRoot, const STRING& location, SchemaFetcher fetcher)
    : caches(std::make_unique<Caches>()),
      schema(schemaRoot ? copySchema(schemaRoot, location) : std::make_unique<Document>(location)),
      location(location), fetcher(std::move(fetcher))
{
}

// Defined here because Caches is complete only in this file, and deleting it through its
// unique_ptr needs the complete type.
SchemaValidator::~SchemaValidator() = default;

XmlContainer* SchemaValidator::getSchema() const { return schema->getRoot(); }

namespace {
std::string topLevelKey(std::string_view kind, const STRING& name)
{
    // The kind is part of the key, so an element and a group both called "item" stay apart as
    // "element item" and "group item".
    std::string key(kind);
    key += ' ';
    key.append(name.getText(), static_cast<std::size_t>(name.getLength()));
    return key;
}
} // namespace

void SchemaValidator::listDeclaration(Element* part, const char* kind, ArrayOfStrings& names,
                                      XmlArray* declarations) const
{
    STRING name = part->getAttribute("name");
    Element* declaration = part;
    if (name.isEmpty()) {
        name = getNameWithoutPrefix(part->getAttribute("ref"));
        if (name.isEmpty())
            return;
        // A ref="x:title" is looked up as "title" and replaced by the declaration it refers to,
        // which carries the type. When there is none, the name is still listed, with the referring
        // part as its declaration.
        if (Element* referenced = findTopLevel(kind, name))
            declaration = referenced;
    }
    // Both arrays grow by one entry in the same call; modelOf and attributesOf read them with one
    // shared index.
    names.elementAt(names.size()) = name;
    if (declarations)
        declarations->elementAt(declarations->size()) = declaration;
}

XmlWithAttributes* SchemaValidator::findTopLevel(const char* kind, const STRING& name) const
{
    const XmlContainer* root = getSchema();
    if (!root || name.isEmpty())
        return nullptr;
    if (!caches->indexed) {
        // Set before the scan, so a schema without definitions is scanned once and not on every
        // lookup.
        caches->indexed = true;
        const uint32_t count = root->getNumObjects();
        for (uint32_t i = 0; i < count; ++i) {
            auto* definition = dynamic_cast<XmlWithAttributes*>(root->getElement(i));
            // Comparing the definition with its own local name leaves the namespace as the real
            // test: every kind of XML Schema definition is indexed, foreign elements are not.
            if (definition && isSchemaElement(definition, bytesOf(definition->getLocalName()).c_str()))
                // The first definition of a name is the one that counts.
                caches->topLevel.try_emplace(topLevelKey(bytesOf(definition->getLocalName()), definition->getAttribute("name")),
                                             definition);
        }
    }
    const auto found = caches->topLevel.find(topLevelKey(kind, name));
    return found == caches->topLevel.end() ? nullptr : found->second;
}

// Everything goes at once, because the entries point into each other. References obtained from
// modelOf, attributesOf or valueCheckOf end here.
void SchemaValidator::forgetCaches() { *caches = Caches(); }

void SchemaValidator::giveType(Element* node, const Element* declaration)
{
    // The type is resolved the first time a declaration is used; later elements with the same
    // declaration only copy the result.
    auto [entry, added] = caches->types.try_emplace(declaration);
    DeclaredType& type = entry->second;
    if (added) {
        type.typeName = getNameWithoutPrefix(declaration->getAttribute("type"));
        if (!type.typeName.isEmpty()) {
            type.complexType = findTopLevel("complexType", type.typeName);
            if (!type.complexType)
                type.simpleType = findTopLevel("simpleType", type.typeName);
        } else {
            const uint32_t count = declaration->getNumObjects();
            // Without a type attribute, the first complexType or simpleType written inside the
            // declaration is its type, and the loop ends there.
            for (uint32_t i = 0; i < count && !type.complexType && !type.simpleType; ++i) {
                Element* definition = declaration->getElement(i);
                if (isSchemaElement(definition, "complexType"))
                    type.complexType = dynamic_cast<XmlWithAttributes*>(definition);
                else if (isSchemaElement(definition, "simpleType"))
                    type.simpleType = definition;
            }
        }
    }
    // All four fields are overwritten, also with null or empty values, so nothing of an earlier
    // type remains. The pointers lead into the schema tree, which must outlive their use by the
    // node.
    node->validator = this;
    node->complexType = type.complexType;
    node->simpleType = type.simpleType;
    node->typeName = type.typeName;
}

void SchemaValidator::attachToElementOnly(Element* element)
{
    if (!includesResolved) {
        // Set before loading, so the includes are asked for once per validator, whatever comes of
        // it.
        includesResolved = true;
        loadSchemaIncludes(location, getSchema(), fetcher);
        // A lookup made before this point may already have indexed the schema without its
        // includes; emptying the caches makes the next one read the completed tree.
        forgetCaches();
    }
    element->validator = this;
    // The old type is cleared first because an element without a top-level declaration stays
    // untyped. It still belongs to this validator, but isValidChild then accepts no element of its
    // own prefix below it.
    element->complexType = nullptr;
    element->simpleType = nullptr;
    element->typeName = STRING();
    if (const Element* declaration = findTopLevel("element", element->getLocalName()))
        giveType(element, declaration);
}

void SchemaValidator::attachToElement(Element* element)
{
    attachToElementOnly(element);

    // Children already there get their types through the content model.
    std::vector<Element*> pending{element};
    while (!pending.empty()) {
        Element* node = pending.back();
        pending.pop_back();
        auto* container = dynamic_cast<XmlContainer*>(node);
        for (uint32_t i = 0; container && i < container->getNumObjects(); ++i) {
            Element* child = container->getElement(i);
            // The call is made for its side effect as much as its answer: accepting a child gives
            // it its type, which the child's own children need in turn. Below a refused child the
            // walk does not go on.
            if (dynamic_cast<XmlContainer*>(child) && isValidChild(container, child))
                pending.push_back(child);
        }
    }
}

Element* SchemaValidator::getContentModel(const XmlWithAttributes* typeDefinition)
{
    if (!typeDefinition)
        return nullptr;
    // The first kind found in this order is the model. A type with none of them and no group gives
    // null, as one with only attributes does, and then allows no child elements.
    for (const char* kind : {"sequence", "choice", "all"})
        if (Element* model = schemaChild(typeDefinition, kind))
            return model;
    if (const Element* group = schemaChild(typeDefinition, "group"))
        return findTopLevel("group", getNameWithoutPrefix(group->getAttribute("ref")));
    return nullptr;
}

void SchemaValidator::collectModelElements(const Element* model, ArrayOfStrings& names, XmlArray* declarations)
{
    // The budget is refilled for each collection, so a costly type does not shorten the lists of
    // the next one.
    visitsLeft = maxVisits;
    collect(model, names, declarations, 0);
}

void SchemaValidator::collect(const Element* model, ArrayOfStrings& names, XmlArray* declarations, int depth)
{
    // Two limits work together. The depth ends a group that refers to itself. The visits end
    // groups that refer to others several times: with two references at each level, 20 levels
    // would already mean about a million calls. When a limit is hit, the list stays shorter and no
    // error is reported.
    if (!model || depth > maxModelDepth || visitsLeft-- <= 0)
        return;
    const uint32_t count = model->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* part = model->getElement(i);
        if (isSchemaElement(part, "element")) {
            listDeclaration(part, "element", names, declarations);
        } else if (isSchemaElement(part, "sequence") || isSchemaElement(part, "choice") ||
                   isSchemaElement(part, "all")) {
            // Sequence, choice and all are treated alike: the names inside are added, while order
            // and number of occurrences are not recorded. Validity therefore means that a child
            // may occur, not that it stands in the right place.
            collect(part, names, declarations, depth + 1);
        } else if (isSchemaElement(part, "group")) {
            collect(findTopLevel("group", getNameWithoutPrefix(part->getAttribute("ref"))), names, declarations,
                    depth + 1);
        }
    }
}

namespace {
// Whether tag is the local name qualified with the prefix.
bool isQualified(const STRING& tag, std::string_view prefix, const STRING& localName)
{
    const std::string_view text(tag.getText(), static_cast<std::size_t>(tag.getLength()));
    const std::string_view name(localName.getText(), static_cast<std::size_t>(localName.getLength()));
    if (prefix.empty())
        return text == name;
    // Compares in place, without building the qualified name. For the tag "x:td" the sizes must be
    // 1 + 1 + 2 = 4; testing this first keeps the index of the colon inside the text.
    return text.size() == prefix.size() + 1 + name.size() && text.starts_with(prefix) && text[prefix.size()] == ':' &&
           text.ends_with(name);
}
} // namespace

// The type definition must not be null, since its attributes are read when the entry is filled.
const SchemaValidator::Model& SchemaValidator::modelOf(const XmlWithAttributes* typeDefinition)
{
    auto [entry, added] = caches->models.try_emplace(typeDefinition);
    if (added) {
        ArrayOfStrings names;
        XmlArray declarations;
        visitsLeft = maxVisits;
        // A type without a content model passes null, on which collect returns at once; the names
        // stay empty, but the type may still allow text.
        collect(getContentModel(typeDefinition), names, &declarations, 0);
        for (uint32_t i = 0; i < names.size(); ++i) {
            entry->second.names.push_back(names[i]);
            entry->second.declarations.push_back(declarations[i]);
        }
        // Simple content is text with attributes.
        entry->second.allowsText = CI_STRING(typeDefinition->getAttribute("mixed")) == "true" ||
                                   schemaChild(typeDefinition, "simpleContent");
    }
    return entry->second;
}

// Does more than answer: an accepted element also receives its type here, which attachToElement
// and childFor depend on.
bool SchemaValidator::isValidChild(const XmlContainer* parent, Element* child)
{
    // Without a parent there is nothing to judge by, and comments may stand anywhere.
    if (!parent || isNodeOf<Comment>(child))
        return true;
    STRING madeTag, madeParentTag;
    const STRING& tag = tagOf(child, madeTag);
    const STRING& parentTag = tagOf(parent, madeParentTag);
    const std::string_view parentPrefix = prefixOf(parentTag);
    if (!tag.isEmpty() && prefixOf(tag) != parentPrefix) {
        // Another prefix: the schema of the nearest ancestor with that prefix judges.
        const STRING prefix = child->getPrefix();
        XmlContainer* ancestor = parent->findAncestorWithPrefix(prefix);
        // For svg:rect below a plain p, the validator found through the svg ancestor decides, with
        // that ancestor in the place of the parent. If there is no such ancestor or validator, the
        // child is accepted, as no schema speaks about it.
        Validator* judge = ancestor ? ancestor->findValidator(prefix) : nullptr;
        return !judge || judge->isValidChild(ancestor, child);
    }
    // A parent without a complex type, be it undeclared or of a simple type, takes text and no
    // elements of its own prefix.
    if (!parent->complexType)
        return tag.isEmpty() && isText(child);
    const Model& model = modelOf(parent->complexType);
    if (isText(child))
        return model.allowsText;
    // A node with no tag that is neither text nor a comment has no name to look up.
    if (tag.isEmpty())
        return false;

    for (std::size_t i = 0; i < model.names.size(); ++i)
        if (isQualified(tag, parentPrefix, model.names[i])) {
            // The first matching declaration gives the type, even if the model lists the name
            // again with another one.
            giveType(child, model.declarations[i]);
            return true;
        }
    return false;
}

Element* SchemaValidator::childFor(Element* parent, const STRING& step)
{
    // A step without a prefix takes that of the parent: "row" below "t:table" looks for "t:row".
    const STRING tag = getNamePrefix(step).isEmpty() ? qualified(parent->getPrefix(), step) : step;
    const uint32_t count = parent->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* child = parent->getElement(i);
        // The first child with the tag is reused, so a path leads to the same element each time
        // and adds no duplicates.
        if (dynamic_cast<XmlContainer*>(child) && child->getTag() == tag)
            return child;
    }
    auto child = std::make_unique<Any>(tag);
    // The validity test comes first and also types the new child, so that the next step can be
    // judged below it. Any result of addObject other than the child counts as a refusal, and the
    // unique_ptr then deletes the child.
    if (!parent->isValidChild(child.get()) || parent->addObject(child.get(), false) != child.get())
        return nullptr;
    // The parent holds the child from here on, so ownership is given up.
    return child.release();
}

Element* SchemaValidator::setPathValue(Element* element, const STRING& path, const STRING& value)
{
    std::vector<STRING> steps;
    // Empty steps are dropped, so "a//b/" gives a and b. For "a/b" the second search finds no
    // slash and the length 3 takes its place; start then becomes 4 and ends the loop.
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
    // The last step is left for below, since it may name an attribute. Elements created for
    // earlier steps stay in the document when a later one is refused.
    for (std::size_t i = 0; i + 1 < steps.size() && current; ++i)
        current = childFor(current, steps[i]);
    if (!current)
        return nullptr;
    const STRING& last = steps.back();
    // "a/@id" sets id on a and returns a; "@id" alone sets it on the given element.
    if (last.beginsWith("@")) {
        current->setStringAttribute(last.subString(1, last.getLength() - 1), value);
        return current;
    }
    current = childFor(current, last);
    if (!current)
        return nullptr;
    // Runs backwards so that removing a node does not shift those still to be visited. Only text
    // is removed; child elements stay.
    for (uint32_t i = current->getNumObjects(); i-- > 0;)
        if (isText(current->getElement(i)))
            delete current->removeObjectAt(i);
    // An empty value adds no text node, so an element can be created or emptied even where its
    // type allows no text.
    if (value.isEmpty())
        return current;
    auto text = std::make_unique<PCData>(value);
    // A refusal here returns null after the old text has already been removed.
    if (!current->isValidChild(text.get()) || current->addObject(text.get(), false) != text.get())
        return nullptr;
    text.release();
    return current;
}

bool SchemaValidator::isValidAttribute(const Element* element, const STRING& name, const STRING& value)
{
    if (!element)
        return false;
    const std::string_view prefix = prefixOf(name);
    // Namespace declarations are part of the XML syntax, and a schema does not declare them.
    if (name == "xmlns" || prefix == "xmlns")
        return true;
    const STRING localName = prefix.empty() ? name : getNameWithoutPrefix(name);
    if (localName == "schemaLocation" || localName == "noNamespaceSchemaLocation") {
        const STRING instancePrefix = element->getNamespacePrefix(schemaInstanceNamespace);
        // The location attributes pass when their prefix is the one bound to the schema instance
        // namespace at this element, whatever that prefix is called. Otherwise they need a
        // declaration like any other attribute.
        if (prefix == std::string_view(instancePrefix.getText(), static_cast<std::size_t>(instancePrefix.getLength())))
            return true;
    }
    const Element* declaration = attributeDeclaration(element, name);
    // An element without a complex type has no declarations, so every attribute that reaches this
    // point is refused on it.
    if (!declaration)
        return false;

    const ValueCheck& check = valueCheckOf(declaration);
    // With no built-in type known, the text is compared as it stands.
    const WhiteSpace whiteSpace = whiteSpaceOf(check.builtIn.empty() ? "anySimpleType" : check.builtIn);
    // Most values have no white space to normalize: they are checked where they stand.
    const std::string_view raw(value.getText(), static_cast<std::size_t>(value.getLength()));
    std::string normalized;
    const bool changes = whiteSpace != WhiteSpace::preserve && (raw.find_first_of(" \t\n\r") != std::string_view::npos);
    if (changes)
        normalized = normalizeWhiteSpace(raw, whiteSpace);
    // The view points into value or normalized, so both must stay alive and unchanged for the rest
    // of the method.
    const std::string_view text = changes ? std::string_view(normalized) : raw;
    if (!check.builtIn.empty() && !isBuiltInValue(check.builtIn, text))
        return false;
    const bool numeric = isNumericType(check.builtIn);
    for (const Facets& facets : check.restrictions) {
        // The listed values were normalized with the same mode, so a collapsed token equals an
        // entry that the schema wrote with extra blanks.
        if (facets.enumerated &&
            std::find(facets.enumeration.begin(), facets.enumeration.end(), text) == facets.enumeration.end())
            return false;
        if (facets.length || facets.minLength || facets.maxLength) {
            const auto length = static_cast<long double>(characterCount(text, isUtf8(value)));
            if ((facets.length && length != *facets.length) || (facets.minLength && length < *facets.minLength) ||
                (facets.maxLength && length > *facets.maxLength))
                return false;
        }
        for (const Facets::Bound& bound : facets.bounds) {
            int order = 0;
            // Numbers must not be compared as texts: with a maximum of 10, the value 9 would count
            // as larger, because '9' sorts after '1'.
            if (numeric) {
                const std::optional<long double> number = numberOf(std::string(text));
                if (!bound.number || !number)
                    continue; // a bound or value that reads as no number checks nothing
                order = (*number > *bound.number) - (*number < *bound.number);
            } else {
                // Dates and times of one form compare as texts.
                const int compared = text.compare(bound.text);
                // 2024-05-01 sorts before 2024-06-01 as text as it does in time, because the
                // larger units come first and have a fixed width.
                order = (compared > 0) - (compared < 0);
            }
            // Both bounds are inclusive, so order 0 passes either way.
            if ((bound.isMin && order < 0) || (!bound.isMin && order > 0))
                return false;
        }
        if (!facets.patterns.empty()) {
            // Within one restriction a single matching pattern is enough, while patterns of
            // different restrictions must each find a match, since this loop runs once per
            // restriction.
            bool matched = false;
            for (const std::regex* pattern : facets.patterns) {
                try {
                    // The whole value has to match, not a part of it: the pattern [0-9] accepts 5
                    // but not 15.
                    matched = std::regex_match(text.begin(), text.end(), *pattern);
                } catch (const std::regex_error&) {
                    matched = true; // cannot be matched: checks nothing
                }
                if (matched)
                    break;
            }
            if (!matched)
                return false;
        }
    }
    return true;
}

const SchemaValidator::Model& SchemaValidator::attributesOf(const XmlWithAttributes* typeDefinition)
{
    // Uses a map of its own: models has the same type definitions as keys but holds their
    // children.
    auto [entry, added] = caches->attributes.try_emplace(typeDefinition);
    if (added) {
        ArrayOfStrings names;
        XmlArray declarations;
        visitsLeft = maxVisits;
        collectAttributes(typeDefinition, names, &declarations, 0);
        for (uint32_t i = 0; i < names.size(); ++i) {
            entry->second.names.push_back(names[i]);
            entry->second.declarations.push_back(declarations[i]);
        }
    }
    return entry->second;
}

void SchemaValidator::getAttributeNames(const Element* element, ArrayOfStrings& names, XmlArray* declarations)
{
    // Cleared before any return, so a caller never sees the names of an earlier element.
    names.clear();
    if (declarations)
        declarations->clear();
    if (!element || !element->complexType)
        return;
    const Model& attributes = attributesOf(element->complexType);
    for (std::size_t i = 0; i < attributes.names.size(); ++i) {
        names.elementAt(names.size()) = attributes.names[i];
        if (declarations)
            declarations->elementAt(declarations->size()) = attributes.declarations[i];
    }
}

// Walks down like collect and shares its limits on depth and visits, which also end attribute
// groups or base types that refer to themselves.
void SchemaValidator::collectAttributes(const Element* definition, ArrayOfStrings& names, XmlArray* declarations,
                                        int depth)
{
    if (!definition || depth > maxModelDepth || visitsLeft-- <= 0)
        return;
    const uint32_t count = definition->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        Element* part = definition->getElement(i);
        if (isSchemaElement(part, "attribute")) {
            // A prohibited attribute is left out of the list, so isValidAttribute finds no
            // declaration for it here.
            if (part->getAttribute("use") == "prohibited")
                continue;
            listDeclaration(part, "attribute", names, declarations);
        } else if (isSchemaElement(part, "attributeGroup")) {
            collectAttributes(findTopLevel("attributeGroup", getNameWithoutPrefix(part->getAttribute("ref"))), names,
                              declarations, depth + 1);
        } else if (isSchemaElement(part, "simpleContent") || isSchemaElement(part, "complexContent") ||
                   isSchemaElement(part, "restriction")) {
            collectAttributes(part, names, declarations, depth + 1);
        } else if (isSchemaElement(part, "extension")) {
            // The base type's attributes come before those of the extension, and lookups take the
            // first match. A base that is no complexType of the schema, such as a built-in type
            // under simpleContent, gives null and adds nothing.
            collectAttributes(findTopLevel("complexType", getNameWithoutPrefix(part->getAttribute("base"))), names,
                              declarations, depth + 1);
            collectAttributes(part, names, declarations, depth + 1);
        }
    }
}

const Element* SchemaValidator::attributeDeclaration(const Element* element, const STRING& name)
{
    if (!element || !element->complexType)
        return nullptr;
    const Model& attributes = attributesOf(element->complexType);
    // A qualified attribute (xml:lang) is declared by its local name.
    const std::string_view prefix = prefixOf(name);
    // For "xml:lang" the prefix has 3 characters, so the local name begins at 4, after the colon.
    const std::string_view localName = std::string_view(name.getText(), static_cast<std::size_t>(name.getLength()))
                                           .substr(prefix.empty() ? 0 : prefix.size() + 1);
    for (std::size_t i = 0; i < attributes.names.size(); ++i) {
        const STRING& declared = attributes.names[i];
        const std::string_view text(declared.getText(), static_cast<std::size_t>(declared.getLength()));
        if (text == localName || declared == name)
            return attributes.declarations[i];
    }
    return nullptr;
}

const Element* SchemaValidator::namedSimpleType(const Element* context, const STRING& typeName,
                                                std::string* builtIn) const
{
    const STRING prefix = getNamePrefix(typeName);
    const STRING localName = getNameWithoutPrefix(typeName);
    // The prefix is resolved where the type is named, as schemas may bind prefixes differently:
    // "xs:int" looks up xmlns:xs, a name without a prefix the default namespace.
    const STRING namespaceUri = context->getInheritedAttribute(prefix.isEmpty() ? STRING("xmlns") : "xmlns:" + prefix);
    const bool inSchemaNamespace = namespaceUri == xmlSchemaNamespace;
    // Outside the XML Schema namespace the schema's own types go first, so a type of its own may
    // carry a built-in's name.
    if (!inSchemaNamespace)
        if (const Element* definition = findTopLevel("simpleType", localName))
            return definition;
    // With no namespace bound, a name that the schema does not define may still be a built-in. If
    // this fails too, null is returned with builtIn untouched, which means an unknown type.
    if (builtIn && (inSchemaNamespace || namespaceUri.isEmpty()) && isBuiltInType(bytesOf(localName)))
        *builtIn = bytesOf(localName);
    return nullptr;
}

const SchemaValidator::ValueCheck& SchemaValidator::valueCheckOf(const Element* declaration)
{
    // Filling the entry adds to the pattern cache but not to this map, and the reference stays
    // valid meanwhile. A declaration with neither a type nor an inline simpleType keeps an empty
    // check that every value passes.
    auto [entry, added] = caches->valueChecks.try_emplace(declaration);
    if (added) {
        const STRING typeName = declaration->getAttribute("type");
        if (!typeName.isEmpty())
            addNamedType(declaration, typeName, entry->second, 0);
        else if (const Element* anonymous = schemaChild(declaration, "simpleType"))
            addSimpleType(anonymous, entry->second, 0);
    }
    return entry->second;
}

void SchemaValidator::addNamedType(const Element* context, const STRING& typeName, ValueCheck& check, int depth)
{
    std::string builtIn;
    // Together with addSimpleType this follows the chain of bases: for a type b restricting a,
    // which restricts xs:int, it ends with builtIn "int" and the facets of a, then b.
    if (const Element* definition = namedSimpleType(context, typeName, &builtIn))
        addSimpleType(definition, check, depth + 1);
    else
        check.builtIn = builtIn; // empty for a type this validator does not know: every value passes it
}

void SchemaValidator::addSimpleType(const Element* simpleType, ValueCheck& check, int depth)
{
    const Element* restriction = schemaChild(simpleType, "restriction");
    // The depth ends types that restrict each other in a circle.
    if (!restriction || depth > maxModelDepth)
        return; // lists and unions are not checked
    // The base is resolved before the facets are read, because they need the built-in type it
    // leads to. An inline simpleType takes the place of the base attribute.
    if (const Element* anonymous = schemaChild(restriction, "simpleType"))
        addSimpleType(anonymous, check, depth + 1);
    else
        addNamedType(restriction, restriction->getAttribute("base"), check, depth + 1);

    // The facets, read with the white space of the built-in type reached.
    const WhiteSpace whiteSpace = whiteSpaceOf(check.builtIn.empty() ? "anySimpleType" : check.builtIn);
    Facets facets;
    const uint32_t count = restriction->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        const Element* facet = restriction->getElement(i);
        if (!dynamic_cast<const Any*>(facet) || !(facet->getNamespace() == xmlSchemaNamespace))
            continue;
        const STRING kind = facet->getLocalName();
        const std::string value = bytesOf(facet->getAttribute("value"));
        if (kind == "enumeration") {
            facets.enumerated = true;
            facets.enumeration.push_back(normalizeWhiteSpace(value, whiteSpace));
        } else if (kind == "pattern") {
            // A pattern that was not compiled is left out, so the list holds no null pointers.
            if (const std::regex* pattern = compiledPattern(facet))
                facets.patterns.push_back(pattern);
        } else if (kind == "length") {
            facets.length = numberOf(value);
        } else if (kind == "minLength") {
            facets.minLength = numberOf(value);
        } else if (kind == "maxLength") {
            facets.maxLength = numberOf(value);
        } else if (kind == "minInclusive" || kind == "maxInclusive") {
            // One list serves both ends. Where the value is a date, number stays unset and the
            // text is compared.
            facets.bounds.push_back({kind == "minInclusive", value, numberOf(value)});
        }
    }
    check.restrictions.push_back(std::move(facets));
}

const std::regex* SchemaValidator::compiledPattern(const Element* facet)
{
    auto [entry, added] = caches->patterns.try_emplace(facet);
    // A pattern that was not compiled is remembered as null, so it is not tried again for each
    // value.
    if (added) {
        const std::string pattern = bytesOf(facet->getAttribute("value"));
        if (!isUnsafePattern(pattern)) {
            // Submatches are dropped because isValidAttribute asks only whether the text matches.
            // The __polynomial flag is an extension of libstdc++ and ties this code to that
            // library.
            try {
                // Polynomial matching: a pattern of nested repeats takes no exponential time.
                entry->second = std::make_unique<std::regex>(
                    pattern, std::regex::ECMAScript | std::regex::nosubs | std::regex_constants::__polynomial);
            } catch (const std::regex_error&) {
                entry->second.reset(); // cannot be compiled: checks nothing
            }
        }
    }
    return entry->second.get();
}

void SchemaValidator::getAttributeValues(const Element* element, uint32_t index, ArrayOfStrings& values)
{
    values.clear();
    if (!element || index >= element->getNumAttributes())
        return;
    const Element* declaration = attributeDeclaration(element, element->getAttributeNameAt(index));
    if (!declaration)
        return;
    // Passing null for builtIn asks for definitions alone: a built-in type has no enumeration to
    // offer.
    const Element* simpleType = declaration->getAttribute("type").isEmpty()
                                    ? schemaChild(declaration, "simpleType")
                                    : namedSimpleType(declaration, declaration->getAttribute("type"), nullptr);
    // Climbs from the attribute's type towards its bases; the limit ends types that restrict each
    // other.
    for (int depth = 0; simpleType && depth <= maxModelDepth; ++depth) {
        const Element* restriction = schemaChild(simpleType, "restriction");
        if (!restriction)
            return;
        const uint32_t count = restriction->getNumObjects();
        for (uint32_t i = 0; i < count; ++i)
            if (isSchemaElement(restriction->getElement(i), "enumeration"))
                values.elementAt(values.size()) = restriction->getElement(i)->getAttribute("value");
        // The nearest restriction that lists values wins, since a derived type narrows its base:
        // if the base allows a, b and c and the type a and b, only a and b are offered.
        if (values.size() > 0)
            return;
        // Follows the same order as addSimpleType, inline type before named base. Reaching a
        // built-in or unknown type gives null and ends the loop with an empty list.
        simpleType = schemaChild(restriction, "simpleType");
        if (!simpleType)
            simpleType = namedSimpleType(restriction, restriction->getAttribute("base"), nullptr);
    }
}

} // namespace qor::xml
