// The form elements' construction, typed fields and child rules.

#include "qor/html/forms.h"

#include <array>
#include <cstdlib>

#include "qor/html/attributes.h"
#include "qor/html/content_model.h"

namespace qor::html {

FORM::FORM()
{
    if (const char* script = std::getenv("SCRIPT_NAME"))
        setStringAttribute("ACTION", script);
    setStringAttribute("METHOD", "POST");
}

bool FORM::isValidChild(xml::Element* child) const { return formRule(*this, child); }

bool FIELDSET::isValidChild(xml::Element* child) const { return fieldsetRule(*this, child); }

INPUT_FIELD::INPUT_FIELD(const char* value)
{
    // Comes before the value so that "type" is stored first, and attributes are written in their
    // stored order.
    setType(0);
    if (value && *value)
        setStringAttribute("value", value);
    else
        deleteAttribute("value");
}

void INPUT_FIELD::setType(uint32_t code)
{
    static constexpr std::array<const char*, 8> types = {"button",   "submit",   "reset", "text",
                                                         "password", "checkbox", "radio", "hidden"};
    // The code is unsigned, so the one comparison covers every bad value: 3 gives "text", while 8
    // or a converted negative number gives "button".
    setStringAttribute("type", code < types.size() ? types[code] : "button");
}

namespace {

// Returns one of its arguments by reference, so the result must be used while both still live, as
// the constructor below does.
const STRING& shownText(const STRING& value, const STRING& text) { return text.isEmpty() ? value : text; }

} // namespace

// Inside the initializers, value means the parameter and not the field of the same name, which is
// not yet constructed when the base takes its text.
SELECT_OPTION::SELECT_OPTION(const STRING& value, const STRING& text, bool selected)
    : WithPCData(shownText(value, text)), value(value), selected(selected)
{
}

STRING SELECT_OPTION::getTag() const { return "OPTION"; }

// With the empty text, the new option shows its value: from value "7" and text "Seven" comes an
// option whose text child is "7". When clone calls this, it removes that child before it copies
// the real ones.
xml::Element* SELECT_OPTION::createNew() const { return new SELECT_OPTION(value, STRING(), selected); }

void SELECT_OPTION::getAvailableAttributes(ArrayOfStrings& names) const
{
    appendNames(names, optionNames);
    HtmlBase::getAvailableAttributes(names);
}

STRING SELECT_OPTION::getAttributes(int mode) const
{
    STRING text = HtmlBase::getAttributes(mode);
    if (!value.isEmpty())
        appendTypedFieldUnlessStored(*this, text, "value", value, mode);
    if (selected)
        appendTypedFieldUnlessStored(*this, text, "selected", STRING("selected"), mode);
    return text;
}

void SELECT_OPTION::copyTypedFields(HtmlBase& target) const
{
    // A static_cast cannot go down from a virtual base, hence the dynamic one; the reference form
    // throws std::bad_cast if the target is of another class.
    auto& copy = dynamic_cast<SELECT_OPTION&>(target);
    copy.value = value;
    copy.selected = selected;
}

xml::Element* TEXTAREA::createNew() const
{
    auto* area = new TEXTAREA();
    area->cols = cols;
    area->rows = rows;
    return area;
}

STRING TEXTAREA::getAttributes(int mode) const
{
    STRING text = HtmlBase::getAttributes(mode);
    // Zero stands for "not set", so a 0 is written only when it is stored as an attribute.
    if (cols != 0)
        appendTypedFieldUnlessStored(*this, text, "cols", cols, mode);
    if (rows != 0)
        appendTypedFieldUnlessStored(*this, text, "rows", rows, mode);
    return text;
}

void TEXTAREA::copyTypedFields(HtmlBase& target) const
{
    auto& copy = dynamic_cast<TEXTAREA&>(target);
    copy.cols = cols;
    copy.rows = rows;
}

} // namespace qor::html
