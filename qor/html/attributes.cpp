// The common attribute names and the typed-field piece of an attribute text.

#include "qor/html/attributes.h"

#include "qor/string.h"
#include "qor/xml/writer.h"

namespace qor::html {

void appendNames(ArrayOfStrings& names, std::span<const char* const> list)
{
    // Each name goes to the index just past the end, so elementAt has to grow the array, and the
    // size is read anew for every name.
    for (const char* name : list)
        names.elementAt(names.size()) = name;
}

void appendTypedField(STRING& text, const char* name, const STRING& value, int mode)
{
    // The blank comes first, so fields can be appended one after another without the caller adding
    // separators.
    text += ' ';
    text += xml::makeAttribute(name, value, mode);
}

void appendTypedField(STRING& text, const char* name, int32_t value, int mode)
{
    text += ' ';
    text += xml::makeIntAttribute(name, value, mode);
}

bool storesAttribute(const xml::Element& element, const char* name)
{
    // With no attributes the loop is skipped and the answer is false, so the typed field gets
    // written.
    const uint32_t count = element.getNumAttributes();
    for (uint32_t i = 0; i < count; ++i)
        if (CI_STRING(element.getAttributeNameAt(i)) == name)
            return true;
    return false;
}

void appendTypedFieldUnlessStored(const xml::Element& element, STRING& text, const char* name,
                                  const STRING& value, int mode)
{
    // Only the element's stored attributes are consulted, not text: a stored "WIDTH" suppresses
    // "width", but two calls for one unstored name append it twice.
    if (!storesAttribute(element, name))
        appendTypedField(text, name, value, mode);
}

void appendTypedFieldUnlessStored(const xml::Element& element, STRING& text, const char* name, int32_t value,
                                  int mode)
{
    if (!storesAttribute(element, name))
        appendTypedField(text, name, value, mode);
}

} // namespace qor::html
