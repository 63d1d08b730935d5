/*
 * Runs the low-level CSS readers over small in-memory texts: the token and blank readers, the
 * declaration value reader and the colour parsers. Most tests walk a table of inputs with their
 * expected results, and each row gets a fresh stream or colour, so no row depends on another.
 * Where the stream position matters, the result is checked first and then what is left unread,
 * because a reader that takes one character too many or too few spoils the next read on the same
 * stream.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "qor/memory_stream.h"
#include "qor/xml/css_value.h"
#include "css_test_support.h"

namespace {

using qor::STRING;
using qor::css::Color;
using qor_test::bytes;
using qor_test::rest;

// The tokens of the input up to the empty one, separated by '|'.
std::string tokens(const std::string& input, bool lowerCase = false)
{
    std::istringstream in(input);
    std::string out;
    // An empty token is the only end mark, so a reader that returned one in mid-text would cut the
    // list short and fail the comparison. White space and comments must therefore be skipped
    // inside readToken and not reported as empty tokens.
    for (STRING token = qor::css::readToken(in, lowerCase); !token.isEmpty();
         token = qor::css::readToken(in, lowerCase)) {
        if (!out.empty())
            out += "|";
        out += bytes(token);
    }
    return out;
}

TEST(CssToken, TokensOfTexts)
{
    // The literals with \xFC are split in two because 'b' and 'e' are hexadecimal digits and would
    // otherwise be taken into the escape.
    struct Case {
        std::string input, tokens;
    } cases[] = {
        {"h1>p{color:red}", "h1|>|p|{|color|:|red|}"},
        {"a/* x */b", "a|b"},
        {"a/* x **/b", "a|b"},
        {"a/*/ x */b", "a|b"},              // the '*' of the opener closes nothing
        {"a /* x */ /* y */ b", "a|b"},     // comments in a row
        {"a /* never closed", "a"},
        {"\t\v\f\r\n x", "x"},              // the C runtime's white space
        {"div.note#main", "div|.|note|#|main"},
        {"a,b.c#d<e>f{g}h[i]j(k)l:m+n@o'p=q", "a|,|b|.|c|#|d|<|e|>|f|{|g|}|h|[|i|]|j|(|k|)|l|:|m|+|n|@|o|'|p|=|q"},
        {"x_1-y z", "x_1-y|z"},
        {"x\r\ny", "x|y"},                  // a line end ends a name and is consumed
        {"*{x}", "*|{|x|}"},                // the universal selector stands alone
        {"**", "*|*"},
        {"-moz-box{", "-moz-box|{"},        // a name may start with '-' ...
        {"_hack:1", "_hack|:|1"},           // ... or '_' ...
        {"\xFC" "ber{x}", "\xFC" "ber|{|x|}"}, // ... or a letter beyond ASCII
        {"\"a b\" c{\nd", "\"a b\" c{|d"},  // other characters run to the end of the line
        {";x y}\r\nz", ";x y}|z"},
        {"//x", "//|x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(tokens(c.input), c.tokens);
    }
    // Lower-casing reaches beyond ASCII: the byte 0xC4 has to come back as 0xE4.
    EXPECT_EQ(tokens("DIV.Note \xC4", true), "div|.|note|\xE4");
}

TEST(CssToken, NameLeavesTheNextCharacter)
{
    std::istringstream in("red;rest");
    EXPECT_EQ(bytes(qor::css::readToken(in, false)), "red");
    EXPECT_EQ(rest(in), ";rest");
}

