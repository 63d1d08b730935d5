/*
 * Checks the CSS property table and the reading of declarations into Styles. The table tests
 * compare each row's member, flags and initial value with lists written out here. The declaration
 * tests fill a new Styles and compare the string made by declaredValues, in which '!' marks an
 * important value and '~' one that came from expanding a shorthand. The test of block ends also
 * looks at what is left in the stream, since the next rule is read from there.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "qor/xml/css_styles.h"
#include "css_test_support.h"

namespace {

using qor::STRING;
using qor::css::PropertyRow;
using qor::css::Styles;
using qor::css::propertyTable;
using qor_test::declaredValues;
using qor_test::rest;

// The properties in the order of the members of Styles, which differs from the table's.
const char* const memberOrder[] = {
    "background", "background-color", "background-image", "display", "float", "position", "left", "right",
    "top", "bottom", "width", "height", "margin", "margin-left", "margin-right", "margin-top", "margin-bottom",
    "padding", "padding-left", "padding-right", "padding-top", "padding-bottom", "border", "border-color",
    "border-style", "border-width", "border-left", "border-right", "border-top", "border-bottom",
    "border-left-color", "border-right-color", "border-top-color", "border-bottom-color", "border-left-style",
    "border-right-style", "border-top-style", "border-bottom-style", "border-left-width", "border-right-width",
    "border-top-width", "border-bottom-width", "color", "font-family", "font-size", "font-weight", "font-style",
    "text-decoration", "letter-spacing", "line-height", "text-align", "text-indent", "white-space",
    "list-style-type",
};

// Applies the row's member pointer to a temporary Styles and measures the distance from
// background, the first value; a row for margin gives 12. This needs the values to lie side by
// side as members of one type, in the order of memberOrder.
int memberIndex(const PropertyRow& row)
{
    Styles styles;
    return static_cast<int>(&(styles.*row.member) - &styles.background);
}

// Every row fills the member of its own name: the member's position in Styles is the
// position of the row's name in the members' order.
TEST(CssPropertyTable, RowsFillTheMembersOfTheirNames)
{
    // Ties the list of names to the number of values at compile time, so the two can't drift apart
    // unnoticed.
    static_assert(sizeof(memberOrder) / sizeof(memberOrder[0]) == qor::css::numStyleValues);
    std::set<int> members;
    for (const PropertyRow& row : propertyTable) {
        const int index = memberIndex(row);
        // Has to come before the lookup, because an index outside the range would read beyond
        // memberOrder. ASSERT leaves the test here, where EXPECT would go on.
        ASSERT_TRUE(index >= 0 && index < qor::css::numStyleValues) << row.name;
        EXPECT_STREQ(memberOrder[index], row.name);
        members.insert(index);
    }
    // The set drops repeats, so it counts distinct members. The number of rows would not do, as
    // padding-bottom has two.
    EXPECT_EQ(members.size(), 54u) << "every member has a row";
    EXPECT_STREQ(propertyTable[42].name, "padding-bottom");
    EXPECT_STREQ(propertyTable[46].name, "padding-bottom");
    EXPECT_EQ(qor::css::findProperty("PADDING-bottom"), &propertyTable[42]) << "the first row is found";
    EXPECT_EQ(qor::css::findProperty("paddingbottom"), nullptr);
}

TEST(CssPropertyTable, FlagsAndInitialValues)
{
    const std::set<std::string> inherited = {"background-color", "color", "font-family", "font-size",
                                             "font-style", "font-weight", "letter-spacing", "line-height",
                                             "list-style-type", "text-align", "text-indent"};
    const std::set<std::string> shorthands = {"background", "border", "border-color", "border-bottom",
                                              "border-left", "border-top", "border-right", "border-style",
                                              "border-width", "margin", "padding"};
    const std::set<std::string> initials = {
        "background-color=transparent", "background-image=none", "border-bottom-style=none",
        "border-left-style=none", "border-top-style=none", "border-right-style=none", "display=inline",
        "float=none", "position=static", "text-align=left", "white-space=normal"};
    // Comparing whole sets catches both directions: a row that lacks its flag or initial value,
    // and a row that has one it should not have.
    std::set<std::string> gotInherited, gotShorthands, gotInitials;
    for (const PropertyRow& row : propertyTable) {
        EXPECT_EQ(row.flags & ~(qor::css::inheritedProperty | qor::css::shorthandProperty), 0u) << row.name;
        if (row.flags & qor::css::inheritedProperty)
            gotInherited.insert(row.name);
        if (row.flags & qor::css::shorthandProperty)
            gotShorthands.insert(row.name);
        // A row without an initial value holds null here, which must not reach the string
        // concatenation.
        if (row.initial)
            gotInitials.insert(std::string(row.name) + "=" + row.initial);
    }
    EXPECT_EQ(gotInherited, inherited);
    EXPECT_EQ(gotShorthands, shorthands);
    EXPECT_EQ(gotInitials, initials);
}

// Unknown properties are skipped, the last of several declarations for one property wins, and
// empty declarations between semicolons do no harm. A comment before the value disappears, but one
// behind it stays in the value.
TEST(CssDeclarations, StyleTexts)
{
    // Box shorthands are dealt out as top, right, bottom, left. A missing left takes the right
    // value, a missing bottom the top one, and a single value serves the four sides: "1px 2px 3px
    // 4px 5px" gives top 1px, right 2px, bottom 3px, left 4px, and the fifth is ignored. A
    // longhand declared later replaces the expanded value and loses its '~', as margin-top: 5px
    // shows.
    struct Case {
        const char* text;
        // Border shorthands go by position too, as width, style, color, without looking at the
        // kind of value: "solid red" makes solid the width and red the style, and the color is set
        // but empty. Quoted text, brackets and parentheses hold a value together, so "url(a
        // b.png)" is one value despite its blank.
        std::string values;
    } cases[] = {
        {"color: red; font-size: 12pt", "color=red; font-size=12pt"},
        {"COLOR: red", "color=red"},
        {"foo: bar; color: red", "color=red"},
        {"color: red; color: blue", "color=blue"},
        {"color: red", "color=red"},
        {"  color : red ;; ; font-size: 9pt;", "color=red; font-size=9pt"},
        {"/* a */ color /* b */ : red /* c */", "color=red /* c */"}, // values are taken as written
        {"-moz-box-sizing: x; *zoom: 1; _height: 1px; color: red", "color=red"},
        {"padding-bottom: 3px", "padding-bottom=3px"},
        {"font-family: 'Times New Roman', serif", "font-family='Times New Roman', serif"},
        {"color: red !important; margin: 1px !important",
         "color=red!; margin=1px!; margin-left=1px~; margin-right=1px~; margin-top=1px~; margin-bottom=1px~"},
        // A declaration without ':' is dropped alone.
        {"color red; font-size: 9pt", "font-size=9pt"},
        {"color; font-size: 9pt", "font-size=9pt"},
        {"color\nred; font-size: 9pt", "font-size=9pt"},
        {"color: ; font-size: 9pt", "font-size=9pt"},
        // Shorthands by position.
        {"margin: 1px", "margin=1px; margin-left=1px~; margin-right=1px~; margin-top=1px~; margin-bottom=1px~"},
        {"margin: 1px 2px", "margin=1px 2px; margin-left=2px~; margin-right=2px~; margin-top=1px~; margin-bottom=1px~"},
        {"padding: -1px .5em 3px",
         "padding=-1px .5em 3px; padding-bottom=3px~; padding-left=.5em~; padding-right=.5em~; padding-top=-1px~"},
        {"margin: 1px 2px 3px 4px 5px",
         "margin=1px 2px 3px 4px 5px; margin-left=4px~; margin-right=2px~; margin-top=1px~; margin-bottom=3px~"},
        {"margin: 1px 2px; margin-top: 5px",
         "margin=1px 2px; margin-left=2px~; margin-right=2px~; margin-top=5px; margin-bottom=1px~"},
        {"border-color: red green",
         "border-color=red green; border-bottom-color=red~; border-left-color=green~; border-top-color=red~; "
         "border-right-color=green~"},
        {"border: 1px solid",
         "border=1px solid; border-color=~; border-bottom-color=~; border-bottom-style=solid~; "
         "border-bottom-width=1px~; border-left-color=~; border-left-style=solid~; border-left-width=1px~; "
         "border-top-color=~; border-top-style=solid~; border-top-width=1px~; border-right-color=~; "
         "border-right-style=solid~; border-right-width=1px~; border-style=solid~; border-width=1px~"},
        {"border-left: solid red", "border-left=solid red; border-left-color=~; border-left-style=red~; "
                                   "border-left-width=solid~"},
        {"border-top: 1px dotted blue",
         "border-top=1px dotted blue; border-top-color=blue~; border-top-style=dotted~; border-top-width=1px~"},
        {"background: white url(a b.png)",
         "background=white url(a b.png); background-color=white~; background-image=url(a b.png)~"},
        {"background: \"a b\" [c d] (e f)", "background=\"a b\" [c d] (e f); background-color=\"a b\"~; "
                                            "background-image=[c d]~"},
        {"text-decoration: underline line-through", "text-decoration=underline line-through"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each case, because readStyleText would otherwise add to the values of
        // the case before.
        Styles styles;
        styles.readStyleText(c.text, false);
        EXPECT_EQ(declaredValues(styles), c.values);
    }
}

