#pragma once
// The splitting of one text into the keys of the full-text index, as the background
// program's index threads do it for every text version they read.
//
// The text is classified byte by byte by the library's Windows-1252 class table, up to
// its first NUL, whatever the bytes are (a UTF-8 text too). A word is a run of letters;
// a token a run of bytes that are not separators (white space or control). Each word
// that is not a stop word gives, at its start and length:
//   - the word itself;
//   - a blank followed by simplifyWord of the word, when that differs from the word in
//     more than letter case;
//   - the word in lower case followed by a blank, when it holds an upper-case letter.
// A token gives only itself, and only when it holds a letter, differs from the last
// word that ended in it and is not a stop word. Stop words compare exactly, case and
// all.
//
// The keys carry no character-set tag: words read from index.dat have none, and one
// tagged UTF-8 would compare in its converted form and stand out of order.

#include "Source/Ledra/search/stop_words.h"
#include "qor/string.h"
#include "qor/word_index.h"

// The keys of the text in STRING::compare order, each with its positions in order,
// each position once. Reads nothing but its arguments; threads may split at once over
// one stop-word list.
qor::StringIndex buildStringIndex(const qor::STRING& text, const StopWordList& stopWords);
