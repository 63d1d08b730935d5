#pragma once
// Line comparison of two text files: how two lines compare (qor/diff_files.cpp) and the
// matcher that pairs them (qor/line_matcher.cpp). Only a small record per line is held
// while the lines are matched; texts are read again from the files (RFILE, qor/rfile.h)
// whenever they are needed.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qor/string.h"

namespace qor {

// One line of a compared file.
struct DiffLine {
    int32_t line;        // from 0 in file order
    int32_t partner;     // the paired line of the other file, -1 while unpaired
    uint32_t hash;
    // A second hash of the line as it is compared, so that lines whose hashes collide
    // are told apart without reading their texts again; equal lines have equal ones.
    uint32_t fingerprint;
    uint32_t length;     // of the line's text as read, without its line end
    int64_t offset;      // of the line's first byte in its file
};

// Every line of both files once, in file order, each as a mark, its text and LF: "  " for a
// line in both files (the first file's text), "-<" only in the first, "+>" only in the second.
// Throws OpenReadError, ReadError or AllocError.
STRING diffFiles(const STRING& file1, const STRING& file2);

namespace detail {
// The hash by which lines are matched before their texts are compared: each character
// weighed by its position, a run of white space between words adding one, white space
// at the end ignored.
uint32_t diffLineHash(const char* text, std::size_t length);
// The line's fingerprint: FNV-1a over its indentation width and its compared part,
// every white-space character taken as a blank.
uint32_t diffLineFingerprint(const char* text, std::size_t length);
// Both, from one pass over the line.
struct DiffLineHashes {
    uint32_t hash;
    uint32_t fingerprint;
};
DiffLineHashes diffLineHashes(const char* text, std::size_t length);
// The hashes of two lines, taken side by side in one pass.
std::pair<DiffLineHashes, DiffLineHashes> diffLineHashesOfTwo(std::string_view first, std::string_view second);
// Whether two lines count as equal: the same leading indentation width, the same
// characters, white space matching white space one for one, trailing white space
// ignored. Lines equal by this rule always have equal hashes and fingerprints.
bool sameDiffLine(std::string_view a, std::string_view b);
} // namespace detail

} // namespace qor
