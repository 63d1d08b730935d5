/*
 * Feeds a C file to std::istream in chunks, folding CR LF in text mode. underflow notes how many
 * file bytes stand behind each delivered one, and seekoff uses these lengths to work in true file
 * offsets. A seek empties the chunk, so the next read refills it from the new place.
 */
#include "Source/Ledra/search/filetype/typed_file.h"

#include <cstdio>
#include <utility>

TypedFileBuffer::TypedFileBuffer(qor::FilePointer file, bool textMode) : file(std::move(file)), textMode(textMode)
{
    setg(delivered, delivered, delivered);
}

// With "a CR LF b" from offset 0, having delivered 'a' and the LF gives 1 + 2 = 3, the offset of
// 'b'.
int64_t TypedFileBuffer::position() const
{
    int64_t at = chunkStart;
    for (const char* c = eback(); c < gptr(); ++c)
        at += rawLength[c - eback()];
    return at;
}

TypedFileBuffer::int_type TypedFileBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    chunkStart = ftello(file.get());
    if (chunkStart < 0)
        return traits_type::eof();
    char raw[chunk];
    const std::size_t got = std::fread(raw, 1, chunk, file.get());
    std::size_t n = 0;
    for (std::size_t i = 0; i < got; ++i, ++n) {
        rawLength[n] = 1;
        delivered[n] = raw[i];
        if (!textMode || raw[i] != '\r')
            continue;
        if (i + 1 < got) {
            if (raw[i + 1] == '\n') {
                delivered[n] = '\n';
                rawLength[n] = 2;
                ++i;
            }
            continue;
        }
        // A CR that ends the chunk: the next byte of the file decides.
        const int next = std::fgetc(file.get());
        if (next == '\n') {
            delivered[n] = '\n';
            rawLength[n] = 2;
        } else if (next != EOF) {
            std::ungetc(next, file.get());
        }
    }
    setg(delivered, delivered, delivered + n);
    return n == 0 ? traits_type::eof() : traits_type::to_int_type(delivered[0]);
}

TypedFileBuffer::pos_type TypedFileBuffer::seekoff(off_type offset, std::ios::seekdir direction,
                                                   std::ios::openmode mode)
{
    if (!(mode & std::ios::in))
        return pos_type(off_type(-1));
    int64_t target = offset;
    if (direction == std::ios::cur) {
        // The C file already stands behind the whole chunk, so the reader's place must come from
        // position().
        target += position();
    } else if (direction == std::ios::end) {
        if (fseeko(file.get(), 0, SEEK_END) != 0)
            return pos_type(off_type(-1));
        target += ftello(file.get());
    }
    if (target < 0 || fseeko(file.get(), target, SEEK_SET) != 0)
        return pos_type(off_type(-1));
    chunkStart = target;
    setg(delivered, delivered, delivered);
    return pos_type(target);
}

TypedFileBuffer::pos_type TypedFileBuffer::seekpos(pos_type position, std::ios::openmode mode)
{
    return seekoff(off_type(position), std::ios::beg, mode);
}

TypedFileStream::TypedFileStream(qor::FilePointer file, bool textMode, int64_t fileSize)
    : std::istream(nullptr), buffer(std::move(file), textMode), textMode(textMode), size(fileSize)
{
    // The base is constructed before the buffer member, so it starts with null; setting the buffer
    // here also clears the bad state that null caused.
    rdbuf(&buffer);
}
