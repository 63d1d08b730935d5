#pragma once
// Images, image maps and the embedded programs APPLET and OBJECT with their parameters.
// The programs' typed fields (EMBEDED) and a PARAM's value are written behind the stored
// attributes when they hold something and no attribute of the same name is stored.

#include <array>

#include "qor/array.h"
#include "qor/html/element_class.h"
#include "qor/html/html_base.h"
#include "qor/string.h"

namespace qor::html {

inline constexpr std::array<const char*, 12> imageNames = {"align", "alt",      "border", "height", "hspace", "ismap",
                                                           "longdesc", "name", "src",    "usemap", "vspace", "width"};

class IMAGE : public ElementClassWithNames<IMAGE, "IMG", imageNames, SimpleTag, InlineElements> {};

class IMAGE_MAP : public ElementClass<IMAGE_MAP, "MAP", WithBlock, InlineElements> {
public:
    bool isValidChild(xml::Element* child) const override; // the image map rule
};

class IMAGE_AREA : public ElementClass<IMAGE_AREA, "AREA", SimpleTag, NonVisual> {};

class APPLET : public EMBEDED {
public:
    using EMBEDED::EMBEDED;

    STRING getTag() const override;
    xml::Element* createNew() const override; // with all five fields of this one
};

class EMBEDED_OBJECT : public EMBEDED {
public:
    EMBEDED_OBJECT() = default;

    STRING getTag() const override;
    xml::Element* createNew() const override; // with all five fields of this one
};

class APPLET_PARAM : public SimpleTag, public NonVisual {
public:
    APPLET_PARAM() = default;
    // "NAME" is set to the name, also an empty one.
    APPLET_PARAM(const STRING& name, const STRING& value);

    STRING getTag() const override;
    xml::Element* createNew() const override; // an empty "NAME" and this value
    // The common text, then value when not empty.
    STRING getAttributes(int mode) const override;

    STRING value;

protected:
    void copyTypedFields(HtmlBase& target) const override;
};

} // namespace qor::html
