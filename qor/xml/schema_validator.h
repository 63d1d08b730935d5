#pragma once
// SchemaValidator: the validator of one XML Schema (one xs:schema element), as far as
// building and checking documents by its declarations needs it: the element declarations
// at the top level, named and anonymous complex types whose content is an xs:sequence,
// xs:choice, xs:all or xs:group (groups and nested models resolved), simple types by
// name, and the attributes that a complex type declares with the values their simple
// types take (qor/xml/schema_types.h; restrictions by enumeration, length, minLength,
// maxLength, minInclusive, maxInclusive and pattern). Occurrences are not counted.
//
// The validator owns a copy of the schema (qor/xml/schema_document.h), never the
// element it was given, so that it may outlive the document that element stands in.
// The nodes it types point into that copy: they must not ask it anything once it is
// gone.

#include <memory>
#include <regex>
#include <string>

#include "qor/array.h"
#include "qor/string.h"
#include "qor/xml/node.h"
#include "qor/xml/schema_document.h"
#include "qor/xml/validator.h"

namespace qor::xml {

class SchemaValidator : public Validator {
public:
    // Content models nest at most this deep (groups that refer to themselves end here),
    // and listing one type's children or attributes visits at most so many definitions:
    // groups that refer to others twice over would otherwise take 2^depth visits.
    static constexpr int maxModelDepth = 64;
    static constexpr int maxVisits = 100000;

    // A validator of a copy of the schema; location is the base of relative schema
    // locations, fetcher reads those on the network (none: only local files).
    SchemaValidator(const Element* schemaRoot, const STRING& location, SchemaFetcher fetcher = {});
    ~SchemaValidator() override;

    // Resolves the schema's includes (on the first call), then gives the element the
    // type of the top-level xs:element declared with its local name; an element without
    // such a declaration keeps no type.
    void attachToElement(Element* element);
    // The same for the element alone: what stands below it is typed as a walk over it
    // asks isValidChild (the schema manager's check does).
    void attachToElementOnly(Element* element);
    // Walks the "/"-separated path below the element: each step is the child element
    // of that tag (the step qualified with its parent's prefix when it has none),
    // created when missing and the schema allows it there. A last step "@name" sets that
    // attribute to the value; otherwise the value replaces the text of the element
    // reached (an empty value leaves it without text). Returns the element reached, or
    // null when the schema refuses a step or the text; what was made up to the refused
    // step stays.
    Element* setPathValue(Element* element, const STRING& path, const STRING& value);

    bool isValidChild(const XmlContainer* parent, Element* child) override;
    Element* getContentModel(const XmlWithAttributes* typeDefinition) override;
    void collectModelElements(const Element* model, ArrayOfStrings& names, XmlArray* declarations) override;
    // Namespace declarations, and schemaLocation and noNamespaceSchemaLocation under the
    // prefix bound to the schema instance namespace (bare when it is bound to none or
    // is the default), are always allowed; any other attribute when the element's type
    // declares it and the value passes the declared type. A pattern that std::regex
    // cannot compile (ECMAScript grammar, the whole value matched) checks nothing.
    bool isValidAttribute(const Element* element, const STRING& name, const STRING& value) override;
    // Empties the lists, then lists the attributes of the element's complex type: its
    // own, those of its simple or complex content's extension or restriction (and of
    // an extension's base type) and of the attribute groups it refers to.
    void getAttributeNames(const Element* element, ArrayOfStrings& names, XmlArray* declarations) override;
    // Empties the list, then lists the enumeration of the declared simple type of the
    // element's attribute at the index (of its base types when it has none itself).
    void getAttributeValues(const Element* element, uint32_t index, ArrayOfStrings& values) override;

    // The schema element of the copy.
    XmlContainer* getSchema() const;

private:
    struct Caches;
    struct Model;
    struct ValueCheck;
    // The top-level definition of the kind ("element", "complexType", "simpleType",
    // "group", "attribute", "attributeGroup") with that name (prefix ignored); null when
    // there is none.
    XmlWithAttributes* findTopLevel(const char* kind, const STRING& name) const;
    // Gives the node the type of the declaration: its "type" attribute looked up among
    // the named complex, then simple types, else its own anonymous definition.
    void giveType(Element* node, const Element* declaration);
    void collect(const Element* model, ArrayOfStrings& names, XmlArray* declarations, int depth);
    // Lists an element or attribute declaration under its name, or under the name its ref
    // gives, with the top-level declaration that ref stands for; nothing for neither.
    void listDeclaration(Element* part, const char* kind, ArrayOfStrings& names, XmlArray* declarations) const;
    Element* childFor(Element* parent, const STRING& step);

    // What a type definition allows, worked out on the first question about it: the
    // schema does not change while the validator lives (its includes resolved first).
    const Model& modelOf(const XmlWithAttributes* typeDefinition);
    const Model& attributesOf(const XmlWithAttributes* typeDefinition);
    void collectAttributes(const Element* definition, ArrayOfStrings& names, XmlArray* declarations, int depth);
    // The declaration of the element's attribute of that name, null when its type has none.
    const Element* attributeDeclaration(const Element* element, const STRING& name);
    // The simple type definition that a type name of a schema element refers to: null
    // for a built-in (builtIn then receives its local name) and for an unknown type.
    const Element* namedSimpleType(const Element* context, const STRING& typeName, std::string* builtIn) const;
    // The check of an attribute declaration's values: its built-in type and the
    // restrictions derived from it, base first.
    const ValueCheck& valueCheckOf(const Element* declaration);
    void addNamedType(const Element* context, const STRING& typeName, ValueCheck& check, int depth);
    void addSimpleType(const Element* simpleType, ValueCheck& check, int depth);
    // The facet's pattern compiled; null when it cannot be.
    const std::regex* compiledPattern(const Element* facet);
    void forgetCaches();

    std::unique_ptr<Caches> caches;
    int visitsLeft = 0;
    std::unique_ptr<Document> schema;
    STRING location;
    SchemaFetcher fetcher;
    bool includesResolved = false;
};

} // namespace qor::xml
