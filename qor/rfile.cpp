#include "qor/rfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qor/detail/byte_scan.h"
#include "qor/detail/os.h"
#include "qor/detail/text_builder.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

int readAll(int handle, int count, char* buffer)
{
    int got = 0;
    while (got < count) {
        const ssize_t n = os::read(handle, buffer + got, static_cast<std::size_t>(count - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<int>(n);
    }
    return got;
}

void RFILE::open(const STRING& name)
{
    close();
    handle = os::open(systemName(name), O_RDONLY);
    if (handle < 0)
        throw OpenReadError(name, errno);
    endFlag = false;
    position = 0;
    count = 0;
    lineEnd = unknownLineEnd;
    bufferStart = 0;
}

RFILE::~RFILE()
{
    close();
    dropReturned();
}

void RFILE::dropReturned()
{
    // The count is 1 when the caller's STRING has gone: nobody else can share it then.
    if (returned && (returned->usageCount() == 1 || returned->dropUsage() <= 0))
        buffer::free(returned);
    returned = nullptr;
}

void RFILE::close()
{
    if (handle >= 0)
        os::close(handle);
    handle = -1;
    endFlag = true;
}

void RFILE::fill()
{
    const int n = readAll(handle, bufferSize, buffer);
    if (n < 0)
        throw ReadError("", errno);
    count = n;
    position = 0;
}

int RFILE::readChar()
{
    if (position >= count) {
        bufferStart += count;
        fill();
    }
    if (position < count)
        return static_cast<signed char>(buffer[position]);
    endFlag = true;
    return -1;
}

bool RFILE::nextIs(char c)
{
    const int next = readChar();
    if (endFlag || next != c)
        return false;
    ++position;
    return true;
}

bool RFILE::endsLine(char other, int32_t alone, int32_t paired)
{
    if (lineEnd == unknownLineEnd) {
        lineEnd = nextIs(other) ? paired : alone;
        return true;
    }
    if (lineEnd == alone)
        return true;
    if (lineEnd == paired) {
        nextIs(other);
        return true;
    }
    return false; // a stray byte of the other kind of line end is dropped
}

std::string_view RFILE::nextLine()
{
    line.clear();
    lineHigh = false;
    bool ended = false;
    while (!endFlag && !ended) {
        if (position >= count) {
            readChar(); // refills, or sets the end flag
            if (endFlag)
                break;
        }
        // The bytes up to the next line end go in at once.
        const char* from = buffer + position;
        const char* stop = detail::findFirstOfNotingHigh(from, buffer + count, lineHigh, '\n', '\r');
        const std::string_view part(from, static_cast<std::size_t>(stop - from));
        position = static_cast<int32_t>(stop - buffer);
        if (position == count) {
            line.append(part);
            continue;
        }
        ++position;
        // With the byte after the line end in the buffer as well, telling whether the line
        // ends needs no refill: a line that lies wholly in the buffer is left there.
        const bool inPlace = line.empty() && position < count;
        if (!inPlace)
            line.append(part);
        if (*stop == '\n')
            ended = endsLine('\r', lfLineEnd, lfCrLineEnd);
        else
            ended = endsLine('\n', crLineEnd, crLfLineEnd);
        if (inPlace) {
            if (ended)
                return part;
            line.append(part); // a stray line-end byte: the line goes on
        }
    }
    // A line counts when it has text or a line end, even when the look past its line end
    // found the end of the data.
    if (endFlag && (ended || !line.empty()))
        endFlag = false;
    return line;
}

STRING RFILE::readLine()
{
    return withAllocError([this] {
        const std::string_view text = nextLine();
        STRING result;
        if (text.empty())
            return result;
        // The block a text of this length is made with in one piece.
        const uint32_t size = detail::TextBuilder::roomFor(text.size());
        const std::size_t needed = sizeof(STRING::Buffer) + size + 1;
        // The last line's block is taken again when the caller holds it no more and it
        // is not much larger than this line needs (as a text that shrinks keeps its room).
        const bool reuse = returned && returned->usageCount() == 1 && needed <= returnedRoom &&
                           (returnedRoom < 4096 || returnedRoom <= 2 * needed);
        if (!reuse) {
            dropReturned();
            returned = buffer::setMinSize(nullptr, size);
            returnedRoom = needed;
        }
        STRING::Buffer* b = returned;
        b->capacity = size;
        b->minSize = size;
        b->length = static_cast<uint32_t>(text.size());
        std::memcpy(b->text(), text.data(), text.size());
        b->text()[text.size()] = 0;
        b->charSet = lineHigh ? STRING::ansiCharSet : STRING::asciiCharSet;
        // Nobody else holds the block: the counts are set, not changed under a lock.
        b->usage = 0;
        result.setBuffer(b);
        b->usage = 2; // the result's share and the reader's
        return result;
    });
}

void RFILE::seek(int64_t offset)
{
    endFlag = false;
    if (offset >= bufferStart && offset < bufferStart + count) {
        position = static_cast<int32_t>(offset - bufferStart);
        return;
    }
    // Going backwards (the scan of trailing lines), the lines before the target stay in
    // the buffer too.
    const int64_t start = offset < bufferStart ? std::max<int64_t>(0, offset - bufferSize * 3 / 4) : offset;
    if (os::seek(handle, static_cast<off_t>(start)) < 0)
        throw ReadError("", errno);
    bufferStart = start;
    fill();
    position = static_cast<int32_t>(std::min<int64_t>(offset - start, count));
}

} // namespace qor
