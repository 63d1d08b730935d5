/*
 * Checks how Rules turns style sheet text into rules and how Selector computes its specificity.
 * The parsing tables send each sheet through readSheet, which reads it into a new Rules and
 * flattens the result with the two describe functions, so one string comparison covers media,
 * selectors, combinators and declared values. Other tests work on the objects themselves, where
 * the order of calls matters: a second read into the same Rules, a copy changed afterwards, a
 * specificity that is cached once computed.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "qor/xml/css_rules.h"
#include "css_test_support.h"

namespace {

using qor::STRING;
using qor::css::Rule;
using qor::css::Rules;
using qor::css::Selector;
using qor::css::SelectorPart;
using qor_test::bytes;
using qor_test::declaredValues;
using qor_test::rest;

// Writes the parts in a fixed order, tag, id, classes, attributes, whatever order the sheet used:
// DIV.Note#Main comes out as DIV#Main.Note. Expected strings have to follow this order.
std::string describe(const Selector& selector)
{
    std::string out;
    for (uint32_t i = 0; i < selector.parts.size(); ++i) {
        const SelectorPart& part = selector.parts[i];
        out += bytes(part.tag);
        if (!part.id.isEmpty())
            out += "#" + bytes(part.id);
        for (uint32_t j = 0; j < part.classes.size(); ++j)
            out += "." + bytes(part.classes[j]);
        for (uint32_t j = 0; j < part.attributes.size(); ++j)
            out += "[" + bytes(part.attributes[j]) + "]";
        // A part's combinator links it to the part after it, so the last part must hold
        // descendant. Another value there adds a text that no expected string contains, which
        // fails the comparison.
        if (i + 1 < selector.parts.size())
            out += part.combinator == SelectorPart::child             ? " > "
                   : part.combinator == SelectorPart::adjacentSibling ? " + "
                                                                      : " ";
        else if (part.combinator != SelectorPart::descendant)
            out += " (combinator on the last part)";
    }
    return out;
}

// Each rule as "@medium selector, selector {values}", rules separated by " | ".
std::string describe(const Rules& rules)
{
    // A rule without selector text still prints its braces, which explains the two blanks after
    // the separator in "p {color=red} |  {}".
    std::string out;
    for (uint32_t i = 0; i < rules.size(); ++i) {
        const Rule& rule = rules[i];
        if (i > 0)
            out += " | ";
        if (!rule.media.isEmpty())
            out += "@" + bytes(rule.media) + " ";
        for (uint32_t j = 0; j < rule.selectors.size(); ++j) {
            out += (j > 0 ? ", " : "") + describe(rule.selectors[j]);
        }
        out += " {" + declaredValues(rule.styles) + "}";
    }
    return out;
}

std::string readSheet(const std::string& text, bool lowerCase = false)
{
    std::istringstream in(text);
    Rules rules;
    rules.readCss(in, lowerCase);
    return describe(rules);
}

// Rules with an empty block are kept, so these cases can do without declarations. A repeated id
// replaces the earlier one, and blanks just inside the brackets are dropped, while operators and
// quotes stay in the attribute's text.
TEST(CssRules, Selectors)
{
    struct Case {
        std::string sheet, rules;
    } cases[] = {
        {"p {color: red}", "p {color=red}"},
        {"h1>p{color:red}", "h1 > p {color=red}"},
        {"div p {}", "div p {}"},
        {"div > p {}", "div > p {}"},
        {"h1 + p {}", "h1 + p {}"},
        {"p.note {}", "p.note {}"},
        {".a.b {}", ".a.b {}"},
        {".a .b {}", ".a.b {}"}, // a blank before '.' does not separate parts
        {"div#main.note > p {}", "div#main.note > p {}"},
        {"#a#b {}", "#b {}"},
        {"h1, h2 {}", "h1, h2 {}"},
        {"a:hover {}", "a : hover {}"},
        {"* {}", "* {}"},
        {"*.x > * {}", "*.x > * {}"},
        {"p.* {}", "p {}"},
        {"-x-name {}", "-x-name {}"},
        {"a[href] {}", "a[href] {}"},
        {"img[alt=x], p[lang~=en], p[lang|=en] {}", "img[alt=x], p[lang~=en], p[lang|=en] {}"},
        {"a[ title ] , b {}", "a[title], b {}"},
        {"a[title=\"x y\"] {}", "a[title=\"x y\"] {}"},
        {"[x] {}", "[x] {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        EXPECT_EQ(readSheet(c.sheet), c.rules);
    }
}

// A rule with an invalid selector is dropped whole; the rules around it stay.
TEST(CssRules, InvalidSelectorsDropTheirRule)
{
    // One bad selector spoils the whole list: in "h1, {color: red}" the valid h1 is lost as well.
    const char* invalid[] = {
        "h1, {color: red}", ", h1 {color: red}", "h1,, h2 {color: red}", "div > {color: red}",
        "div + {color: red}", "> p {color: red}", "div > > p {color: red}", "{color: red}",
        "p[ ] {color: red}", "p[] {color: red}", "p. {color: red}", "p# {color: red}",
        "p.#x {color: red}", "p.[x] {color: red}", "p. > a {color: red}",
    };
    for (const char* rule : invalid) {
        SCOPED_TRACE(rule);
        // The neighbours show that the reader skips exactly to the '}' of the bad rule. Stopping
        // early would leave a remnant in front of b, and going too far would lose b.
        EXPECT_EQ(readSheet(std::string("a {color: blue} ") + rule + " b {color: green}"),
                  "a {color=blue} | b {color=green}");
    }
}

// A list of media gives one rule per medium for each rule in the block, so "screen, print" around
// p and h1 yields screen p, print p, screen h1, print h1. The medium ends with its block. When
// other at-rules are skipped, a ';' inside quotes, a comment or a block does not end them.
TEST(CssRules, SheetsAndAtRules)
{
    struct Case {
        std::string sheet, rules;
    } cases[] = {
        {"", ""},
        {" \n /* only a comment */ \t", ""},
        {"@media print { p { color: red; } }", "@print p {color=red}"},
        {"@MEDIA Print { p { color: red } h1 { color: blue } } em {}",
         "@Print p {color=red} | @Print h1 {color=blue} | em {}"},
        {"@media screen, print { p { color: red } h1 { color: blue } } em {}",
         "@screen p {color=red} | @print p {color=red} | @screen h1 {color=blue} | @print h1 {color=blue} | em {}"},
        {"@media print { h1, { color: red } p { color: blue } }", "@print p {color=blue}"},
        {"@media print { p { color: red }", "@print p {color=red}"},
        {"@media", ""},
        // Other at-rules are skipped to their ';' or through their block.
        {"@import url(x.css);\np { color: red }", "p {color=red}"},
        {"@charset \"UTF-8\";\np { color: red }", "p {color=red}"},
        {"@import \"a;b.css\" /* ; */;\np { color: red }", "p {color=red}"},
        {"@font-face { font-family: x; src: url(a;b) }\np { color: red }", "p {color=red}"},
        {"@page :first { margin: 1in; @top { x: y } } p { color: red }", "p {color=red}"},
        {"@unknown } p { color: red }", "p {color=red}"},
        // Text that the input ends before a block.
        {"p { color: red", "p {color=red}"},
        {"p { color: red } trailing", "p {color=red} |  {}"},
        {"h1, h2", "h1 {}"},
        {"a[x", " {}"},
        {"a[x] b", " {}"},
        {"p { color: red } } h1 { color: blue }", "p {color=red} | } h1 {color=blue}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        EXPECT_EQ(readSheet(c.sheet), c.rules);
    }
}

