/*
 * Runs one input through the CSS reader and aborts through check() when the parsed form breaks a
 * rule. The bytes are read twice as a sheet, with case kept and lower-cased, and each rule set is
 * walked down to its selectors, their parts and the declared values. The same bytes are then read
 * as the text of a style attribute, whose values pass the same value checks. The returned count
 * comes from the reading with case kept.
 */
#include <cstring>

#include "fuzz_entry.h"
#include "qor/array.h"
#include "qor/charset.h"
#include "qor/memory_stream.h"
#include "qor/xml/css_rules.h"

namespace qor_fuzz {

namespace {

bool isLowerCase(const qor::STRING& text)
{
    for (int i = 0; i < text.getLength(); ++i) {
        // The cast compares bytes from 0x80 up as 128 to 255; a signed char would widen to a
        // negative number instead.
        if (qor::toLowerAnsi(text.charAt(i)) != static_cast<uint8_t>(text.charAt(i)))
            return false;
    }
    return true;
}

// Values end before a line end, ';', '!' or '}' and carry no flag that only the cascade
// sets; declared values are trimmed (the words of a shorthand are cut at blanks alone).
void checkStyles(const qor::css::Styles& styles)
{
    // The table drives the walk through pointers to members, so a property added to propertyTable
    // is checked here without further code.
    for (const qor::css::PropertyRow& row : qor::css::propertyTable) {
        const qor::css::Value& value = styles.*row.member;
        const qor::STRING& text = value.text;
        const int n = text.getLength();
        // The empty text is let through first, because the tests of the first and last character
        // need one to exist.
        check(n == 0 || value.fromShorthand ||
                  (!qor::isWhiteSpace(text.charAt(0)) && !qor::isWhiteSpace(text.charAt(n - 1))),
              "value trimmed");
        check(std::strpbrk(text.getText(), "\r\n;!}") == nullptr, "value ends at its end");
        check(!value.computed && !value.inherited, "no cascade flags");
    }
}

// Every selector kept is valid: parts that each say something, joined by known
// combinators, the last one without; its specificity is stable once computed.
void checkRules(const qor::css::Rules& rules, bool lowerCase)
{
    for (uint32_t i = 0; i < rules.size(); ++i) {
        const qor::css::Rule& rule = rules[i];
        check(!lowerCase || isLowerCase(rule.media), "medium lower-cased");
        for (uint32_t j = 0; j < rule.selectors.size(); ++j) {
            const qor::css::Selector& selector = rule.selectors[j];
            // Zero stands for not computed yet, so this must be tested before getSpecificity() is
            // called below.
            check(selector.specificity == 0, "specificity not computed while reading");
            check(selector.parts.size() > 0, "a selector has parts");
            for (uint32_t k = 0; k < selector.parts.size(); ++k) {
                const qor::css::SelectorPart& part = selector.parts[k];
                check(!part.tag.isEmpty() || !part.id.isEmpty() || part.classes.size() > 0 ||
                          part.attributes.size() > 0,
                      "every part says something");
                check(part.combinator >= qor::css::SelectorPart::descendant &&
                          part.combinator <= qor::css::SelectorPart::adjacentSibling,
                      "known combinator");
                // Of three parts, those at k = 0 and 1 may carry any known combinator, while the
                // one at k = 2 must hold descendant, which so doubles as the value for none.
                check(k + 1 < selector.parts.size() || part.combinator == qor::css::SelectorPart::descendant,
                      "the last part has no combinator");
                check(part.extraName.isEmpty(), "extraName never read");
                for (uint32_t c = 0; c < part.attributes.size(); ++c)
                    check(!part.attributes[c].isEmpty(), "no empty attribute condition");
                check(!lowerCase || (isLowerCase(part.tag) && isLowerCase(part.id)), "names lower-cased");
            }
            const uint32_t specificity = selector.getSpecificity();
            check(selector.getSpecificity() == specificity, "specificity stable");
        }
        checkStyles(rule.styles);
    }
}

uint32_t readSheet(const uint8_t* data, std::size_t size, bool lowerCase)
{
    qor::ArrayOfData bytes;
    bytes.addElements(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    qor::iBinaryStream in(bytes);
    qor::css::Rules rules;
    rules.readCss(in, lowerCase);
    check(rules.size() <= size, "no more rules than bytes");
    checkRules(rules, lowerCase);
    // Copy and original are both destroyed on return, so a copy that shared owned storage would
    // free it twice here.
    const qor::css::Rules copy(rules);
    check(copy.size() == rules.size(), "rules copy");
    return rules.size();
}

} // namespace

uint32_t readCssInput(const uint8_t* data, std::size_t size)
{
    const uint32_t rules = readSheet(data, size, false);
    readSheet(data, size, true);
    qor::STRING text; // every byte, NULs included
    for (std::size_t i = 0; i < size; ++i)
        text.appendChar(static_cast<char>(data[i]));
    qor::css::Styles styles;
    styles.readStyleText(text, false);
    checkStyles(styles);
    return rules;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
// libFuzzer calls this once per input. The rule count is dropped, since a broken rule shows as an
// abort, and 0 is the ordinary return value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::readCssInput(data, size);
    return 0;
}
#endif
