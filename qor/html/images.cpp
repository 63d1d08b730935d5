// The images', image maps' and embedded programs' own answers.

#include "qor/html/images.h"

#include "qor/html/attributes.h"
#include "qor/html/content_model.h"

namespace qor::html {

namespace {

// A new program of class T with the five fields of source.
template <class T>
T* withFieldsOf(const EMBEDED& source)
{
    // Only the five typed fields are carried over; stored attributes and children of source are
    // not. T must be default constructible, and the caller receives the raw pointer.
    auto* made = new T();
    made->code = source.code;
    made->codebase = source.codebase;
    made->archive = source.archive;
    made->width = source.width;
    made->height = source.height;
    return made;
}

} // namespace

bool IMAGE_MAP::isValidChild(xml::Element* child) const { return imageMapRule(*this, child); }

STRING APPLET::getTag() const { return "APPLET"; }
xml::Element* APPLET::createNew() const { return withFieldsOf<APPLET>(*this); }

STRING EMBEDED_OBJECT::getTag() const { return "OBJECT"; }
xml::Element* EMBEDED_OBJECT::createNew() const { return withFieldsOf<EMBEDED_OBJECT>(*this); }

APPLET_PARAM::APPLET_PARAM(const STRING& name, const STRING& value) : value(value)
{
    // Stored even when name is empty, so this constructor, unlike the default one, leaves a "NAME"
    // among the stored attributes.
    setStringAttribute("NAME", name);
}

STRING APPLET_PARAM::getTag() const { return "PARAM"; }

// The empty first argument goes through the two-argument constructor, so the new element starts
// with a stored empty "NAME" instead of this element's name.
xml::Element* APPLET_PARAM::createNew() const { return new APPLET_PARAM(STRING(), value); }

STRING APPLET_PARAM::getAttributes(int mode) const
{
    STRING text = HtmlBase::getAttributes(mode);
    if (!value.isEmpty())
        appendTypedFieldUnlessStored(*this, text, "value", value, mode);
    return text;
}

void APPLET_PARAM::copyTypedFields(HtmlBase& target) const
{
    // The cast is to a reference, so a target of another class throws std::bad_cast instead of
    // being skipped.
    dynamic_cast<APPLET_PARAM&>(target).value = value;
}

} // namespace qor::html