TEST(CssRules, LowerCaseOnRequest)
{
    // Lower-casing covers the medium, tags, classes, ids and attributes but leaves the value Red
    // alone. COLOR is found in both runs, because property names match in any letter case.
    const std::string sheet = "@MEDIA Print { DIV.Note#Main [Lang=EN] > P { COLOR: Red } }";
    EXPECT_EQ(readSheet(sheet, true), "@print div#main.note[lang=en] > p {color=Red}");
    EXPECT_EQ(readSheet(sheet, false), "@Print DIV#Main.Note[Lang=EN] > P {color=Red}");
}

TEST(CssRules, ReadingAppendsAfterTheRulesPresent)
{
    Rules rules;
    std::istringstream first("a {color: red}");
    rules.readCss(first, false);
    std::istringstream second("b {color: blue}");
    rules.readCss(second, false);
    EXPECT_EQ(describe(rules), "a {color=red} | b {color=blue}");
}

TEST(CssRules, ReadRuleWithItsFirstTokenAndMedium)
{
    // The stream starts behind the first token, which the caller has already taken and passes as
    // "div". Reading must stop right behind the '}', or the text of the next rule would be lost.
    std::istringstream in(" > p { color: red } rest");
    Rules rules;
    rules.readRule(in, "div", "print", false);
    EXPECT_EQ(describe(rules), "@print div > p {color=red}");
    EXPECT_EQ(rest(in), " rest");
}

