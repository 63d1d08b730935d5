#pragma once
// The phonetic folding of words for the fuzzy full-text search.

#include <cstddef>
#include <string>

#include "qor/string.h"

namespace qor {

// Case and phonetic folding of one word, for the fuzzy full-text search.
STRING simplifyWord(const STRING& word);
// The same folding of a word's bytes (up to length or its first NUL), appended to out:
// for a splitter that folds many words without a text apiece.
void appendSimplifiedWord(const char* word, std::size_t length, std::string& out);

} // namespace qor
