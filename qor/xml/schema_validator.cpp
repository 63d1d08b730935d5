#include "qor/xml/schema_validator.h"

#include <utility>
#include <vector>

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

} // namespace

SchemaValidator::SchemaValidator(const Element* schemaRoot, const STRING& location, SchemaFetcher fetcher)
    : schema(schemaRoot ? copySchema(schemaRoot, location) : std::make_unique<Document>(location)),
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
        return CI_STRING(parent->complexType->getAttribute("mixed")) == "true";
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

bool SchemaValidator::isValidAttribute(const Element*, const STRING&, const STRING&) { return true; }

void SchemaValidator::getAttributeNames(const Element*, ArrayOfStrings& names, XmlArray* declarations)
{
    names.clear();
    if (declarations)
        declarations->clear();
}

void SchemaValidator::getAttributeValues(const Element*, uint32_t, ArrayOfStrings& values) { values.clear(); }

} // namespace qor::xml
