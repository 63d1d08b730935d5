#pragma once
// T_STRING: a text that splits itself into tokens at any of a set of separator
// characters. A token that is a null STRING (no buffer) ends the list; an empty token
// with a buffer is an empty field between two separators.

#include "qor/string.h"

namespace qor {

class T_STRING : public STRING {
public:
    T_STRING() = default;
    T_STRING(const char* text) : STRING(text) {}        // NOLINT: implicit by design
    T_STRING(const STRING& text) : STRING(text) {}      // NOLINT: implicit by design

    // New text starts a new tokenization.
    T_STRING& operator=(const STRING& text);
    T_STRING& operator=(const char* text);

    // Keeps the separators (the caller's text, kept alive by the caller while it
    // tokenizes) and returns the first token. Tokens are stripped of blanks unless
    // keepBlanks.
    T_STRING getFirstToken(const char* separators, bool keepBlanks = false);
    T_STRING getNextToken(bool keepBlanks = false);

private:
    // Cuts the token of the characters at position that are not separators.
    T_STRING takeToken(bool keepBlanks);

    static constexpr int exhausted = -1;

    // Offset of the separator that ended the last token, or exhausted. An offset
    // rather than a pointer, so that copies and changes of the text cannot leave it
    // pointing into a buffer that is gone.
    int position = exhausted;
    const char* separators = nullptr;
};

} // namespace qor
