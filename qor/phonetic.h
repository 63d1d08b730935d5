#pragma once
// The phonetic folding of words for the fuzzy full-text search.

#include "qor/string.h"

namespace qor {

// Case and phonetic folding of one word, for the fuzzy full-text search.
STRING simplifyWord(const STRING& word);

} // namespace qor
