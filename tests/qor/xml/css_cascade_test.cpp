/*
 * Checks selector matching, the choice between competing declarations and the styles a node ends
 * up with, each against expected results written out by hand. Most tests are tables: a short
 * markup is built into a document, a sheet is read into it, styles are computed from a chosen
 * node, and the last node of a given tag is compared through a compact text of value and flags.
 * Selector cases leave out the cascade and ask the selector directly. Rules have to be read before
 * styles are computed, because a computed slot keeps its value until the styles are cleared. The
 * last tests look at a node's own style attribute and at copies of nodes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "qor/xml/css_cascade.h"
#include "qor/xml/node.h"
#include "node_test_support.h"

namespace {

using qor::STRING;
using qor::css::Styles;
using qor::css::Value;
using qor::xml::Any;
using qor::xml::Document;
using qor::xml::Element;
using qor::xml::PCData;
using qor_test::buildDocument;
using qor_test::bytes;
using qor_test::declaredValues;
using qor_test::findLast;

// A value as its text followed by its flags: '!' important, '~' from a shorthand, '^'
// inherited, '?' not computed.
std::string describe(const Value& value)
{
    // The marks come in a fixed order, so expected texts must follow it: "1px!?" is an important
    // value not yet computed, and a lone "^" is an empty value inherited from the parent.
    return bytes(value.text) + (value.important ? "!" : "") + (value.fromShorthand ? "~" : "") +
           (value.inherited ? "^" : "") + (value.computed ? "" : "?");
}

// Turns a property name from a table into the member to read. An unknown name throws, so a typing
// error in a row fails the test instead of going through a null row.
Value Styles::*member(const char* property)
{
    const qor::css::PropertyRow* row = qor::css::findProperty(property);
    if (!row)
        throw std::invalid_argument(property);
    return row->member;
}

// The first selector of a one-rule sheet.
qor::css::Selector selectorOf(const std::string& text)
{
    // The empty block turns the selector into a whole rule, so the text goes through the same
    // reader as a sheet. A comma list or a text read as several rules throws rather than testing
    // part of it. The selector is returned by value since the rules end with this function.
    qor::css::Rules rules;
    std::istringstream in(text + " {}");
    rules.readCss(in, false);
    if (rules.size() != 1 || rules[0].selectors.size() != 1)
        throw std::invalid_argument("not one selector: " + text);
    return rules[0].selectors[0];
}

// The last rows separate a search over all ancestors from one that stops at the nearest. For "x >
// a b" on x, a, a, b the inner a fits but has an a as its parent, so the match must go on to the
// outer a, which stands directly under x.
TEST(CssMatching, Selectors)
{
    struct Case {
        const char* selector;
        const char* markup;
        const char* target; // the last node of this tag ("#text": the last text node)
        bool matches;
    } cases[] = {
        {"p", "<p/>", "p", true},
        {"P", "<p/>", "p", false}, // XML nodes are case-sensitive
        {"*", "<p/>", "p", true},
        {"*", "<p>t</p>", "#text", true},
        {"p", "<p>t</p>", "#text", false}, // a text node has no tag
        {"#x", "<p id='x'/>", "p", true},
        {"#X", "<p id='x'/>", "p", false},
        {"#x", "<p/>", "p", false},
        {"p#x", "<q id='x'/>", "q", false},
        // Every class of a part must be among the words of the class attribute.
        {".a.b", "<p class='b'/>", "p", false},
        {".a.b", "<p class='a b'/>", "p", true},
        {".a.b", "<p class='b  a'/>", "p", true},
        {".a", "<p class='ab'/>", "p", false},
        {".A", "<p class='a'/>", "p", false},
        {".a", "<p/>", "p", false},
        // Attribute conditions: all of them must hold.
        {"[x]", "<p x='1'/>", "p", true},
        {"[x]", "<p x=''/>", "p", false},
        {"[x]", "<p/>", "p", false},
        {"[X]", "<p x='1'/>", "p", true}, // attribute names ignore case
        {"[x=]", "<p/>", "p", true},      // a missing attribute is the empty text
        {"[x=1]", "<p x='1'/>", "p", true},
        {"[x=1]", "<p x='12'/>", "p", false},
        {"[x=\"1\"]", "<p x='1'/>", "p", false}, // quotes stay part of the value
        {"[x = 1]", "<p x='1'/>", "p", false},   // so do blanks around '='
        {"[x=a=b]", "<p x='a=b'/>", "p", true},  // split at the first '='
        {"[lang~=en]", "<p lang='fr en'/>", "p", true},
        {"[lang~=en]", "<p lang='english'/>", "p", false},
        {"[lang~=en]", "<p/>", "p", false},
        {"[lang|=en]", "<p lang='en-US'/>", "p", true},
        {"[lang|=en]", "<p lang='english'/>", "p", true}, // a plain beginning
        {"[lang|=en]", "<p lang='EN'/>", "p", false},
        {"[lang|=]", "<p lang=''/>", "p", true},
        {"[lang|=]", "<p/>", "p", false}, // a missing attribute never begins with anything
        {"[a][b]", "<p a='1'/>", "p", false},
        {"[a][b]", "<p a='1' b='2'/>", "p", true},
        {"p.c[a]", "<p a='1' class='c'/>", "p", true},
        // Combinators.
        {"div p", "<div><q><p/></q></div>", "p", true},
        {"div p", "<p/>", "p", false},
        {"div > p", "<div><q><p/></q></div>", "p", false},
        {"div > p", "<div><p/></div>", "p", true},
        {"h1 + p", "<div><h1/><p/></div>", "p", true},
        {"h1 + p", "<div><p/></div>", "p", false},          // the first child
        {"h1 + p", "<div><h1/>t<p/></div>", "p", false},    // a text node stands between
        {"h1 + p", "<div><h1/><q/><p/></div>", "p", false}, // only the child just before
        {"h1 + p", "<p/>", "p", false},                      // under the document, first child
        // A descendant step goes on to the next matching ancestor when the steps before
        // it fail from the nearer one.
        {"a > b c", "<a><b><b><c/></b></b></a>", "c", true},
        {"a > b c", "<a><x><b><b><c/></b></b></x></a>", "c", false},
        {"a b > c", "<b><a><b><q><c/></q></b></a></b>", "c", false},
        {"a b + c", "<a><b/><c/></a>", "c", true},
        {"x a + b c", "<x><a/><b><a/><b><c/></b></b></x>", "c", true},
        {"x > a b", "<x><a><a><b/></a></a></x>", "b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " against the last " + c.target + " of " + c.markup);
        auto document = buildDocument(c.markup);
        // Taking the last node of a tag picks the inner or later one where a tag repeats, so in
        // "<h1/><q/><p/>" and in nested markup alike the tested node is unambiguous.
        const Element* node = findLast(document.get(), c.target);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(selectorOf(c.selector).matches(node), c.matches);
    }
}

TEST(CssMatching, NullNodesAndEmptySelectors)
{
    // A part without tag, id, classes or conditions puts no demand on a node and so accepts any,
    // but there has to be a node.
    qor::css::SelectorPart anything;
    EXPECT_FALSE(anything.matches(nullptr));
    Any node("p");
    EXPECT_TRUE(anything.matches(&node));
    // The opposite of an empty part: a default-constructed selector must not act as "*", or its
    // declarations would reach the whole document.
    EXPECT_FALSE(qor::css::Selector().matches(&node)) << "a selector without parts matches nothing";
}

TEST(CssMatching, NodesWithoutCaseFoldOnlyAsciiInTagsAndIds)
{
    // The two bytes of the fifth row are the capital and small form of one accented letter in
    // Windows-1252. They must stay different, which shows that folding is by A to Z and not by the
    // letters of an encoding.
    struct Case {
        const char* selector;
        const char* tag;
        const char* id;
        const char* classes;
        bool matches;
    } cases[] = {
        {"p", "P", "", "", true},
        {"DIV", "div", "", "", true},
        {"#Main", "p", "MAIN", "", true},
        {".A", "p", "", "a", false}, // classes compare exactly all the same
        {"\xC9", "\xE9", "", "", false}, // only A to Z fold
        {"pa", "p", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        qor_test::CaseFreeElement node(c.tag);
        // Rows without an id or classes set empty attributes, which makes no difference because
        // their selectors do not ask for them.
        node.setStringAttribute("id", c.id);
        node.setStringAttribute("class", c.classes);
        EXPECT_EQ(selectorOf(c.selector).matches(&node), c.matches);
    }
}

// A class name and a class list in two encodings compare by their letters.
TEST(CssMatching, ClassesCompareByLettersAcrossEncodings)
{
    // The letter ä is one byte in Windows-1252 and two in UTF-8, so a comparison by bytes would
    // miss the rows that match. The rows with the capital letter make sure that differing
    // encodings alone do not count as equal.
    struct Case {
        const char* what;
        STRING word;
        STRING classes;
        bool matches;
    } cases[] = {
        {"a UTF-8 name, the list in Windows-1252", qor_test::tagged("\xC3\xA4", STRING::utf8CharSet), "x \xE4", true},
        {"a UTF-8 name, another letter in the list", qor_test::tagged("\xC3\xA4", STRING::utf8CharSet), "x \xC4", false},
        {"a Windows-1252 name, the list in UTF-8", qor_test::tagged("\xE4", STRING::ansiCharSet),
         qor_test::tagged("x \xC3\xA4", STRING::utf8CharSet), true},
        {"a Windows-1252 name, another letter in a UTF-8 list", qor_test::tagged("\xE4", STRING::ansiCharSet),
         qor_test::tagged("x \xC3\x84", STRING::utf8CharSet), false},
        {"an untagged name found only inside a word", STRING("men"), "menu x", false},
    };
    for (const Case& c : cases) {
        qor::css::SelectorPart part;
        // The class is put into the part directly instead of being read from a sheet, so that it
        // keeps exactly the encoding its row gives it.
        part.classes.elementAt(0) = c.word;
        Any node("p");
        node.setStringAttribute("class", c.classes);
        EXPECT_EQ(part.matches(&node), c.matches) << c.what;
    }
}

// Where one row could pass by accident, a second turns it round. "p, #x {red} #x {blue}" gives
// blue even if the first rule were ranked by p alone; with the order reversed, red wins only if
// the list is ranked by #x, which ties with the earlier rule and then wins by position.
TEST(CssCascade, ComputedValues)
{
    // The medium comes last so that rows can leave it out and get "screen". The one row that gives
    // "PRINT" also shows that the medium of the call ignores case.
    struct Case {
        const char* name;
        const char* markup;
        const char* sheet;
        const char* target;
        const char* property;
        // For "inherit" on all nodes the expected text is "inherit^": the document has no parent
        // to ask, keeps the word as its value, and p then takes that value over.
        const char* value; // as describe() writes it; an undeclared color is the
                           // document's empty one, inherited
        const char* media = "screen";
    } cases[] = {
        {"later rule wins at equal specificity", "<p class='a b'/>", ".a {color: red} .b {color: blue}", "p",
         "color", "blue"},
        {"the order decides, not the class order", "<p class='a b'/>", ".b {color: blue} .a {color: red}", "p",
         "color", "red"},
        {"important beats a later id rule", "<p id='x'/>", "p {color: red !important} #x {color: blue}", "p",
         "color", "red!"},
        {"among important ones specificity counts", "<p id='x'/>",
         "#x {color: red !important} p {color: blue !important}", "p", "color", "red!"},
        {"an id beats three classes", "<p id='x' class='a b c'/>", "#x {color: red} .a.b.c {color: blue}", "p",
         "color", "red"},
        {"the best of a rule's selectors counts", "<p id='x'/>", "p, #x {color: red} #x {color: blue}", "p",
         "color", "blue"},
        {"the best of a rule's selectors counts, earlier rule", "<p id='x'/>",
         "#x {color: blue} p, #x {color: red}", "p", "color", "red"},
        {"h1 + p", "<div><h1/><p/></div>", "h1 + p {color: red}", "p", "color", "red"},
        {"h1 + p, first child", "<div><p/></div>", "h1 + p {color: red}", "p", "color", "^"},
        {"h1 + p after a text node", "<div><h1/>t<p/></div>", "h1 + p {color: red}", "p", "color", "^"},
        {"@media print for the screen", "<p/>", "@media print { p {color: red} }", "p", "color", "^"},
        {"@media print for print", "<p/>", "@media print { p {color: red} }", "p", "color", "red", "PRINT"},
        {"@media Screen for the screen", "<p/>", "@media Screen { p {color: red} }", "p", "color", "red"},
        {"a medium beside rules for all", "<p/>", "p {color: blue} @media print { p {color: red} }", "p", "color",
         "blue"},
        {"color reaches a child", "<div><p>t</p></div>", "div {color: red}", "p", "color", "red^"},
        {"color reaches text nodes", "<div><p>t</p></div>", "div {color: red}", "#text", "color", "red^"},
        {"a child's own color", "<div><p>t</p></div>", "div {color: red} p {color: blue}", "#text", "color",
         "blue^"},
        {"an own color is not inherited", "<div><p>t</p></div>", "div {color: red} p {color: blue}", "p", "color",
         "blue"},
        {"margin-left is not inherited", "<div><p>t</p></div>", "div {margin-left: 1em}", "p", "margin-left", ""},
        {"nor by text nodes", "<div>t</div>", "div {margin-left: 1em}", "#text", "margin-left", ""},
        {"inherit takes the parent's value", "<div><p/></div>", "div {margin-left: 2px} p {margin-left: inherit}",
         "p", "margin-left", "2px^"},
        {"INHERIT is a plain text", "<div><p/></div>", "div {margin-left: 2px} p {margin-left: INHERIT}", "p",
         "margin-left", "INHERIT"},
        {"inherit stays on the document and comes down from it", "<p/>", "* {margin-left: inherit}", "p",
         "margin-left", "inherit^"},
        {"undeclared, no initial value", "<p/>", "", "p", "margin-left", ""},
        {"undeclared, an initial value", "<p/>", "", "p", "display", "inline"},
        {"background-color is inherited", "<div><p/></div>", "div {background-color: red}", "p", "background-color",
         "red^"},
        {"an initial value comes down from the document", "<div><p/></div>", "", "p", "background-color",
         "transparent^"},
        {"a shorthand's parts", "<p/>", "p {margin: 1px 2px}", "p", "margin-left", "2px~"},
        {"a later shorthand covers a part", "<p/>", "p {margin-left: 9px} p {margin: 1px}", "p", "margin-left",
         "1px~"},
        {"[x=] without x", "<p/>", "p[x=] {color: red}", "p", "color", "red"},
        {"[x] without x", "<p/>", "p[x] {color: red}", "p", "color", "^"},
        {".a.b against b alone", "<p class='b'/>", ".a.b {color: red}", "p", "color", "^"},
        {"two blanks between classes", "<p class='a  b'/>", ".a.b {color: red}", "p", "color", "red"},
        {"a > b c with an outer b", "<a><b><b><c/></b></b></a>", "a > b c {color: red}", "c", "color", "red"},
        // The node's own style attribute ranks above every selector, below important rules.
        {"style above an id", "<p id='x' style='color: green'/>", "#x {color: blue}", "p", "color", "green"},
        {"style below important", "<p style='color: green'/>", "p {color: blue !important}", "p", "color",
         "blue!"},
        {"important style above important rules", "<p id='x' style='color: green !important'/>",
         "#x {color: blue !important}", "p", "color", "green!"},
        {"style without rules", "<p style='margin: 3px'/>", "", "p", "margin-top", "3px~"},
        {"style inherited", "<div style='color: green'><p/></div>", "p {margin-left: 1px}", "p", "color",
         "green^"},
        {"style saying inherit", "<div><p style='color: inherit'/></div>", "div {color: red} p {color: blue}", "p",
         "color", "red^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = buildDocument(c.markup);
        // The sheet is read first, as rules added after the computation would not change slots
        // that are already filled.
        document->readCss(c.sheet, false);
        // Starting at the document computes each parent before its children, so inherited values
        // are ready when a child needs them.
        document->computeStyles(document.get(), c.media);
        const Element* node = findLast(document.get(), c.target);
        ASSERT_NE(node, nullptr);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(node->styles, nullptr);
        // Comparing the described text checks the flags too: "red^" and "red" differ although the
        // color is the same.
        EXPECT_EQ(describe(node->styles.get()->*member(c.property)), c.value);
    }
}

// The three tags cover a node with a style attribute, a text node and a node reached by a rule.
// Properties that nobody declares must carry the computed mark as well, since an empty text alone
// cannot tell "nothing found" from "not looked up yet".
TEST(CssCascade, EveryPropertyOfEveryNodeIsComputed)
{
    auto document = buildDocument("<a style='margin: 1px'>t<b/></a>");
    document->readCss("b {padding: 2px}", false);
    document->computeStyles(document.get(), "screen");
    for (const char* tag : {"a", "#text", "b"}) {
        const Element* node = findLast(document.get(), tag);
        ASSERT_NE(node->styles, nullptr) << tag;
        for (const auto& row : qor::css::propertyTable)
            EXPECT_TRUE((node->styles.get()->*row.member).computed) << tag << " " << row.name;
    }
    // The document is a node of the walk too and gets its own styles, from which its children
    // inherit.
    ASSERT_NE(document->styles, nullptr);
    EXPECT_TRUE(document->styles->color.computed);
}

// Goes through the life of a slot: filled on the first computation, unchanged by later rules,
// filled anew after clearing.
TEST(CssCascade, ComputedSlotsStayUntilCleared)
{
    auto document = buildDocument("<p style='color: green'>t</p>");
    document->readCss("p {margin-left: 1px}", false);
    Element* p = findLast(document.get(), "p");
    document->computeStyles(p, "screen");
    // Either declaration would show if anything were computed again: the first is important and
    // comes later than the old rule, the second sets a property that had no value before.
    document->readCss("p {margin-left: 2px !important; margin-right: 3px}", false);
    document->computeStyles(p, "screen");
    // Still the value from before the second sheet, both in the slot and, two lines on, when asked
    // for by getComputedValue.
    EXPECT_EQ(describe(p->styles->marginLeft), "1px");
    // A slot computed as empty counts as computed, so the new rule for it is not seen either.
    EXPECT_EQ(describe(p->styles->marginRight), "");
    EXPECT_EQ(describe(document->getComputedValue(p, "screen", &Styles::marginLeft, false, nullptr)), "1px");

    // Clearing discards the whole subtree; the style attribute is read again.
    document->clearStyles();
    // The nodes themselves stay, so p remains usable; its styles are gone, and so are those of its
    // text child.
    EXPECT_EQ(p->styles, nullptr);
    EXPECT_EQ(p->getElement(0)->styles, nullptr);
    document->computeStyles(p, "screen");
    EXPECT_EQ(describe(p->styles->marginLeft), "2px!");
    EXPECT_EQ(describe(p->styles->marginRight), "3px");
    // Green is declared nowhere but in the style attribute, so finding it shows that the attribute
    // was read again after clearing.
    EXPECT_EQ(describe(p->styles->color), "green");
    // The computation started at p and still reached the text node, which takes the color from it.
    EXPECT_EQ(describe(p->getElement(0)->styles->color), "green^");
}

TEST(CssCascade, ChildComputedBeforeItsParent)
{
    // The parent is computed on the child's request as an inherited property, even for
    // a property that is not: the grandparent's value comes down through it.
    auto document = buildDocument("<a><b><c/></b></a>");
    // b declares nothing, so the value can reach c only if b passes on what a has. Asked for on
    // its own, b would have an empty margin-left, because that property is not inherited by
    // default.
    document->readCss("a {margin-left: 5px} c {margin-left: inherit}", false);
    const Element* c = findLast(document.get(), "c");
    // The request goes up and comes back: c says inherit and asks b, b has no value and asks a,
    // and a answers 5px. Both b and c are then marked as inherited.
    EXPECT_EQ(describe(document->getComputedValue(c, "screen", &Styles::marginLeft, false, nullptr)), "5px^");
    EXPECT_EQ(describe(c->parent->styles->marginLeft), "5px^");
    // The request fills the slot of the one property asked for, so the styles of a node can be
    // partly computed.
    EXPECT_EQ(c->parent->styles->marginRight.computed, false) << "other slots are left alone";
}

// The walk of a whole document finds what matching a node alone finds: an id or tag
// outside ASCII equals the same letters in another encoding, also as the last part and
// on an ancestor; and a walk that starts below the top sees the ancestors above it.
TEST(CssCascade, TheWalkMatchesAsTheSelectorsDo)
{
    // Each row is a place where a lookup by key could miss a node that the selector itself
    // accepts: letters outside ASCII in an id, tag or class, or an ancestor that the walk did not
    // pass through.
    struct Case {
        const char* what;
        const char* sheet; // in Windows-1252: "\xE4" is ä
        const char* startAt; // the tag computeStyles starts at; null: the document
    } cases[] = {
        {"an id outside ASCII as the last part", "#\xE4 {margin-left: 1px}", nullptr},
        {"a tag outside ASCII as the last part", "\xE4 {margin-left: 1px}", nullptr},
        {"an id outside ASCII on an ancestor", "a#\xE4 c {margin-left: 1px}", nullptr},
        {"an ancestor above the start of the walk", "a.k > b c {margin-left: 1px}", "b"},
        {"a class outside ASCII in a UTF-8 list", ".\xE4 {margin-left: 1px}", nullptr},
    };
    // The tree holds the name in UTF-8 while the sheets hold it in Windows-1252, so the texts are
    // equal by letter and differ in their bytes.
    const STRING utf8Name = qor_test::tagged("\xC3\xA4", STRING::utf8CharSet); // ä
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = buildDocument("<a class='k'><b><c/></b></a>");
        Element* a = findLast(document.get(), "a");
        Element* target = findLast(document.get(), "c");
        a->setStringAttribute("id", utf8Name);
        target->setStringAttribute("id", utf8Name);
        target->setStringAttribute("class", qor_test::tagged("k \xC3\xA4", STRING::utf8CharSet));
        // A second child of b whose tag is the letter itself. It serves the row with the tag
        // selector, and in the other rows it is a neighbour that is mostly not matched.
        Element* named = target->parent->addObject(new Any(utf8Name), true);
        document->readCss(c.sheet, false);
        // In the row that starts at b, the node a lies above the walk, and the child step of the
        // selector can hold only if a is still taken into account.
        Element* start = c.startAt ? findLast(document.get(), c.startAt) : document.get();
        document->computeStyles(start, "screen");
        bool anyMatched = false;
        // Both nodes are checked in each row, so a value given to the wrong one shows up as well
        // as a missing one. For the id selector, c must have 1px and its neighbour the empty text.
        for (const Element* node : {static_cast<const Element*>(target), static_cast<const Element*>(named)}) {
            // (A property that is not inherited: its computed value is its cascaded one.)
            const bool matched = bytes(document->findCssValue(node, "screen", &Styles::marginLeft).text) == "1px";
            EXPECT_EQ(bytes(node->styles->marginLeft.text), matched ? "1px" : "") << bytes(node->getTag());
            anyMatched = anyMatched || matched;
        }
        // Without this a row in which neither way matches anything would pass, since the two would
        // still agree.
        EXPECT_TRUE(anyMatched) << "the selector matches a node alone";
    }
}

// Tests the cascade step by itself: it picks the winning declaration for a medium but applies
// neither inheritance nor initial values, hence the "?" on all the expected texts.
TEST(CssCascade, FindCssValue)
{
    auto document = buildDocument("<p id='x' style='color: green'/><q/>");
    document->readCss("p {color: red; margin-left: 1px !important} @media print { p {font-size: 9pt} }", false);
    const Element* p = findLast(document.get(), "p");
    // The style attribute's green stands above the rule's red.
    EXPECT_EQ(describe(document->findCssValue(p, "screen", &Styles::color)), "green?");
    EXPECT_EQ(describe(document->findCssValue(p, "screen", &Styles::marginLeft)), "1px!?");
    // The rule for print is passed over for the screen, while the next line finds the same rule
    // once print is asked for.
    EXPECT_EQ(describe(document->findCssValue(p, "screen", &Styles::fontSize)), "?");
    EXPECT_EQ(describe(document->findCssValue(p, "print", &Styles::fontSize)), "9pt?");
    // No rule reaches q, and the result is empty without the inherited mark, because the parent is
    // not consulted.
    EXPECT_EQ(describe(document->findCssValue(findLast(document.get(), "q"), "screen", &Styles::color)), "?");
    // The style attribute took part in the answer for color, yet nothing was stored on the node.
    EXPECT_EQ(p->styles, nullptr) << "finding a value creates no styles";
}

TEST(CssStyles, GetStylesReadsTheStyleAttributeOnce)
{
    Any node("p");
    // Set in capitals to show that the attribute is found whatever the case of its name.
    node.setStringAttribute("STYLE", "color: red; margin: 1px");
    Styles* styles = node.getStyles();
    ASSERT_NE(styles, nullptr);
    // The shorthand keeps its own slot and also fills the four sides, which are marked as coming
    // from it.
    EXPECT_EQ(declaredValues(*styles), "color=red; margin=1px; margin-left=1px~; margin-right=1px~; "
                                       "margin-top=1px~; margin-bottom=1px~");
    // The styles were made on the first call and are handed out again, same pointer and same
    // content, so a change of the attribute after that has no effect on them.
    node.setStringAttribute("style", "color: blue");
    EXPECT_EQ(node.getStyles(), styles);
    EXPECT_EQ(bytes(node.getStyles()->color.text), "red");

    // A text node has no style attribute and still gives styles, with nothing declared in them.
    PCData text("t");
    EXPECT_EQ(declaredValues(*text.getStyles()), "");
}

// The answer gathers decorations from the node up through its ancestors and ends at the first node
// that says none.
TEST(CssStyles, TextDecorations)
{
    struct Case {
        const char* markup; // the node is the last p
        // A sum of bits, as the rows show: 1 for none, 2 for underline and 4 for line-through.
        // Line-through above underline gives 4 + 2 = 6. With none on the node in between, the
        // underline below it gives 2 + 1 = 3 and the line-through above is not reached.
        int flags;
    } cases[] = {
        {"<g style='text-decoration: line-through'><a style='text-decoration: underline'><p/></a></g>", 6},
        {"<g style='text-decoration: line-through'><a style='text-decoration: underline'>"
         "<p style='text-decoration: none'/></a></g>",
         1},
        {"<p style='text-decoration: underline'/>", 2},
        {"<p/>", 0},
        // An ancestor's none stops what lies above it and keeps what came from below.
        {"<g style='text-decoration: line-through'><a style='text-decoration: none'>"
         "<p style='text-decoration: underline'/></a></g>",
         3},
        {"<g style='text-decoration: line-through'><a style='text-decoration: underline none'><p/></a></g>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        auto document = buildDocument(c.markup);
        // No styles are computed here, so the flags come from the style attributes alone.
        EXPECT_EQ(findLast(document.get(), "p")->getTextDecoration(), c.flags);
    }

    // Computed styles are read the same way: rules count once computed.
    auto document = buildDocument("<a><p>t</p></a>");
    document->readCss("a {text-decoration: underline} p {text-decoration: line-through}", false);
    document->computeStyles(document.get(), "screen");
    // The text node lies in p, which adds 4, and p lies in a, which adds 2.
    EXPECT_EQ(findLast(document.get(), "#text")->getTextDecoration(), 6);
}

// Inline needs exactly the text "inline". Everything else counts as block, including no value,
// "none" and the word in capitals, and "none" alone makes a node invisible.
TEST(CssStyles, DisplayAnswersOfAny)
{
    struct Case {
        const char* style;
        bool isInline, isBlock, isVisible;
    } cases[] = {
        {"", false, true, true},
        {"display: inline", true, false, true},
        {"display: block", false, true, true},
        {"display: none", false, true, false},
        {"display: INLINE", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Any node("p");
        node.setStringAttribute("style", c.style);
        EXPECT_EQ(node.isInline(), c.isInline);
        EXPECT_EQ(node.isBlock(), c.isBlock);
        EXPECT_EQ(node.isVisible(), c.isVisible);
    }

    // After the cascade the initial value makes an element without rules inline.
    auto document = buildDocument("<p/><div/>");
    document->readCss("div {display: block}", false);
    // Before this call p would answer as block, like the empty style in the table above. The
    // computation puts the initial value "inline" into its slot, so the answer changes without any
    // rule for p.
    document->computeStyles(document.get(), "screen");
    EXPECT_TRUE(findLast(document.get(), "p")->isInline());
    EXPECT_TRUE(findLast(document.get(), "div")->isBlock());
}

TEST(CssStyles, CopiesCarryComputedStyles)
{
    auto document = buildDocument("<div><p style='color: red'>t</p></div>");
    document->readCss("div {margin-left: 4px}", false);
    document->computeStyles(document.get(), "screen");
    // The caller owns the clone, so the smart pointer deletes it at the end of the test.
    std::unique_ptr<Element> copy(findLast(document.get(), "div")->clone());
    ASSERT_NE(copy->styles, nullptr);
    EXPECT_EQ(describe(copy->styles->marginLeft), "4px");
    // The copy goes down the whole subtree, and the inherited mark on the text node one level
    // further is kept with its value.
    EXPECT_EQ(describe(copy->getElement(0)->styles->color), "red");
    EXPECT_EQ(describe(copy->getElement(0)->getElement(0)->styles->color), "red^");

    // A copy onto a node whose styles are only declared keeps the computed ones.
    Any target("p");
    target.setStringAttribute("style", "color: blue");
    // Called for its effect: it creates the target's styles from the attribute, with blue declared
    // but not computed. Without it the target would have no styles for the copy to meet.
    target.getStyles();
    findLast(document.get(), "p")->copyTo(&target);
    // Red is the source's computed color; had the target's declared styles been kept, this would
    // be blue and uncomputed.
    EXPECT_EQ(describe(target.styles->color), "red");
}

} // namespace
