#pragma once
// The block elements: the block containers, the headings H1 to H6 and the horizontal
// rule. HR is inline although the block list holds it and the inline list does not, so
// a DIV takes it and a P refuses it.

#include <array>
#include <cstdint>

#include "qor/array.h"
#include "qor/html/element_class.h"
#include "qor/html/html_base.h"
#include "qor/string.h"

namespace qor::html {

inline constexpr std::array<const char*, 1> alignNames = {"align"};

class DIV_BLOCK : public ElementClassWithNames<DIV_BLOCK, "DIV", alignNames, WithBlock, BlockElements> {};
class CENTER_BLOCK : public ElementClass<CENTER_BLOCK, "CENTER", WithBlock, BlockElements> {};
class PARAGRAPH : public ElementClassWithNames<PARAGRAPH, "P", alignNames, WithInline, BlockElements> {};
class BLOCKQUOTE : public ElementClass<BLOCKQUOTE, "BLOCKQUOTE", WithBlock, BlockElements> {};
class PREFORMATED_TEXT : public ElementClass<PREFORMATED_TEXT, "PRE", WithBlock, BlockElements> {};
class HORIZONTAL_LINE : public ElementClass<HORIZONTAL_LINE, "HR", SimpleTag, InlineElements> {};

// Inline content, and a P as well.
class ADDRESS : public ElementClass<ADDRESS, "ADDRESS", WithInline, BlockElements> {
public:
    bool isValidChild(xml::Element* child) const override; // the address rule
};

// H1 to H6: the level is the tag's digit. Nothing limits it; it is fixed from
// construction on.
class HEADER : public WithInline, public BlockElements {
public:
    explicit HEADER(int32_t level);

    STRING getTag() const override; // "H" and the level in decimal
    xml::Element* createNew() const override; // an empty heading of the same level
    void getAvailableAttributes(ArrayOfStrings& names) const override; // "align", the common names

    int32_t level;
};

} // namespace qor::html
