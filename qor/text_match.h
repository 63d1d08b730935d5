#pragma once
// Matching and splitting of C texts: the wildcard match, the split into fields and the
// lookup of a word in a list.

namespace qor {

// Case-sensitive wildcard match: '?' takes one character, '*' any run.
bool matchWildcard(const char* text, const char* pattern);
// Splits text in place at blanks, ',' and ';' (up to a NUL or line feed) into at most n fields.
int splitFields(char* text, char** fields, int n);
// Index of word in a list of texts ended by an empty text; -1 when absent.
int findStringInList(const char* word, const char* const* list);

} // namespace qor
