// The common attribute names and the typed-field piece of an attribute text.

#include "qor/html/attributes.h"

#include "qor/xml/writer.h"

namespace qor::html {

void appendNames(ArrayOfStrings& names, std::span<const char* const> list)
{
    for (const char* name : list)
        names.elementAt(names.size()) = name;
}

void appendTypedField(STRING& text, const char* name, const STRING& value, int mode)
{
    text += ' ';
    text += xml::makeAttribute(name, value, mode);
}

void appendTypedField(STRING& text, const char* name, int32_t value, int mode)
{
    text += ' ';
    text += xml::makeIntAttribute(name, value, mode);
}

} // namespace qor::html