TEST(CssToken, SkipCommentAndBlanks)
{
    // The stream starts inside the comment, as skipComment expects the opener to be consumed
    // already. Of the two stars the second closes the comment, so a star that is not followed by
    // '/' must still be considered as the start of the next pair.
    std::istringstream in("x **/ \t y");
    qor::css::skipComment(in);
    EXPECT_EQ(qor::css::skipBlanks(in), 'y');
    // skipBlanks has consumed the 'y' it returned, so the stream is at its end, which both readers
    // report as 0.
    EXPECT_EQ(qor::css::skipBlanks(in), 0);
    EXPECT_EQ(qor::css::readChar(in), 0);

    std::istringstream noBreak("\xA0x"); // 0xA0 is no white space to the token readers
    EXPECT_EQ(qor::css::skipBlanks(noBreak), '\xA0');
}

// The stop character is consumed but not returned, and a text without one runs to the end of the
// input. Trimming removes 0xA0 here, unlike skipBlanks, while blanks inside the text stay.
TEST(CssToken, ReadUntil)
{
    struct Case {
        std::string input;
        bool lowerCase;
        std::string text, rest;
    } cases[] = {
        {" \xA0 Lang = en \t] x", false, "Lang = en", " x"},
        {"Lang]", true, "lang", ""},
        {"no end", false, "no end", ""},
        {"]", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        EXPECT_EQ(bytes(qor::css::readUntil(in, "]", c.lowerCase)), c.text);
        EXPECT_EQ(rest(in), c.rest);
    }
}

// A ';' or a line end is consumed with the value, but '}' stays in the stream so that the caller
// still sees the end of the block. Of "\r\n" only the '\r' is taken. A word after '!' that is not
// exactly "important" is dropped without setting the flag.
TEST(CssValue, ValuesAndWhatTheyLeave)
{
    struct Case {
        std::string input, text;
        bool important;
        std::string rest;
    } cases[] = {
        {"  12pt Arial  ;x", "12pt Arial", false, "x"},
        {"red !important;x", "red", true, "x"},
        {"red ! IMPORTANT", "red", true, ""},
        {"red ! importantly;", "red", false, ""},
        {"red !important}x", "red", true, "}x"},
        {"red}x", "red", false, "}x"},
        {"red\nfont-size", "red", false, "font-size"},
        {"red\r\nx", "red", false, "\nx"},
        {"#ff8000;", "#ff8000", false, ""},
        {"red \xA0;", "red", false, ""},               // trimmed with the library's white space
        {"'Times New Roman', serif;x", "'Times New Roman', serif", false, "x"},
        {"\"Courier New\";", "\"Courier New\"", false, ""},
        {"-2px;", "-2px", false, ""},
        {".5em;", ".5em", false, ""},
        {"\xC4rial, _x;", "\xC4rial, _x", false, ""},
        {"+5px;", "+", false, "5px;"},                // any other character is the value alone
        {"};x", "", false, "};x"},                     // an empty value leaves the block's end
        {";x", "", false, "x"},
        {"!important;x", "", true, "x"},
        {"", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        const qor::css::Value value = qor::css::readValue(in);
        EXPECT_EQ(bytes(value.text), c.text);
        EXPECT_EQ(value.important, c.important);
        // Reading sets no flag but important; the other three must still be off afterwards.
        EXPECT_FALSE(value.fromShorthand || value.computed || value.inherited);
        // This check comes last because rest() drains the stream.
        EXPECT_EQ(rest(in), c.rest);
    }
}

// The library's own stream must also leave the '}' readable after the value.
TEST(CssValue, ReadsFromAMemoryStream)
{
    STRING text("red}rest");
    qor::iSTRINGstream in(text);
    EXPECT_EQ(bytes(qor::css::readValue(in).text), "red");
    EXPECT_EQ(rest(in), "}rest");
}

TEST(CssColor, HexDigits)
{
    const std::string digits = "0123456789ABCDEFabcdef";
    // The lower-case letters start at index 16, so 'a' gives 16 - 6 = 10 and 'f' gives 21 - 6 =
    // 15.
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(qor::css::hexDigitValue(digits[i]), i < 16 ? i : i - 6) << digits[i];
    // Other characters are not refused: their upper-case form less 55, as a byte.
    EXPECT_EQ(qor::css::hexDigitValue('g'), 16);
    // '!' is 33, and 33 - 55 = -22 wraps to 234 in a byte.
    EXPECT_EQ(qor::css::hexDigitValue('!'), static_cast<uint8_t>('!' - 55));
}

// Percentages are scaled to 255 and go to the nearest whole number, with halves going down: 33.3%
// is 84.915 and gives 85, 50% is 127.5 and gives 127. Exponents are not read, so "1e3%" counts as
// 1%, which is 2.55 and gives 3. Plain numbers lose their fraction, and both forms are held within
// 0 to 255.
TEST(CssColor, Components)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"100%", 255}, {" 50% ", 127}, {"10%", 25}, {"30%", 76}, {"70%", 178}, {"99.99%", 255}, {"0%", 0}, {"-10%", 0}, {"200%", 255},
        {"33.3%", 85}, {"+50%", 127}, {"x%", 0}, {"1e3%", 3}, {"inf%", 0}, {"nan%", 0},
        {"12", 12}, {"12abc", 12}, {"300", 255}, {"-5", 0}, {"abc", 0}, {"", 0}, {"0.9", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qor::css::readColorComponent(c.text), c.value) << c.text;
    // These numbers lie outside the range of a double, one far too large and one far too small,
    // and must still end at the limits 255 and 0.
    const std::string huge = "1" + std::string(400, '0');
    EXPECT_EQ(qor::css::readColorComponent((huge + "%").c_str()), 255);
    EXPECT_EQ(qor::css::readColorComponent(("0." + std::string(400, '0') + "1%").c_str()), 0);
}

