/*
 * Checks a reference-counted, copy-on-write string class and the buffer functions beneath it,
 * using GoogleTest. Assertions look at two levels: the bytes and character-set tag a caller sees,
 * and the buffer behind them with its capacity, usage count and identity. Many tests run a table
 * of cases through one loop and label failures with the case's text. The heap function is a
 * replaceable pointer shared by the whole process; one fixture swaps it to provoke failures and
 * puts it back afterwards. The last test drives random edits against std::string as a reference
 * model.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qor/exceptions.h"
#include "qor/string.h"
#include "tests/qor/support.h"

namespace {

using qor_test::bytes;
using qor_test::tagged;
using qor::CI_STRING;
using qor::STRING;

// Yields 0 both for a STRING without a buffer and for a buffer of capacity 0, so tests that need
// to tell these apart also check getBuffer().
uint32_t capacity(const STRING& s) { return s.getBuffer() ? s.getBuffer()->capacity : 0; }
// A buffer held by one STRING counts 1 and each sharing copy adds 1; 0 here means there is no
// buffer.
int usage(const STRING& s) { return s.getBuffer() ? s.getBuffer()->usage : 0; }

TEST(String, DefaultIsAValidEmptyText)
{
    // No buffer is allocated for a default STRING, yet getText() must still return a terminated
    // text, so callers need no null check.
    STRING s;
    ASSERT_NE(s.getText(), nullptr);
    EXPECT_STREQ(s.getText(), "");
    EXPECT_EQ(s.getLength(), 0);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(s.getCharSet(), 0);
    EXPECT_EQ(s.getBuffer(), nullptr);
    EXPECT_EQ(s.charAt(0), 0);
}

TEST(String, AssignTextOfEmptyTextHasAnEmptyBuffer)
{
    // An empty literal does create a buffer, of capacity 0 and tag 1, while a null pointer leaves
    // the STRING without one. The two states differ inside but must compare equal.
    STRING s("");
    ASSERT_NE(s.getBuffer(), nullptr);
    EXPECT_EQ(capacity(s), 0u);
    EXPECT_EQ(s.getLength(), 0);
    EXPECT_EQ(s.getCharSet(), 1);
    EXPECT_TRUE(s.isEmpty());

    STRING null;
    null.assignText(nullptr);
    EXPECT_EQ(null.getBuffer(), nullptr);
    EXPECT_EQ(null, s);
}

TEST(String, AssignTextWithLengthAndTags)
{
    STRING s;
    // The explicit length stops the copy after three of the six characters.
    s.assignText("abcdef", 3);
    EXPECT_EQ(bytes(s), "abc");
    EXPECT_EQ(s.getCharSet(), 1);
    // \xFC and \xDF lie above 0x7F, so the tag has to change from 1 (plain ASCII) to 3
    // (Windows-1252).
    s.assignText("gr\xFC\xDF");
    EXPECT_EQ(s.getCharSet(), 3);
    // Assigning a STRING its own text changes nothing.
    const STRING::Buffer* before = s.getBuffer();
    // The source pointer lies inside the buffer being replaced. Releasing that buffer before
    // copying would leave the pointer dangling, so the same buffer is expected back.
    s.assignText(s.getText());
    EXPECT_EQ(s.getBuffer(), before);
    EXPECT_EQ(bytes(s), "gr\xFC\xDF");
}

TEST(String, CapacityFollowsTheLengthInStepsOf32)
{
    struct Case {
        int appends;
        uint32_t capacity;
    };
    // Capacity is the length rounded up to a multiple of 32: 33 characters need 64 and 65 need 96.
    // Lengths 32 and 64 fit exactly, so the capacity does not count the terminating NUL.
    for (Case c : {Case{1, 32}, Case{32, 32}, Case{33, 64}, Case{64, 64}, Case{65, 96}}) {
        STRING s;
        for (int i = 0; i < c.appends; ++i)
            s.appendChar('x');
        EXPECT_EQ(capacity(s), c.capacity) << c.appends << " appends";
        EXPECT_EQ(s.getLength(), c.appends);
    }

    STRING s;
    s.appendChar('x', 70);
    // 70 characters occupy a capacity of 96; the 20 that remain round to 32, so removal shrinks
    // the buffer as well as the text.
    s.removeRange(0, 50);
    EXPECT_EQ(capacity(s), 32u) << "removing gives the room back";

    // An oversized exact buffer shrinks to the rounded length on the next append.
    STRING reserved("ab");
    // The minimum is taken exactly as given: 100, not 128.
    reserved.setMinSize(100);
    EXPECT_EQ(capacity(reserved), 100u);
    reserved.appendChar('c');
    EXPECT_EQ(capacity(reserved), 100u) << "the minimum size holds the room";
    // 3 + 120 = 123 characters exceed the minimum of 100, so normal rounding applies again and
    // gives 128.
    reserved.appendChar('d', 120);
    EXPECT_EQ(capacity(reserved), 128u);
}

TEST(String, CreateEmptyAndSetMinSize)
{
    // A raw buffer belonging to no STRING starts with usage 0. The functions below may move the
    // block, so each result must replace the old pointer, and the test frees the buffer itself.
    STRING::Buffer* b = qor::buffer::createEmpty();
    EXPECT_EQ(b->capacity, 32u);
    EXPECT_EQ(b->usage, 0);
    EXPECT_EQ(b->length, 0u);
    EXPECT_EQ(b->charSet, 0);
    b = qor::buffer::appendText(b, "abcdef");
    // A minimum below the current length also cuts the text: six characters become the first four.
    b = qor::buffer::setMinSize(b, 4);
    EXPECT_EQ(b->capacity, 4u);
    EXPECT_EQ(b->minSize, 4u);
    EXPECT_STREQ(b->text(), "abcd");
    qor::buffer::free(b);

    // An oversized exact buffer without a minimum shrinks to the rounded length.
    STRING::Buffer* exact = qor::buffer::resize(nullptr, 100, true);
    EXPECT_EQ(exact->capacity, 100u);
    // One character rounds to 32. No minimum was set here, so nothing holds the 100 that resize()
    // allocated exactly.
    exact = qor::buffer::appendText(exact, "x");
    EXPECT_EQ(exact->capacity, 32u);
    EXPECT_STREQ(exact->text(), "x");
    qor::buffer::free(exact);
}

TEST(String, CopyOnWrite)
{
    STRING a("shared text");
    STRING b = a;
    EXPECT_EQ(a.getBuffer(), b.getBuffer());
    EXPECT_EQ(usage(a), 2);
    // The edit must detach b first. It then owns a fresh buffer with usage 1, and the count on a's
    // buffer falls from 2 back to 1.
    b.appendText("!");
    EXPECT_EQ(bytes(a), "shared text");
    EXPECT_EQ(bytes(b), "shared text!");
    EXPECT_EQ(usage(a), 1);
    EXPECT_EQ(usage(b), 1);

    STRING c = a;
    // Changing case writes over existing characters without altering the length, so it needs a
    // private buffer just as an append does; 11 characters give a capacity of 32.
    c.upperCase();
    EXPECT_EQ(bytes(a), "shared text");
    EXPECT_EQ(bytes(c), "SHARED TEXT");
    EXPECT_EQ(capacity(c), 32u) << "the private copy is the length rounded up to 32";
}

// Clients on two threads reading one cached item copy its texts at the same time.
TEST(String, CopiesOnSeveralThreadsKeepTheCountRight)
{
    // All four readers raise and lower the usage count of this one buffer at once. A lost update
    // would leave the count wrong at the end, or free the buffer while a reader still uses it.
    const STRING shared("the path of a cached folder");
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&shared] {
            for (int i = 0; i < 100000; ++i) {
                STRING copy = shared;
                STRING other;
                other = copy;
                other.appendText("!"); // a buffer of its own: the shared one let go
                // A failing ASSERT returns from the lambda only, ending this reader while the
                // others go on.
                ASSERT_EQ(bytes(copy), "the path of a cached folder");
            }
        });
    // The joins must come before the count is read: only then are all the readers' copies
    // destroyed, leaving `shared` as the sole holder.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(usage(shared), 1);
}

TEST(String, CopiesKeepEmbeddedNulCharacters)
{
    // Build "a\0b" through the buffer layer, as a binary reader does.
    STRING binary;
    // The length is passed because strlen would stop at the NUL and see one character. The STRING
    // takes over the buffer, so no qor::buffer::free follows.
    binary.setBuffer(qor::buffer::appendBytes(nullptr, "a\0b", 3));
    STRING copy = binary;
    copy.appendChar('c');
    EXPECT_EQ(bytes(copy), std::string("a\0bc", 4));
    STRING joined("x");
    joined.appendString(binary);
    EXPECT_EQ(bytes(joined), std::string("xa\0b", 4));
}

TEST(String, AppendingToItself)
{
    STRING s("abc");
    // Source and target are the same buffer. The length to append has to be fixed before writing,
    // because the first copied character replaces the terminator that marks the end of the source.
    s.appendString(s);
    EXPECT_EQ(bytes(s), "abcabc");
    s.appendText(s.getText());
    EXPECT_EQ(bytes(s), "abcabcabcabc");
    STRING u = tagged("\xC3\xA4", 4);
    // A plain char pointer carries no tag, so its bytes are read as Windows-1252 even when they
    // come from a UTF-8 text: C3 becomes C3 83 and A4 becomes C2 A4, giving six bytes in all.
    u.appendText(u.getText());
    EXPECT_EQ(bytes(u), "\xC3\xA4\xC3\x83\xC2\xA4") << "8-bit bytes appended to UTF-8 are encoded";
}

TEST(String, AppendStringReconcilesTags)
{
    // Tags in this table are 1 for ASCII, 2 for OEM, 3 for Windows-1252 and 4 for UTF-8. UTF-8 on
    // either side wins and the other side is converted: own \xE4 with tag 3 turns into C3 A4
    // before the UTF-8 text is added. ASCII joined with Windows-1252 takes tag 3 and keeps its
    // bytes.
    struct Case {
        STRING own;
        STRING other;
        std::string expected;
        int32_t tag;
    };
    const Case cases[] = {
        {STRING(), tagged("\xC3\xA4", 4), "\xC3\xA4", 4},
        {tagged("x", 1), tagged("\xC3\xA4", 4), "x\xC3\xA4", 4},
        {tagged("\xE4", 3), tagged("\xC3\xA4", 4), "\xC3\xA4\xC3\xA4", 4},
        {tagged("\xC3\xA4", 4), tagged("\xE4", 3), "\xC3\xA4\xC3\xA4", 4},
        {tagged("\xC3\xA4", 4), tagged("x", 1), "\xC3\xA4x", 4},
        {tagged("x", 1), tagged("\xE4", 3), "x\xE4", 3},
        // OEM text appended to UTF-8 is converted from code page 850 (0x84 is a-umlaut).
        {tagged("\xC3\xA4", 4), tagged("\x84", 2), "\xC3\xA4\xC3\xA4", 4},
        // A text of unknown tag with 8-bit bytes is read as Windows-1252 before joining UTF-8.
        {tagged("\xC3\xA4", 4), STRING("\xE4x").subString(0, 1), "\xC3\xA4\xC3\xA4", 4},
        {STRING("\xE4-").subString(0, 1), tagged("\xC3\xA4", 4), "\xC3\xA4\xC3\xA4", 4},
        {tagged("x", 1), tagged("y", 1), "xy", 1},
        // A piece cut from a UTF-8 text keeps its bytes on either side.
        {tagged("<a>", 4), tagged("<a>\xC3\xA4</a>", 4).subString(3, 2), "<a>\xC3\xA4", 4},
        {tagged("<a>\xC3\xA4", 4).subString(3, 2), tagged("!", 4), "\xC3\xA4!", 4},
        // An other text that is empty by its length brings no tag.
        {tagged("x", 1), tagged("\xC3\xA4", 4).leftString(0), "x", 1},
    };
    for (const Case& c : cases) {
        // The table is const, so the append works on a copy; copy-on-write keeps the table's text
        // unchanged.
        STRING s = c.own;
        s.appendString(c.other);
        EXPECT_EQ(bytes(s), c.expected);
        EXPECT_EQ(s.getCharSet(), c.tag) << c.expected;
    }
}

TEST(String, AppendTextAndCharKeepTagsRight)
{
    STRING ascii("ab");
    // The byte is stored as it is and only the tag rises from 1 to 3.
    ascii.appendChar('\xE4');
    EXPECT_EQ(bytes(ascii), "ab\xE4");
    EXPECT_EQ(ascii.getCharSet(), 3);

    STRING utf8 = tagged("a", 4);
    utf8.appendChar('\xE4');
    // In a UTF-8 text the character is read as Windows-1252, where 0x80 is the euro sign U+20AC,
    // encoded as E2 82 AC. The count of 2 repeats the whole three-byte sequence, not single bytes.
    utf8.appendChar('\x80', 2);
    EXPECT_EQ(bytes(utf8), "a\xC3\xA4\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_EQ(utf8.getCharSet(), 4);
    utf8.appendText("b\xFC");
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the \xAC escape.
    EXPECT_EQ(bytes(utf8), "a\xC3\xA4\xE2\x82\xAC\xE2\x82\xAC" "b\xC3\xBC");

    STRING text("x");
    text.appendText("\xE9t\xE9");
    EXPECT_EQ(text.getCharSet(), 3);
    STRING oem = tagged("x", 2);
    // An OEM text keeps its tag 2 when 8-bit bytes arrive; only the ASCII tag is raised to 3.
    oem.appendText("\xE9");
    EXPECT_EQ(oem.getCharSet(), 2);

    // 8-bit bytes brought into an ASCII text by an edit make it Windows-1252.
    STRING edited("abc");
    // Were the tag to stay at 1, the join below would copy \xE4 unconverted into a UTF-8 text and
    // make it malformed.
    edited.insertChar(0, '\xE4');
    EXPECT_EQ(edited.getCharSet(), 3);
    STRING joined = tagged("\xC3\xA4", 4) + edited;
    EXPECT_EQ(bytes(joined), "\xC3\xA4\xC3\xA4" "abc");
    STRING replaced("abc");
    replaced.replaceRange(0, 1, "\xFC");
    EXPECT_EQ(replaced.getCharSet(), 3);
    STRING cut = STRING("\xE4x").subString(0, 1);
    // The piece has tag 0. The added y alone would look like ASCII; the \xE4 already present is
    // what makes the result 3.
    cut.appendChar('y');
    EXPECT_EQ(cut.getCharSet(), 3) << "a text of unknown tag is detected whole";

    STRING unchanged("x");
    // A NUL character, a count of 0 and a null pointer each leave the text as it was.
    unchanged.appendChar(0);
    unchanged.appendChar('y', 0);
    unchanged.appendText(nullptr);
    EXPECT_EQ(bytes(unchanged), "x");
}

TEST(String, ComparisonAcrossTagsAndSortOrder)
{
    // Texts with different tags are compared by their characters after conversion, and the result
    // must not depend on which side is converted.
    EXPECT_EQ(tagged("\xE4", 3).compare(tagged("\xC3\xA4", 4)), 0);
    EXPECT_EQ(tagged("\xC3\xA4", 4).compare(tagged("\xE4", 3)), 0);
    EXPECT_EQ(STRING().compare(STRING("")), 0);
    EXPECT_EQ(STRING().compareText(nullptr), 0);
    EXPECT_LT(STRING().compare(STRING("a")), 0);
    EXPECT_GT(STRING("a").compareText(""), 0);
    // The order is not that of byte values: \xC4 sorts between A and B, and ! sorts after z
    // although its code is lower. Code that sorts or searches with these operators depends on this
    // order.
    EXPECT_LT(STRING("Z"), STRING("a"));
    EXPECT_LT(STRING("A"), STRING("\xC4"));
    EXPECT_LT(STRING("\xC4"), STRING("B"));
    EXPECT_LT(STRING("9"), STRING("A"));
    EXPECT_LT(STRING("z"), STRING("!"));
    EXPECT_LT(STRING("ab"), STRING("abc"));
    EXPECT_TRUE(STRING("abc") == "abc");
    EXPECT_FALSE(STRING("abc") == "ABC");

    EXPECT_TRUE(CI_STRING("abc") == CI_STRING("ABC"));
    EXPECT_TRUE(CI_STRING("\xE4") == CI_STRING("\xC4"));
    EXPECT_TRUE(CI_STRING("Ab") < CI_STRING("aC"));
    EXPECT_EQ(qor::compareStrings(CI_STRING("HREF"), CI_STRING("href")), 0);
    EXPECT_TRUE(CI_STRING("abc") == STRING("ABC"));
    EXPECT_TRUE(STRING("ABC") == CI_STRING("abc"));
}

// Every operator is its class's three-way comparison against 0; a case-insensitive
// side, left or right, makes a comparison case-insensitive.
TEST(String, OperatorsFollowTheThreeWayComparison)
{
    const STRING upper("B"), lower("a"), utf8 = tagged("\xC3\xA4", 4), ansi = tagged("\xE4", 3);
    const CI_STRING ciUpper("B"), ciLower("a");
    // The six results are computed while the table is built, since operators cannot be looped
    // over; `expected` lists the outcomes in the same order as the fields.
    struct Case {
        const char* what;
        bool less, lessOrEqual, equal, notEqual, greaterOrEqual, greater;
        bool expected[6];
    } cases[] = {
        // By sort order upper-case letters come first; without case "a" comes before "B".
        {"STRING B against a", upper < lower, upper <= lower, upper == lower, upper != lower, upper >= lower,
         upper > lower, {true, true, false, true, false, false}},
        {"STRING B against \"a\"", upper < "a", upper <= "a", upper == "a", upper != "a", upper >= "a", upper > "a",
         {true, true, false, true, false, false}},
        {"\"a\" against STRING B", "a" < upper, "a" <= upper, "a" == upper, "a" != upper, "a" >= upper, "a" > upper,
         {false, false, false, true, true, true}},
        {"UTF-8 against Windows-1252", utf8 < ansi, utf8 <= ansi, utf8 == ansi, utf8 != ansi, utf8 >= ansi,
         utf8 > ansi, {false, true, true, false, true, false}},
        {"CI_STRING B against a", ciUpper < ciLower, ciUpper <= ciLower, ciUpper == ciLower, ciUpper != ciLower,
         ciUpper >= ciLower, ciUpper > ciLower, {false, false, false, true, true, true}},
        {"CI_STRING B against STRING a", ciUpper < lower, ciUpper <= lower, ciUpper == lower, ciUpper != lower,
         ciUpper >= lower, ciUpper > lower, {false, false, false, true, true, true}},
        {"STRING B against CI_STRING a", upper < ciLower, upper <= ciLower, upper == ciLower, upper != ciLower,
         upper >= ciLower, upper > ciLower, {false, false, false, true, true, true}},
        {"CI_STRING a against \"A\"", ciLower < "A", ciLower <= "A", ciLower == "A", ciLower != "A",
         ciLower >= "A", ciLower > "A", {false, true, true, false, true, false}},
    };
    for (const Case& c : cases) {
        // Packs the results in the order of `expected`, so the operator number in a failure
        // message runs from 0 for < to 5 for >.
        const bool got[6] = {c.less, c.lessOrEqual, c.equal, c.notEqual, c.greaterOrEqual, c.greater};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << c.what << ", operator " << i;
    }
}

// Equality is the three-way comparison's 0 whether the texts need a conversion or not.
TEST(String, EqualityAgreesWithTheComparison)
{
    using qor_test::withBytes;
    struct Case {
        const char* what;
        STRING a, b;
        bool equal;
    } cases[] = {
        {"same bytes", STRING("menu"), STRING("menu"), true},
        {"last byte differs", STRING("menu"), STRING("menv"), false},
        {"a prefix", STRING("men"), STRING("menu"), false},
        {"the longer first", STRING("menu"), STRING("men"), false},
        {"letters in another case", STRING("menu"), STRING("MENU"), false},
        {"high bytes differ", STRING("\xE4"), STRING("\xC4"), false},
        {"equal up to a NUL inside", withBytes(std::string("a\0b", 3), 0), withBytes(std::string("a\0c", 3), 0), true},
        {"differ before a NUL inside", withBytes(std::string("a\0b", 3), 0), withBytes(std::string("c\0b", 3), 0), false},
        {"UTF-8 against Windows-1252, one letter", tagged("\xC3\xA4", 4), tagged("\xE4", 3), true},
        {"UTF-8 against Windows-1252, other letters", tagged("\xC3\xA4", 4), tagged("\xC4", 3), false},
        {"UTF-8 against untagged ASCII", tagged("menu", 4), STRING("menu"), true},
        {"two UTF-8 texts", tagged("\xC3\xA4", 4), tagged("\xC3\xA5", 4), false},
        {"untagged against Windows-1252, same bytes", STRING("\xE4"), tagged("\xE4", 3), true},
        {"empty against empty", STRING(), STRING(""), true},
        {"empty against a text", STRING(), STRING("a"), false},
        {"a text against empty", STRING("a"), STRING(), false},
    };
    // Each pair is tried in both directions and against compare(). An equality shortcut over all
    // bytes would fail here: "a\0b" and "a\0c" count as equal because comparison ends at the first
    // NUL.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << ", reversed";
        EXPECT_EQ(c.a.compare(c.b) == 0, c.equal) << c.what << ", three-way";
    }
}

TEST(String, SearchText)
{
    STRING s("one won on");
    // The flags after the start are whole word, case-sensitive and forward. Whole-word search
    // skips the matches inside "one" at 0 and "won" at 5 and finds the last word at 8.
    EXPECT_EQ(s.searchText("on", 0, true, true, true), 8);
    EXPECT_EQ(s.searchText("on", 0, false, true, true), 0);
    EXPECT_EQ(s.searchText("ON", 0, false, false, true), 0);
    EXPECT_EQ(s.searchText("ON", 0, false, true, true), -1);
    EXPECT_EQ(s.searchText("on", 9, false, true, false), 8) << "backward search starts at start - 1";
    EXPECT_EQ(s.searchText("on", 10, false, true, false), -1) << "start - 1 beyond length - m finds nothing";
    // The backward search begins at 2 and walks down to the match at 0.
    EXPECT_EQ(s.searchText("one", 3, false, true, false), 0);
    EXPECT_EQ(STRING().searchText("x"), -1);
    // Punctuation bounds a word just as a blank or the end of the text does.
    EXPECT_EQ(STRING("a,on.").searchText("on", 0, true), 2);

    EXPECT_EQ(s.searchChar('w', 0), 4);
    EXPECT_EQ(s.searchChar('o', 1), 5);
    EXPECT_EQ(s.searchChar('o', 11), -1);
    EXPECT_EQ(s.searchCharBackwards('o'), 8);
    EXPECT_EQ(STRING().searchCharBackwards('o'), -1);
}

TEST(String, PartsAndAffixes)
{
    STRING abc("abc");
    // A start beyond the length gives a STRING without a buffer, while a start equal to the length
    // gives one with an empty buffer. Both count as empty.
    STRING beyond = abc.subString(5, 2);
    EXPECT_TRUE(beyond.isEmpty());
    EXPECT_EQ(beyond.getBuffer(), nullptr);
    STRING atEnd = abc.subString(3, 2);
    EXPECT_TRUE(atEnd.isEmpty());
    EXPECT_NE(atEnd.getBuffer(), nullptr);
    EXPECT_EQ(bytes(abc.rightString(10)), "abc");
    EXPECT_EQ(bytes(abc.rightString(2)), "bc");
    EXPECT_EQ(bytes(abc.leftString(2)), "ab");
    EXPECT_EQ(bytes(abc.subString(1, 99)), "bc");
    // The piece does not inherit the ASCII tag 1; it is left at 0, to be settled when something is
    // appended.
    EXPECT_EQ(abc.subString(1, 1).getCharSet(), 0);

    EXPECT_TRUE(abc.beginsWith("ab"));
    EXPECT_TRUE(abc.beginsWith(""));
    EXPECT_TRUE(STRING().beginsWith(nullptr));
    EXPECT_FALSE(STRING().endsWith("c"));
    EXPECT_TRUE(abc.endsWith("bc"));
    EXPECT_FALSE(abc.endsWith("abcd"));
    // Only the final letter differs in case; \xDF matches itself. The literal is split because e
    // is a hexadecimal digit.
    EXPECT_TRUE(STRING("Stra\xDF" "e").endsWithI("\xDF" "E"));
    EXPECT_TRUE(STRING("\xE4pfel").beginsWithI("\xC4P"));
    EXPECT_FALSE(abc.beginsWithI("b"));
}

TEST(String, InPlaceEdits)
{
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    struct Case {
        const char* start;
        void (*edit)(STRING&);
        const char* expected;
    };
    // Positions past the end append, and counts past the end are clipped. stripBlanks removes
    // blanks, tabs and line ends but keeps \xA0. padOrCut produces exactly the given width: with
    // true it pads or cuts on the right, with false on the left. The three dots count towards the
    // width, so ten characters cut to 6 keep three, and a width of 2 leaves only two dots.
    const Case cases[] = {
        {"1.500", [](STRING& s) { s.stripTrailingChar('0'); }, "1.5"},
        {"000", [](STRING& s) { s.stripTrailingChar('0'); }, ""},
        {"xxab", [](STRING& s) { s.stripLeadingChar('x'); }, "ab"},
        {" \t a  b \r\n", [](STRING& s) { s.stripBlanks(); }, "a  b"},
        {"\xA0" "a", [](STRING& s) { s.stripBlanks(); }, "\xA0" "a"},
        {"abc", [](STRING& s) { s.cutLeft(2); }, "c"},
        {"abc", [](STRING& s) { s.cutLeft(3); }, ""},
        {"a-b-c", [](STRING& s) { s.replaceChar('-', '+'); }, "a+b+c"},
        {"abc", [](STRING& s) { s.insertText(1, "XY"); }, "aXYbc"},
        {"abc", [](STRING& s) { s.insertText(99, "!"); }, "abc!"},
        {"abc", [](STRING& s) { s.insertChar(0, '-', 2); }, "--abc"},
        {"abcdef", [](STRING& s) { s.removeRange(1, 2); }, "adef"},
        {"abcdef", [](STRING& s) { s.removeRange(4, 99); }, "abcd"},
        {"abcdef", [](STRING& s) { s.replaceRange(1, 3, "X"); }, "aXef"},
        {"abcdef", [](STRING& s) { s.replaceRange(1, 1, "XYZ"); }, "aXYZcdef"},
        {"abc", [](STRING& s) { s.replaceRange(2, 9, "ZZ"); }, "abZZ"},
        {"gr\xFC\xDF \xFF", [](STRING& s) { s.upperCase(); }, "GR\xDC\xDF \x9F"},
        {"\xC4\x8A Z", [](STRING& s) { s.lowerCase(); }, "\xE4\x9A z"},
        {"abcdefghij", [](STRING& s) { s.padOrCut(6, true); }, "abc..."},
        {"ab", [](STRING& s) { s.padOrCut(6, true); }, "ab    "},
        {"ab", [](STRING& s) { s.padOrCut(4, false); }, "  ab"},
        {"abcdefghij", [](STRING& s) { s.padOrCut(6, false); }, "...hij"},
        {"abcdef", [](STRING& s) { s.padOrCut(2, true); }, ".."},
        {"abc", [](STRING& s) { s.padOrCut(3, true); }, "abc"},
    };
    for (const Case& c : cases) {
        STRING s(c.start);
        // Sharing the buffer before the edit makes every case also a test that the edit detaches
        // first.
        STRING keep = s;
        c.edit(s);
        EXPECT_EQ(bytes(s), c.expected) << c.start;
        EXPECT_EQ(bytes(keep), c.start) << "the shared copy is untouched";
    }
}

TEST(String, LineEndings)
{
    // The kinds are 0 for CR, 1 for LF, 2 for CR LF and 3 for LF CR. A text without any line end,
    // even an empty one, is reported as 2.
    struct Case {
        std::string text;
        int detected;
        int kind;
        std::string converted;
    };
    const Case cases[] = {
        {"a\n\rb", 3, 1, "a\nb"},
        {"a\r\nb\r\n", 2, 1, "a\nb\n"},
        {"a\nb", 1, 2, "a\r\nb"},
        {"a\rb\rc", 0, 2, "a\r\nb\r\nc"},
        {"a\nb\rc", 1, 0, "a\rbc"},
        {"a\r\nb", 2, 3, "a\n\rb"},
        {"abc", 2, 1, "abc"},
        {"a\r\nb\rc", 2, 1, "a\nb\nc"}, // a lone CR in a CR LF text keeps the letter after it
        {"a\r\nb\rc", 2, 3, "a\n\rb\n\rc"},
    };
    for (const Case& c : cases) {
        STRING s(c.text.c_str());
        // Detection has to be checked before the conversion, which rewrites the line ends.
        EXPECT_EQ(s.detectLineEnding(), c.detected) << c.text;
        s.convertLineEndings(c.kind);
        EXPECT_EQ(bytes(s), c.converted) << c.text;
    }
    // CR and LF are not added up: two of one and a single one of the other give 2, not 3.
    EXPECT_EQ(STRING("a\nb\nc\r").countLineEndings(), 2);
    EXPECT_EQ(STRING("a\rb\rc\n").countLineEndings(), 2);
    EXPECT_EQ(STRING().detectLineEnding(), 2);

    STRING inPlace("a\r\nb\r\n");
    const STRING::Buffer* before = inPlace.getBuffer();
    // Each CR LF loses one character, so six characters become four and fit where they are.
    inPlace.convertLineEndings(1);
    EXPECT_EQ(inPlace.getBuffer(), before) << "a shorter conversion stays in place";
    STRING grown("a\nb");
    grown.convertLineEndings(2);
    EXPECT_EQ(grown.getCharSet(), 0) << "a new buffer carries tag 0";
    STRING loneEnds = tagged("\xC3\xA4\r\nb\rc", 4);
    // CR LF and LF CR are both two characters long, so the tag survives, although the lone CR
    // grows to two and the text goes from 7 to 8 bytes.
    loneEnds.convertLineEndings(3);
    EXPECT_EQ(bytes(loneEnds), "\xC3\xA4\n\rb\n\rc");
    EXPECT_EQ(loneEnds.getCharSet(), 4) << "the same convention length keeps the tag";
}

TEST(String, Concatenation)
{
    STRING a("ab");
    EXPECT_EQ(bytes(a + STRING("cd")), "abcd");
    EXPECT_EQ(bytes(a + "cd"), "abcd");
    EXPECT_EQ(bytes(a + 'c'), "abc");
    EXPECT_EQ(bytes("x" + a), "xab");
    EXPECT_EQ(bytes('x' + a), "xab");
    // The operators above return new STRINGs and must leave their operand alone.
    EXPECT_EQ(bytes(a), "ab");
    EXPECT_EQ(bytes(STRING("AbC").lowerCaseCopy()), "abc");
}

// Replaces the heap function of the buffers for one test.
class FailingAllocation : public ::testing::Test {
protected:
    // Imitates a failing realloc: it returns null and leaves the old block valid. The flag is
    // cleared first, so exactly one call fails and later ones reach the real heap.
    static void* failOnce(void* block, std::size_t size)
    {
        if (failNext) {
            failNext = false;
            return nullptr;
        }
        return std::realloc(block, size);
    }
    void SetUp() override { qor::buffer::reallocBlock = &failOnce; }
    // Runs even after a failed assertion, so later tests get the real heap function back. Clearing
    // the flag keeps an unused failure from reaching the next test.
    void TearDown() override
    {
        qor::buffer::reallocBlock = &std::realloc;
        failNext = false;
    }
    // Static because failOnce is called through a plain function pointer and has no fixture object
    // to read from.
    static inline bool failNext = false;
};

TEST_F(FailingAllocation, ExhaustedHeapStillThrowsAllocError)
{
    STRING keep("hello");
    // Set only after `keep` has its text. Unlike failOnce it refuses every request, so the
    // exception must get by without memory too, and its message comes out empty.
    qor::buffer::reallocBlock = [](void*, std::size_t) -> void* { return nullptr; };
    // No memory for the message either.
    EXPECT_EQ(qor_test::outcome([&] { keep.appendText(" world, and more than thirty-two characters"); }), "AllocError: ");
    EXPECT_EQ(bytes(keep), "hello");
}

TEST(String, TextsBeyondTwoGigabytesAreRefused)
{
    STRING s("abc");
    // 3 + 0x7FFFFFFF does not fit a signed 32-bit length, so the limit must be tested without
    // letting the sum overflow.
    EXPECT_THROW(s.appendChar('x', 0x7FFFFFFF), qor::AllocError);
    // Here the sum, 0x7FFFFFF3, still fits an int, but rounding it up to a multiple of 32 gives
    // 0x80000000, which does not.
    EXPECT_THROW(s.insertChar(1, 'x', 0x7FFFFFF0), qor::AllocError);
    EXPECT_EQ(bytes(s), "abc");
}

TEST_F(FailingAllocation, KeepsTheOldTextAndThrows)
{
    STRING s;
    // 32 characters fill the capacity exactly, so the next append must go to the heap and meet the
    // armed failure.
    s.appendChar('x', 32);
    failNext = true;
    EXPECT_THROW(s.appendChar('y'), qor::AllocError);
    EXPECT_EQ(bytes(s), std::string(32, 'x'));

    STRING shared = s;
    failNext = true;
    // Here the allocation for the private copy fails. Both STRINGs must go on sharing the old
    // text.
    EXPECT_THROW(shared.appendText("z"), qor::AllocError);
    EXPECT_EQ(bytes(shared), std::string(32, 'x'));
    EXPECT_EQ(bytes(s), std::string(32, 'x'));

    failNext = true;
    EXPECT_THROW(s.insertText(0, "abc"), qor::AllocError);
    EXPECT_EQ(bytes(s), std::string(32, 'x'));
    // The failure was used up by the insert, so this append succeeds and shows that the STRING is
    // still usable after the exceptions.
    s.appendChar('y');
    EXPECT_EQ(s.getLength(), 33);
}

// Random operations on a STRING and a std::string, compared byte for byte.
TEST(String, BehavesLikeStdStringUnderRandomEdits)
{
    // The fixed seed, together with a plain remainder instead of a library distribution, makes
    // each run repeat the same edits, so a reported run and step can be reproduced.
    std::mt19937 random(20261217);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string alphabet = "abc XYZ\t,";
    // Gives zero to five characters, so empty texts occur too. The alphabet has no NUL, which the
    // strlen check below depends on.
    auto randomText = [&] {
        std::string t;
        for (int i = pick(6); i > 0; --i)
            t += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
        return t;
    };
    for (int run = 0; run < 50; ++run) {
        STRING s;
        std::string model;
        std::vector<std::pair<STRING, std::string>> copies;
        for (int step = 0; step < 300; ++step) {
            int size = static_cast<int>(model.size());
            std::string text = randomText();
            // Reaches up to two places past the end to exercise clipping in STRING. The model uses
            // `at`, limited to the size, because std::string throws for a position beyond its end.
            int pos = pick(size + 3);
            int count = pick(5);
            std::size_t at = static_cast<std::size_t>(std::min(pos, size));
            switch (pick(9)) {
            case 0: s.appendText(text.c_str()); model += text; break;
            case 1: s.appendChar('q', count); model.append(static_cast<std::size_t>(count), 'q'); break;
            case 2: s.insertText(pos, text.c_str()); model.insert(at, text); break;
            case 3:
                s.removeRange(pos, count);
                if (at < model.size())
                    model.erase(at, static_cast<std::size_t>(count));
                break;
            case 4:
                s.replaceRange(pos, count, text.c_str());
                model.replace(at, std::min<std::size_t>(static_cast<std::size_t>(count), model.size() - at), text);
                break;
            case 5: s.appendString(STRING(text.c_str())); model += text; break;
            case 6: copies.emplace_back(s, model); break; // shares, so the next edit must unshare
            case 7:
                s.cutLeft(count);
                model.erase(0, std::min<std::size_t>(static_cast<std::size_t>(count), model.size()));
                break;
            // setLength only shortens: with five characters, a length of 7 changes nothing, so the
            // model is resized only when the position lies inside it.
            case 8: s.setLength(pos); if (at < model.size()) model.resize(at); break;
            }
            // ASSERT stops at the first difference, since every later step would build on a text
            // that is already wrong.
            ASSERT_EQ(bytes(s), model) << "run " << run << " step " << step;
            // Confirms that the terminator sits directly after the last character, which a
            // comparison by stored length alone could miss.
            ASSERT_EQ(std::strlen(s.getText()), model.size());
            if (s.getBuffer()) {
                ASSERT_LE(s.getBuffer()->length, s.getBuffer()->capacity);
            }
        }
        // Every kept copy still holds what it held: copies stay independent.
        for (const auto& [copy, text] : copies)
            ASSERT_EQ(bytes(copy), text);
    }
}

} // namespace
