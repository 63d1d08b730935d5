#include "qor/text_match.h"

#include <cstring>
#include <utility>
#include <vector>

namespace qor {

bool matchWildcard(const char* text, const char* pattern)
{
    // The match of text from t against pattern from p is a function of (t, p) only, so
    // it is computed row by row from the end of the text: O(length x pattern) time
    // instead of the exponential backtracking over every star.
    if (!text)
        text = "";
    if (!pattern)
        pattern = "";
    const std::size_t textLength = std::strlen(text);
    const std::size_t patternLength = std::strlen(pattern);

    // Where the run of '*' and '?' after a star ends.
    std::vector<std::size_t> afterStars(patternLength + 1, patternLength);
    for (std::size_t p = patternLength; p-- > 0;) {
        if (pattern[p] == '*' || pattern[p] == '?')
            afterStars[p] = p + 1 < patternLength ? afterStars[p + 1] : patternLength;
        else
            afterStars[p] = p;
    }

    // matchRow[p]: text from t matches pattern from p. anyRow[p]: some t' >= t does
    // (the candidates a star tries). "next" is the row of t + 1.
    std::vector<char> matchRow(patternLength + 1), anyRow(patternLength + 1);
    std::vector<char> nextMatch(patternLength + 1), nextAny(patternLength + 1, 0);
    for (std::size_t t = textLength + 1; t-- > 0;) {
        for (std::size_t p = patternLength + 1; p-- > 0;) {
            bool result;
            if (t == textLength) {
                // The text has ended: only the pattern's end, or a last single star, fits.
                result = p == patternLength || (p + 1 == patternLength && pattern[p] == '*');
            } else if (p == patternLength) {
                result = false;
            } else if (pattern[p] == '*') {
                std::size_t q = afterStars[p];
                result = q == patternLength || anyRow[q];
            } else {
                result = (pattern[p] == '?' || pattern[p] == text[t]) && nextMatch[p + 1];
            }
            matchRow[p] = result;
            // Stars always look at literal characters, whose rows are done by now.
            anyRow[p] = t < textLength && (result || nextAny[p]);
        }
        std::swap(matchRow, nextMatch);
        std::swap(anyRow, nextAny);
    }
    return nextMatch[0];
}

int splitFields(char* text, char** fields, int n)
{
    if (!text || !*text || n <= 0)
        return 0;
    int count = 1;
    fields[0] = text;
    for (char* p = text; *p && *p != '\n'; ++p) {
        if (*p == ' ' || *p == ',' || *p == ';') {
            *p = 0;
            if (count == n)
                break;
            fields[count++] = p + 1;
        }
    }
    return count;
}

int findStringInList(const char* word, const char* const* list)
{
    if (!word || !*word || !list)
        return -1;
    for (int i = 0; list[i] && *list[i]; ++i)
        if (std::strcmp(list[i], word) == 0)
            return i;
    return -1;
}

} // namespace qor
