#pragma once
// Named values kept in the order of their creation: the attributes of an XML element,
// the header fields of a message. Names compare without regard to case, through the
// library's case table.

#include "qor/dynamic_var.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

namespace qor {

class Named_Field {
public:
    using KeyType = CI_STRING;

    CI_STRING name;
    DynamicVar value;

    Named_Field() = default;
    Named_Field(const Named_Field&) = default;
    // Also how a field moves inside its set: the name shared, the value assigned.
    Named_Field& operator=(const Named_Field&) = default;
    ~Named_Field() { value.clear(); }

    const CI_STRING& getKey() const { return name; }
    void setKey(const CI_STRING& key) { name = key; }
};

class FieldSet : public UnorderedMap<Named_Field, Allocator<Named_Field>> {
public:
    // The field of that name; a new one is appended, sharing the name's text.
    Named_Field& getOrCreateField(const CI_STRING& name);
    void setField(const char* name, const DynamicVar& value);
};

} // namespace qor
