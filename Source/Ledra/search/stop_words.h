#pragma once
// stop.words.txt in the storage root: the words the full-text index leaves out (a
// word as written, case-sensitive; tokens holding more than the word stay). One word
// a line; the list is held sorted by STRING::compare, each word once, and the file is
// put into that order when it is not in it already. Without a file the list is empty,
// and no file is made.

#include <istream>
#include <ostream>

#include "qor/sorted_array.h"
#include "qor/string.h"

// The stop words in STRING::compare order, each once.
using StopWordList = qor::SortedArray<qor::STRING>;

constexpr const char* stopWordsFileName = "stop.words.txt";

// The storage root followed by "stop.words.txt".
qor::STRING stopWordsFilePath();

// Adds the stream's words to the list: every line (ending at LF, CR, NUL or 0xFF)
// stripped of surrounding blanks, empty lines passed over, each word once. True when the
// stream's words do not stand in strictly ascending order (a word out of place or
// given twice), so that its file wants rewriting.
bool readStopWords(std::istream& stream, StopWordList& words);

// Each word of the list followed by CR LF.
void writeStopWords(std::ostream& stream, const StopWordList& words);

// The list of the file at path: empty when there is none or it cannot be read. A file
// out of order is replaced by the sorted list (a new file renamed over it, so that a
// failure leaves the old list whole): WriteError naming the file when that fails.
StopWordList loadStopWords(const qor::STRING& path);
