#include "qor/text_match.h"

#include <cstring>

namespace qor {

namespace {

// Whether the n pattern characters (literals and '?') match the text at t.
bool piecesMatch(const char* t, const char* pattern, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (pattern[i] != '?' && pattern[i] != t[i])
            return false;
    return true;
}

} // namespace

bool matchWildcard(const char* text, const char* pattern)
{
    if (!text)
        text = "";
    if (!pattern)
        pattern = "";
    const char* t = text;
    const char* p = pattern;
    // Up to the first star, one text character for each pattern character. When the
    // text ends first, only a last single star may be left.
    for (; *p != '*'; ++p, ++t) {
        if (!*p)
            return !*t;
        if (!*t || (*p != '?' && *p != *t))
            return false;
    }
    const char* const end = t + std::strlen(t);
    // p stands on a run of '*' and '?' (a '?' after a star requires nothing). The piece
    // after the run (a literal, then literals and '?' up to the next star) is placed
    // where it first fits: any later place leaves less text to the rest, which begins
    // with a star again. A last piece must end with the text.
    for (;;) {
        if (t == end)
            return p[0] == '*' && p[1] == 0;
        const char* piece = p;
        while (*piece == '*' || *piece == '?')
            ++piece;
        if (!*piece)
            return true;
        const char* pieceEnd = piece;
        while (*pieceEnd && *pieceEnd != '*')
            ++pieceEnd;
        const auto n = static_cast<std::size_t>(pieceEnd - piece);
        if (static_cast<std::size_t>(end - t) < n)
            return false;
        if (!*pieceEnd)
            return piecesMatch(end - n, piece, n);
        const char* const lastStart = end - n;
        const char* at = t;
        for (;; ++at) {
            at = static_cast<const char*>(std::memchr(at, *piece, static_cast<std::size_t>(lastStart - at) + 1));
            if (!at)
                return false;
            if (piecesMatch(at, piece, n))
                break;
            if (at == lastStart)
                return false;
        }
        t = at + n;
        p = pieceEnd;
    }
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
