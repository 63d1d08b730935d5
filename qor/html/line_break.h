#pragma once
// The line break BR: the one element that the base classes make themselves, at each line
// end of a text added with WithPCData::addText.

#include <array>

#include "qor/html/element_class.h"
#include "qor/html/html_base.h"

namespace qor::html {

inline constexpr std::array<const char*, 1> lineBreakNames = {"clear"};

class LINE_BREAK : public ElementClassWithNames<LINE_BREAK, "BR", lineBreakNames, SimpleTag, InlineElements> {};

} // namespace qor::html