TEST(CssRules, CopiesAreIndependent)
{
    Rules rules;
    std::istringstream in("div#a.b[c] > p { color: red } @media print { em { margin: 1px } }");
    rules.readCss(in, false);
    // This call also fills the cache before the copy is made, which the last check relies on. The
    // id gives 65536, the class and the attribute 256 each, div and p 1 each.
    ASSERT_EQ(rules[0].selectors[0].getSpecificity(), 65536u + 512u + 1u + 1u);
    Rules copy(rules);
    // The change goes down to a class name inside a part, so arrays shared at some level would
    // show in the copy's text.
    rules.elementAt(0).selectors.elementAt(0).parts.elementAt(0).classes.elementAt(0) = "changed";
    rules.elementAt(1).styles.margin.text = "2px";
    rules.elementAt(1).media = "screen";
    EXPECT_EQ(describe(copy), "div#a.b[c] > p {color=red} | @print em {margin=1px; margin-left=1px~; "
                              "margin-right=1px~; margin-top=1px~; margin-bottom=1px~}");
    // Reads the field directly, since getSpecificity would compute a missing value and hide that
    // it was not copied.
    EXPECT_EQ(copy[0].selectors[0].specificity, 65536u + 512u + 1u + 1u) << "the cached specificity is copied";
}

TEST(CssSelector, Specificity)
{
    // An id counts 65536, a class or attribute 256, a tag 1, and '*' nothing: div#main.note > p is
    // 65536 + 256 + 2 = 65794.
    struct Case {
        const char* selector;
        uint32_t specificity;
    } cases[] = {
        {"div#main.note > p", 65794}, {"p", 1},           {"#a", 65536},   {".a.b.c", 768},
        {"a[x][y]", 513},            {"a b c", 3},        {"* > *", 0},    {"#*", 0},
        {"h1 + p.x", 258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        std::istringstream in(std::string(c.selector) + " {}");
        Rules rules;
        rules.readCss(in, false);
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].selectors[0].specificity, 0u) << "not computed while reading";
        EXPECT_EQ(rules[0].selectors[0].getSpecificity(), c.specificity);
        EXPECT_EQ(rules[0].selectors[0].specificity, c.specificity);
    }
}

// A stored 0 stands for "not computed yet". Any other result is final: the tag p added below would
// make 257, but 256 stays, so parts have to be complete before the first call.
TEST(CssSelector, SpecificityIsCachedUnlessZero)
{
    Selector selector;
    SelectorPart& part = selector.parts.elementAt(0);
    part.extraName = "x"; // counts as a class
    EXPECT_EQ(selector.getSpecificity(), 256u);
    selector.parts.elementAt(0).tag = "p";
    EXPECT_EQ(selector.getSpecificity(), 256u) << "kept once computed";

    Selector universal;
    universal.parts.elementAt(0).tag = "*";
    universal.parts.elementAt(1).extraName = "*";
    EXPECT_EQ(universal.getSpecificity(), 0u);
    universal.parts.elementAt(0).tag = "p";
    EXPECT_EQ(universal.getSpecificity(), 1u) << "0 is computed again";
}

} // namespace
