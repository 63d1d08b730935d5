#include "qor/xml/css_styles.h"

#include "qor/array.h"
#include "qor/memory_stream.h"

namespace qor::css {

namespace {

// How a shorthand hands its words to its parts.
enum class Spread {
    byPosition, // part i takes word i
    fourSides,  // top, right, bottom, left by the number of words (sideWords)
};

struct ShorthandRow {
    Value Styles::*shorthand;
    Spread spread;
    Value Styles::*parts[4]; // null where a shorthand has fewer
};

constexpr ShorthandRow shorthands[] = {
    {&Styles::background, Spread::byPosition, {&Styles::backgroundColor, &Styles::backgroundImage, nullptr, nullptr}},
    {&Styles::border, Spread::byPosition, {&Styles::borderWidth, &Styles::borderStyle, &Styles::borderColor, nullptr}},
    {&Styles::borderLeft, Spread::byPosition,
     {&Styles::borderLeftWidth, &Styles::borderLeftStyle, &Styles::borderLeftColor, nullptr}},
    {&Styles::borderRight, Spread::byPosition,
     {&Styles::borderRightWidth, &Styles::borderRightStyle, &Styles::borderRightColor, nullptr}},
    {&Styles::borderTop, Spread::byPosition,
     {&Styles::borderTopWidth, &Styles::borderTopStyle, &Styles::borderTopColor, nullptr}},
    {&Styles::borderBottom, Spread::byPosition,
     {&Styles::borderBottomWidth, &Styles::borderBottomStyle, &Styles::borderBottomColor, nullptr}},
    {&Styles::margin, Spread::fourSides, {&Styles::marginTop, &Styles::marginRight, &Styles::marginBottom, &Styles::marginLeft}},
    {&Styles::padding, Spread::fourSides,
     {&Styles::paddingTop, &Styles::paddingRight, &Styles::paddingBottom, &Styles::paddingLeft}},
    {&Styles::borderColor, Spread::fourSides,
     {&Styles::borderTopColor, &Styles::borderRightColor, &Styles::borderBottomColor, &Styles::borderLeftColor}},
    {&Styles::borderStyle, Spread::fourSides,
     {&Styles::borderTopStyle, &Styles::borderRightStyle, &Styles::borderBottomStyle, &Styles::borderLeftStyle}},
    {&Styles::borderWidth, Spread::fourSides,
     {&Styles::borderTopWidth, &Styles::borderRightWidth, &Styles::borderBottomWidth, &Styles::borderLeftWidth}},
};

// The word (0-based) that top, right, bottom and left take, by the number of words;
// none or more than four read as four.
constexpr int sideWords[5][4] = {
    {0, 1, 2, 3}, // 0 words
    {0, 0, 0, 0},
    {0, 1, 0, 1},
    {0, 1, 2, 1},
    {0, 1, 2, 3},
};

const ShorthandRow* findShorthand(Value Styles::*member)
{
    for (const ShorthandRow& row : shorthands) {
        if (row.shorthand == member)
            return &row;
    }
    return nullptr;
}

// The first character that is neither white space nor inside a comment; 0 at the end.
char skipBlanksAndComments(std::istream& in)
{
    for (;;) {
        const char c = skipBlanks(in);
        if (c != '/' || in.peek() != '*')
            return c;
        in.get();
        skipComment(in);
    }
}

// Drops the rest of a declaration: up to its ';', or up to the '}' that ends the block,
// which stays in the stream.
void skipDeclaration(std::istream& in)
{
    for (char c = readChar(in); c != 0 && c != ';'; c = readChar(in)) {
        if (c == '}') {
            in.unget();
            return;
        }
    }
}

} // namespace

const PropertyRow* findProperty(const STRING& name)
{
    const CI_STRING key(name);
    for (const PropertyRow& row : propertyTable) {
        if (key == row.name)
            return &row;
    }
    return nullptr;
}

void Styles::readDeclarations(std::istream& in, bool lowerCase)
{
    for (;;) {
        char c = skipBlanksAndComments(in);
        if (c == 0 || c == '}')
            return;
        if (c == ';') // an empty declaration
            continue;
        in.unget();
        const STRING name = readToken(in, lowerCase);
        c = skipBlanksAndComments(in);
        if (c != ':') {
            // Without its ':' a declaration is dropped alone; the block goes on after it.
            if (c == 0 || c == '}')
                return;
            if (c != ';')
                skipDeclaration(in);
            continue;
        }
        const Value value = readValue(in);
        if (const PropertyRow* row = findProperty(name)) {
            this->*row->member = value;
            if (row->flags & shorthandProperty)
                expandShorthand(row->member);
        }
    }
}

void Styles::readStyleText(const STRING& text, bool lowerCase)
{
    STRING source(text); // the stream reads it in place
    iSTRINGstream in(source);
    readDeclarations(in, lowerCase);
}

void Styles::expandShorthand(Value Styles::*shorthand)
{
    const ShorthandRow* row = findShorthand(shorthand);
    if (!row)
        return;
    ArrayOfStrings words;
    words.createArguments((this->*shorthand).text.getText(),
                          ArrayOfStrings::doubleQuotes | ArrayOfStrings::singleQuotes |
                              ArrayOfStrings::parentheses | ArrayOfStrings::brackets);
    auto word = [&words](int i) { return static_cast<uint32_t>(i) < words.size() ? words[i] : STRING(); };
    const int n = words.size() < 5 ? static_cast<int>(words.size()) : 4;
    for (int i = 0; i < 4 && row->parts[i]; ++i) {
        Value part;
        part.text = word(row->spread == Spread::fourSides ? sideWords[n][i] : i);
        part.fromShorthand = true; // a shorthand's importance stays with it
        this->*row->parts[i] = part;
    }
    // The parts of border are shorthands themselves.
    for (int i = 0; i < 4 && row->parts[i]; ++i) {
        if (findShorthand(row->parts[i]))
            expandShorthand(row->parts[i]);
    }
}

int Styles::getTextDecoration() const
{
    // Most elements have none: the layout asks at every run it measures.
    if (textDecoration.text.isEmpty())
        return 0;
    if (textDecoration.text == "none")
        return textDecorationNone;
    ArrayOfStrings words;
    words.createElements(textDecoration.text, " ", true);
    int flags = 0;
    for (uint32_t i = 0; i < words.size(); ++i) {
        if (words[i] == "none")
            flags = textDecorationNone;
        else if (words[i] == "underline")
            flags |= textDecorationUnderline;
        else if (words[i] == "line-through")
            flags |= textDecorationLineThrough;
    }
    return flags;
}

} // namespace qor::css
