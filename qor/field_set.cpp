#include "qor/field_set.h"

namespace qor {

Named_Field& FieldSet::getOrCreateField(const CI_STRING& name)
{
    return getOrCreateElement(name);
}

void FieldSet::setField(const char* name, const DynamicVar& value)
{
    // value may belong to a field of this set, which adding a field can move.
    const DynamicVar held(value);
    getOrCreateField(name).value = held;
}

} // namespace qor
