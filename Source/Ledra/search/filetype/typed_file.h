#pragma once
// A file open for reading in binary or in text mode, as the recognizer opens what it
// classified. Text mode delivers every CR LF pair as one LF and every other byte as it
// stands. Positions (tellg, seekg) are byte offsets in the file in both modes.

#include <cstdint>
#include <istream>
#include <streambuf>

#include "qor/file.h"
#include "qor/string.h"

class TypedFileBuffer : public std::streambuf {
public:
    TypedFileBuffer(qor::FilePointer file, bool textMode);

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios::openmode mode) override;

private:
    static constexpr std::size_t chunk = 4096;
    // The file offset of the next byte to deliver.
    int64_t position() const;

    qor::FilePointer file;
    bool textMode;
    int64_t chunkStart = 0;          // the file offset of the delivered chunk's first byte
    char delivered[chunk];
    unsigned char rawLength[chunk];  // the file bytes behind each delivered one: 1, or 2 for a folded CR LF
};

class TypedFileStream : public std::istream {
public:
    // The file must be open; its size is the one its status gave when it was opened.
    TypedFileStream(qor::FilePointer file, bool textMode, int64_t fileSize);

    bool isTextMode() const { return textMode; }
    int64_t fileSize() const { return size; }

private:
    TypedFileBuffer buffer;
    bool textMode;
    int64_t size;
};