// In the short form each digit is doubled, so the 8 of "#f80" becomes 0x88, which is 136. As
// hexDigitValue accepts any character, parseColor has to refuse bad digits itself.
TEST(CssColor, ParseColor)
{
    struct Case {
        const char* text;
        bool ok;
        int red, green, blue;
    } cases[] = {
        {"#ff8000", true, 255, 128, 0},
        {"#FF8000", true, 255, 128, 0},
        {"#f80", true, 255, 136, 0},
        {"#ff80", false, 0, 0, 0},
        {"#", false, 0, 0, 0},
        {"#gg0000", false, 0, 0, 0},           // not hexadecimal
        {"#12345z", false, 0, 0, 0},
        {"#f8 ", false, 0, 0, 0},
        {"orange", true, 255, 102, 0},
        {"white", true, 255, 255, 255},
        {"purple", true, 128, 0, 128},
        {"White", false, 0, 0, 0},              // names keep their case
        {"rgb(255, 0, 128)", true, 255, 0, 128},
        {"rgb(100%, 50%, 0%)", true, 255, 127, 0},
        {"rgb(300,-5,7)", true, 255, 0, 7},
        {"rgb (1,2,3) ", true, 1, 2, 3},
        {"rgb(1,,2,3)", true, 1, 2, 3}, // empty parts are dropped
        {"rgb(1,2)", false, 0, 0, 0},
        {"rgb(1,2,3,4)", false, 0, 0, 0},
        {"rgb(1,2,3", false, 0, 0, 0},
        {"rgb()", false, 0, 0, 0},
        {"rgb", false, 0, 0, 0},
        {"rgba(1,2,3)", false, 0, 0, 0},
        {"RGB(1,2,3)", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The starting values serve as a mark: a refused text must leave the caller's colour
        // exactly as it was.
        Color color{1, 2, 3};
        EXPECT_EQ(qor::css::parseColor(c.text, color), c.ok);
        if (c.ok) {
            EXPECT_EQ(color.red, c.red);
            EXPECT_EQ(color.green, c.green);
            EXPECT_EQ(color.blue, c.blue);
        } else {
            EXPECT_TRUE(color.red == 1 && color.green == 2 && color.blue == 3) << "written though refused";
        }
    }
}

} // namespace