TEST(CssDeclarations, NamesLowerCasedOnRequestValuesAsWritten)
{
    Styles styles;
    styles.readStyleText("Color: Red; FONT-size: 9PT", true);
    EXPECT_EQ(declaredValues(styles), "color=Red; font-size=9PT");
}

// The block ends at its '}', also where a value or a ':' is missing, and the text after
// it stays for the next rule.
TEST(CssDeclarations, BlockEnds)
{
    // In "color red } h1 { color: blue }" the search for ':' must give up at the '}'. If it ran
    // on, it would take the ':' from the block of h1 and swallow that rule's start. The end of the
    // input closes a block as well and keeps the value read so far.
    struct Case {
        const char* input;
        std::string values, rest;
    } cases[] = {
        {"color: red} h1", "color=red", " h1"},
        {"color: red;} h1", "color=red", " h1"},
        {"color: red !important} h1", "color=red!", " h1"},
        {"color: } h1 { color: blue }", "", " h1 { color: blue }"},
        {"color } h1 { color: blue }", "", " h1 { color: blue }"},
        {"color red } h1 { color: blue }", "", " h1 { color: blue }"},
        {"} h1", "", " h1"},
        {"color: red", "color=red", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        Styles styles;
        // The inputs begin behind the '{', which is where readDeclarations expects the stream to
        // stand.
        styles.readDeclarations(in, false);
        EXPECT_EQ(declaredValues(styles), c.values);
        EXPECT_EQ(rest(in), c.rest);
    }
}

// The two words would be split if color counted as a shorthand. Setting the text directly leaves
// expandShorthand as the one step under test.
TEST(CssDeclarations, ExpandShorthandOfAPlainPropertyDoesNothing)
{
    Styles styles;
    styles.color.text = "red green";
    styles.expandShorthand(&Styles::color);
    EXPECT_EQ(declaredValues(styles), "color=red green");
}

// The result is a sum of bits: 1 for none, 2 for underline, 4 for line-through, so "underline
// line-through" is 2 + 4 = 6. A none discards the bits before it but not those after it:
// "underline none" goes from 2 to 1, while "none underline" goes from 1 to 3. Words must match in
// lower case, and unknown ones such as blink add nothing.
TEST(CssDeclarations, TextDecoration)
{
    struct Case {
        const char* text;
        int flags;
    } cases[] = {
        {"underline line-through", 6}, {"underline none", 1}, {"none underline", 3},
        {"Underline", 0},              {"", 0},               {"  underline   blink ", 2},
        {"underline underline", 2},    {"line-through", 4},   {"none", 1},
    };
    for (const Case& c : cases) {
        Styles styles;
        styles.textDecoration.text = c.text;
        EXPECT_EQ(styles.getTextDecoration(), c.flags) << c.text;
    }
}

} // namespace
