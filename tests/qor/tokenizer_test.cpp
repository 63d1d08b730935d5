/*
 * Cuts separated texts into tokens through T_STRING and into elements through ArrayOfStrings, and
 * compares the results with expected lists. The table cases go through tokenize(), which calls
 * getFirstToken() once and getNextToken() until a null token comes. The TokenizerState tests look
 * at the position that a T_STRING carries between those calls when it is copied, changed or
 * assigned anew. Tokens are compared as optional strings, which keeps an empty token apart from
 * the null token that ends the text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "qor/array.h"
#include "qor/string.h"
#include "qor/tokenizer.h"

namespace {

using qor::STRING;
using qor::T_STRING;

// A token as the test sees it: nullopt for a null token, else its bytes.
using Token = std::optional<std::string>;

// The buffer, not the length, tells the two kinds apart: an empty token has a buffer and gives an
// empty string, while a null token has none and ends the loop in tokenize().
Token view(const STRING& token)
{
    if (!token.getBuffer())
        return std::nullopt;
    return std::string(token.getText(), static_cast<std::size_t>(token.getLength()));
}

// Every token up to and including the first null one.
std::vector<Token> tokenize(T_STRING& text, const char* separators, bool keepBlanks)
{
    std::vector<Token> tokens{view(text.getFirstToken(separators, keepBlanks))};
    // The separators go to the first call alone, as the text keeps them, but keepBlanks is passed
    // each time. The limit of 50 turns a missing null token into a failed comparison instead of an
    // endless loop.
    while (tokens.back() && tokens.size() < 50)
        tokens.push_back(view(text.getNextToken(keepBlanks)));
    return tokens;
}

struct TokenCase {
    const char* text;
    const char* separators;
    bool keepBlanks;
    std::vector<Token> tokens;
};

// GoogleTest finds this by its name and prints the case with it when a test fails. Null pointers
// are replaced because streaming a null char pointer is undefined.
void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << '"' << (c.text ? c.text : "(null)") << "\" over \"" << (c.separators ? c.separators : "(null)")
        << '"' << (c.keepBlanks ? " keeping blanks" : "");
}

class Tokenizer : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, GivesTheTokensThenANullToken)
{
    const TokenCase& c = GetParam();
    T_STRING text(c.text);
    EXPECT_EQ(tokenize(text, c.separators, c.keepBlanks), c.tokens);
}

const auto null = std::nullopt;

// A text with n separators gives n + 1 tokens, so ",," gives three empty ones. An empty or null
// text gives none, while a text of blanks still gives one, trimmed to nothing unless blanks are
// kept. Without separators the whole text is one token.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Tokenizer,
    testing::Values(
        TokenCase{"a, b;;c", ",;", false, {"a", "b", "", "c", null}},
        TokenCase{"a, b;;c", ",;", true, {"a", " b", "", "c", null}},
        TokenCase{",a", ",", false, {"", "a", null}},
        TokenCase{"a,", ",", false, {"a", "", null}},
        TokenCase{",", ",", false, {"", "", null}},
        TokenCase{",,", ",", false, {"", "", "", null}},
        TokenCase{"", ",", false, {null}},
        TokenCase{nullptr, ",", false, {null}},
        TokenCase{"   ", ",", false, {"", null}},
        TokenCase{"   ", ",", true, {"   ", null}},
        TokenCase{"abc", ",", false, {"abc", null}},
        TokenCase{" x\t, y \n", ",", false, {"x", "y", null}},
        TokenCase{"a b", "", false, {"a b", null}},
        TokenCase{"a b", nullptr, false, {"a b", null}},
        // Only one separator is skipped between tokens, so a run of blanks as
        // separators gives empty tokens.
        TokenCase{"a  b", " ", false, {"a", "", "b", null}}));

TEST(TokenizerState, NextTokenWithoutFirstTokenIsNull)
{
    T_STRING text("a,b");
    EXPECT_EQ(view(text.getNextToken()), null);
}

TEST(TokenizerState, ATokenIsATextOfItsOwnWithoutPosition)
{
    T_STRING text("ab,cd");
    T_STRING token = text.getFirstToken(",");
    EXPECT_EQ(view(token.getNextToken()), null);
    EXPECT_EQ(view(text.getNextToken()), Token("cd"));
}

TEST(TokenizerState, TokenizingLeavesTheTextSharedAndUnchanged)
{
    STRING source("one;two");
    T_STRING text(source);
    tokenize(text, ";", false);
    EXPECT_EQ(text.getBuffer(), source.getBuffer());
    // The two users are source and text; the tokens leave no reference to this buffer behind.
    EXPECT_EQ(source.getBuffer()->usage, 2);
    EXPECT_STREQ(source.getText(), "one;two");
}

TEST(TokenizerState, ACopyGoesOnFromTheSamePlaceOnItsOwn)
{
    auto original = std::make_unique<T_STRING>(STRING("a,b,c"));
    EXPECT_EQ(view(original->getFirstToken(",")), Token("a"));
    T_STRING copy(*original);
    T_STRING assigned;
    assigned = *original;
    // The original moves on first, so the copies prove below that they still stand before b.
    EXPECT_EQ(view(original->getNextToken()), Token("b"));
    original.reset(); // the copies hold the text themselves
    for (T_STRING* t : {&copy, &assigned}) {
        EXPECT_EQ(view(t->getNextToken()), Token("b"));
        EXPECT_EQ(view(t->getNextToken()), Token("c"));
        EXPECT_EQ(view(t->getNextToken()), null);
    }
}

TEST(TokenizerState, ChangedTextDoesNotLeaveTheEnd)
{
    T_STRING text("abc,def,ghi");
    EXPECT_EQ(view(text.getFirstToken(",")), Token("abc"));
    text.setLength(2); // the position is now beyond the end
    EXPECT_EQ(view(text.getNextToken()), null);

    T_STRING copy("abc,def");
    EXPECT_EQ(view(copy.getFirstToken(",")), Token("abc"));
    copy.appendText(",xyz"); // unshares and may move the buffer
    EXPECT_EQ(view(copy.getNextToken()), Token("def"));
    EXPECT_EQ(view(copy.getNextToken()), Token("xyz"));
}

TEST(TokenizerState, NewTextStartsOver)
{
    T_STRING text("a,b");
    text.getFirstToken(",");
    text = "x,y";
    // A position kept from the old text would give y here, since both texts have the same layout.
    EXPECT_EQ(view(text.getNextToken()), null);
    EXPECT_EQ(tokenize(text, ",", false), (std::vector<Token>{"x", "y", null}));
    text = STRING("p;q");
    EXPECT_EQ(view(text.getNextToken()), null);
    EXPECT_EQ(tokenize(text, ";", false), (std::vector<Token>{"p", "q", null}));
}

struct ElementsCase {
    const char* text;
    const char* separators;
    bool skipEmpty;
    std::vector<std::string> elements;
};

TEST(CreateElements, SplitsTrimsAndSkips)
{
    // Emptiness is judged after trimming: the blank text gives one empty element, or none with
    // skipEmpty. The comma at the end of "a, b,,c," likewise counts as a separator before a fifth,
    // empty element.
    for (const ElementsCase& c : {ElementsCase{"a, b,,c,", ",", false, {"a", "b", "", "c", ""}},
                                  ElementsCase{"a, b,,c,", ",", true, {"a", "b", "c"}},
                                  ElementsCase{"", ",", false, {}},
                                  ElementsCase{nullptr, ",", false, {}},
                                  ElementsCase{"   ", ",", false, {""}},
                                  ElementsCase{"   ", ",", true, {}},
                                  ElementsCase{" x ;y, z", ",;", false, {"x", "y", "z"}}}) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        qor::ArrayOfStrings list;
        list.createElements(STRING(c.text), c.separators, c.skipEmpty);
        std::vector<std::string> got;
        for (uint32_t i = 0; i < list.size(); ++i) {
            // An empty element is a text with a buffer, not a null string.
            EXPECT_NE(list[i].getBuffer(), nullptr);
            got.emplace_back(list[i].getText());
        }
        EXPECT_EQ(got, c.elements);
    }
}

TEST(CreateElements, ReplacesTheContentsAndLeavesTheTextAlone)
{
    qor::ArrayOfStrings list;
    list.createElements(STRING("1,2,3,4"), ",", false);
    STRING text("only");
    // The text has no separator and becomes a single element; the four from the first call must be
    // gone.
    list.createElements(text, ",", false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].getText(), "only");
    EXPECT_STREQ(text.getText(), "only");
}

} // namespace
