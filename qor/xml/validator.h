#pragma once
// Validator: one loaded XML Schema, as the node classes see it. The nodes ask it their
// schema questions (valid children, allowed attributes and values) and never own or
// delete it; the schema manager does. When it gives a node its type it writes the node's
// validator, complexType or simpleType (the other one null) and typeName.

#include <atomic>
#include <cstdint>

#include "qor/array.h"
#include "qor/string.h"
#include "qor/xml/node.h"

namespace qor::xml {

class Validator {
public:
    Validator() { live.fetch_add(1, std::memory_order_relaxed); }
    Validator(const Validator&) : Validator() {}
    Validator& operator=(const Validator&) = default;
    virtual ~Validator() { live.fetch_sub(1, std::memory_order_relaxed); }

    // Whether any validator exists in the process. While none does, no node can have one
    // in scope, and the nodes spare themselves the walk up their ancestors that finding
    // it takes: without it, reading a deep document costs its depth times its size.
    static bool anyExists() { return live.load(std::memory_order_relaxed) != 0; }

    // Whether the container may hold the child; an allowed element child is also given
    // its type. A comment is always allowed. Never throws.
    virtual bool isValidChild(const XmlContainer* parent, Element* child) = 0;
    // The xs:sequence, xs:choice or xs:all of a type definition, or the group its
    // xs:group refers to; null when it has none.
    virtual Element* getContentModel(const XmlWithAttributes* typeDefinition) = 0;
    // Appends the names (and, when declarations is not null, the declaration elements) of
    // the elements that the content model allows; the lists are not emptied.
    virtual void collectModelElements(const Element* model, ArrayOfStrings& names, XmlArray* declarations) = 0;
    // Whether the element's type allows the attribute with that value.
    virtual bool isValidAttribute(const Element* element, const STRING& name, const STRING& value) = 0;
    // Empties the lists, then fills them with the attributes the element's type declares.
    virtual void getAttributeNames(const Element* element, ArrayOfStrings& names, XmlArray* declarations) = 0;
    // Empties the list, then fills it with the enumerated values of the attribute at the
    // index, when its declared type has an enumeration.
    virtual void getAttributeValues(const Element* element, uint32_t index, ArrayOfStrings& values) = 0;

private:
    static inline std::atomic<long> live{0};
};

} // namespace qor::xml
