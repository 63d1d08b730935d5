#pragma once
// The cascade: how a document's style sheets give each of its nodes computed CSS values.
//
// The operations live with the classes they belong to and are defined in
// css_cascade.cpp: matching (SelectorPart::matches, Selector::matches in
// qor/xml/css_rules.h), the cascade and the computed values (Document::readCss,
// findCssValue, getComputedValue, computeStyles) and a node's styles
// (Element::getStyles, clearStyles, getTextDecoration in qor/xml/node.h). This header
// adds what the cascade reads of a node.
//
// For one property of one node the declarations rank as follows: an important one
// before a normal one; then the higher specificity, where the node's own "style"
// attribute stands above every selector; then the later rule in cssRules. What no
// declaration gives comes from the parent (inherited properties, and the text
// "inherit") or from the property's initial value. Each slot is computed once and
// marked computed: later changes of the rules, the tree or the attributes reach the
// styles only after clearStyles and computeStyles.

#include "qor/string.h"

namespace qor::xml {
class Element;
}

namespace qor::css {

// The medium that the editing forms compute styles for.
inline constexpr const char* screenMedium = "screen";

// The node's "id", "class" and "style" attributes; empty when missing.
STRING getIdAttribute(const xml::Element* node);
STRING getClassAttribute(const xml::Element* node);
STRING getStyleAttribute(const xml::Element* node);

} // namespace qor::css
