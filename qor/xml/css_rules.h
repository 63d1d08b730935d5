#pragma once
// The rule set of a style sheet and its reader: Rules, an ordered list of Rule, each
// with an optional medium, its comma-separated selectors and its declared values; a
// Selector as a list of simple selectors joined by combinators, with its specificity.
//
// The reader is lenient: it reports nothing and reads to the end of the input. A rule
// with an invalid selector (an empty one, a combinator with nothing after it, a '.' or
// '#' without a name, an empty attribute condition) is dropped whole, as CSS does;
// at-rules other than @media are skipped up to their ';' or through their block.
//
// Matching selectors against nodes belongs to the cascade (css_cascade.cpp).

#include <cstdint>
#include <istream>

#include "qor/array.h"
#include "qor/string.h"
#include "qor/xml/css_styles.h"

namespace qor::xml {
class Element;
}

namespace qor::css {

// One simple selector: a name and conditions that one node must meet.
struct SelectorPart {
    // How a node matching this part stands to the node matching the part to its right.
    static constexpr int32_t descendant = 0;      // somewhere above it
    static constexpr int32_t child = 1;           // ">": its parent
    static constexpr int32_t adjacentSibling = 2; // "+": the child just before it

    int32_t combinator = descendant; // the last part of a selector keeps descendant
    STRING tag;                      // empty or "*": any name
    STRING id;                       // empty: no condition
    STRING extraName;                // never set by the reader; counts as a class
    Array<STRING> classes;           // class names written after '.'
    Array<STRING> attributes;        // the texts between '[' and ']', trimmed

    // Whether the node meets every condition of the part: its tag and id (compared
    // without ASCII case on a node that is not case-sensitive), all its classes and all
    // its attribute conditions. A null node meets none.
    bool matches(const xml::Element* node) const;
};

class Selector {
public:
    // Specificity weights: 256 classes weigh one id, 256 tags one class.
    static constexpr uint32_t idWeight = 65536;
    static constexpr uint32_t classWeight = 256;
    static constexpr uint32_t tagWeight = 1;

    // The sum of the weights of the parts' ids, classes, attribute conditions and tags;
    // computed on the first request and kept (a sum of 0 is computed again).
    uint32_t getSpecificity() const;
    // Whether the last part matches the node and the parts before it find nodes that
    // stand to it as their combinators say. Where an ancestor matches a descendant
    // step but the steps before it then fail, the next matching ancestor is tried.
    bool matches(const xml::Element* node) const;

    mutable uint32_t specificity = 0; // 0: not computed yet
    Array<SelectorPart> parts;        // left to right; the last matches the node itself
};

struct Rule {
    STRING media;              // the medium of the enclosing @media; empty: every medium
    Array<Selector> selectors; // in the order written
    Styles styles;             // a value with empty text is not declared by the rule
};

// Rules in the order read or appended; a later rule wins over an earlier one of equal
// weight.
class Rules : public Array<Rule> {
public:
    // Reads a whole style sheet and appends its rules. lowerCase lower-cases names,
    // classes, ids, attribute conditions, media and property names; values stay as
    // written.
    void readCss(std::istream& in, bool lowerCase);
    // Reads the at-rule whose '@' has been read. "@media" with a list of media appends
    // each rule of its block once for each medium.
    void readAtRule(std::istream& in, bool lowerCase);
    // Reads the rule whose first token has been read, with its declaration block, and
    // appends it with the medium, unless one of its selectors is invalid. A rule cut off
    // by the end of the input before its '{' keeps the selectors that a ',' completed and
    // declares nothing.
    void readRule(std::istream& in, STRING firstToken, STRING media, bool lowerCase);
};

} // namespace qor::css
