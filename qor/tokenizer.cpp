/*
 * Cuts a text into tokens with one stored offset: takeToken leaves it on the separator that ended
 * the token, or at the text's end, and getNextToken steps over that separator before it cuts
 * again.
 */
#include "qor/tokenizer.h"

#include <cstring>

#include "qor/array.h"

namespace qor {

T_STRING& T_STRING::operator=(const STRING& text)
{
    STRING::operator=(text);
    position = exhausted;
    return *this;
}

T_STRING& T_STRING::operator=(const char* text)
{
    STRING::operator=(text);
    position = exhausted;
    return *this;
}

T_STRING T_STRING::getFirstToken(const char* newSeparators, bool keepBlanks)
{
    separators = newSeparators;
    if (isEmpty()) {
        position = exhausted;
        return T_STRING();
    }
    position = 0;
    return takeToken(keepBlanks);
}

T_STRING T_STRING::getNextToken(bool keepBlanks)
{
    // The text may have been changed since the last token; a position beyond its end
    // counts as the end.
    if (position == exhausted || position >= getLength() || getText()[position] == 0) {
        position = exhausted;
        return T_STRING();
    }
    // With ',' as separator, "a,,b" gives "a" (offset 1), an empty token (offset 2), then "b"
    // (offset 4, the end).
    ++position; // exactly one separator
    return takeToken(keepBlanks);
}

T_STRING T_STRING::takeToken(bool keepBlanks)
{
    const char* start = getText() + position;
    int n = static_cast<int>(std::strcspn(start, separators ? separators : ""));
    T_STRING token(subString(position, n));
    position += n;
    if (!keepBlanks)
        token.stripBlanks();
    return token;
}

void ArrayOfStrings::createElements(STRING text, const char* separators, bool skipEmpty)
{
    // The text is a parameter by value, so it outlives clear() even when it came from this array.
    clear();
    T_STRING tokenizer(text);
    for (T_STRING token = tokenizer.getFirstToken(separators); token.getBuffer();
         token = tokenizer.getNextToken()) {
        // Tokens arrive stripped, so skipEmpty drops fields of blanks too.
        if (!(skipEmpty && token.isEmpty()))
            elementAt(size()) = token;
    }
}

} // namespace qor
