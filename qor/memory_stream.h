#pragma once
// Input streams over a text or a byte buffer already in memory. The stream reads the
// caller's container in place: nothing is copied at construction, and every refill sees
// the container's current length. The container must outlive the stream.

#include <cstdint>
#include <istream>
#include <streambuf>

#include "qor/array.h"
#include "qor/string.h"

namespace qor {

// How the stream buffer reads and extends each kind of container.
template <class Container>
struct MemoryStreamContainer;

template <>
struct MemoryStreamContainer<STRING> {
    static uint32_t length(const STRING& s) { return static_cast<uint32_t>(s.getLength()); }
    // Read-only access: a shared text is never copied.
    static const char* data(const STRING& s) { return s.getText(); }
    static void append(STRING& s, char c) { s.appendChar(c, 1); }
};

template <>
struct MemoryStreamContainer<ArrayOfData> {
    static uint32_t length(const ArrayOfData& a) { return a.size(); }
    static const char* data(const ArrayOfData& a) { return a.getStorage(); }
    static void append(ArrayOfData& a, char c) { a.elementAt(a.size()) = c; }
};

template <class Container, class CharT = char>
class BasicMemoryStreamBuf : public std::basic_streambuf<CharT> {
    static_assert(sizeof(CharT) == 1, "the containers hold bytes");
    using Access = MemoryStreamContainer<Container>;
    using Base = std::basic_streambuf<CharT>;

public:
    using typename Base::int_type;
    using typename Base::off_type;
    using typename Base::pos_type;
    using typename Base::traits_type;

    static constexpr uint32_t putbackSize = 8;
    static constexpr uint32_t bufferSize = 8;

    explicit BasicMemoryStreamBuf(Container& container) : container(&container)
    {
        this->setg(transfer(), transfer(), transfer());
        this->setp(putArea, putArea + bufferSize);
    }

protected:
    int_type underflow() override
    {
        appendPut(); // what was put meanwhile is read at the end
        const uint32_t length = Access::length(*container);
        if (readPosition >= length)
            return traits_type::eof();
        bufferBase = readPosition;
        const uint32_t n = length - readPosition < bufferSize ? length - readPosition : bufferSize;
        const char* source = Access::data(*container) + readPosition;
        for (uint32_t i = 0; i < n; ++i)
            transfer()[i] = static_cast<CharT>(source[i]);
        readPosition += n;
        this->setg(transfer(), transfer(), transfer() + n);
        return traits_type::to_int_type(*this->gptr());
    }

    std::streamsize showmanyc() override
    {
        return static_cast<std::streamsize>(Access::length(*container)) - logicalPosition();
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override
    {
        if (which & std::ios_base::in) {
            uint32_t target = static_cast<uint32_t>(offset);
            if (direction == std::ios_base::cur)
                target += static_cast<uint32_t>(logicalPosition());
            else if (direction == std::ios_base::end)
                target += Access::length(*container);
            readPosition = target;
            dropAreas();
        } else {
            sync();
        }
        return reportedPosition();
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        if (which & std::ios_base::in) {
            readPosition = static_cast<uint32_t>(static_cast<off_type>(position));
            dropAreas();
        } else {
            sync();
        }
        return reportedPosition();
    }

    // Room in front of the loaded characters takes up to putbackSize characters. Without
    // a character to store (unget), the container's character before the logical
    // position is given back; there is none at the start.
    int_type pbackfail(int_type c) override
    {
        if (this->gptr() <= area)
            return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            const int64_t position = logicalPosition();
            if (position <= 0 || position > Access::length(*container))
                return traits_type::eof();
            c = traits_type::to_int_type(static_cast<CharT>(Access::data(*container)[position - 1]));
        }
        CharT* at = this->gptr() - 1;
        *at = traits_type::to_char_type(c);
        this->setg(at, at, this->egptr());
        return c;
    }

    int_type overflow(int_type c) override
    {
        sync();
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::eof();
        *this->pptr() = traits_type::to_char_type(c);
        this->pbump(1);
        return c;
    }

    // Appends what was put and drops the loaded characters; reading goes on where it
    // stood, so nothing loaded and not yet taken is lost.
    int sync() override
    {
        // Characters put back in front of the start have no place to go on from.
        const int64_t position = logicalPosition();
        readPosition = position < 0 ? 0 : static_cast<uint32_t>(position);
        dropAreas();
        return 0;
    }

private:
    void appendPut()
    {
        for (CharT* p = this->pbase(); p < this->pptr(); ++p)
            Access::append(*container, static_cast<char>(*p));
        this->setp(putArea, putArea + bufferSize);
    }

    // Reading goes on at the read position: nothing is loaded, nothing lies before.
    void dropAreas()
    {
        appendPut();
        this->setg(transfer(), transfer(), transfer());
    }

    CharT* transfer() { return area + putbackSize; }

    // The index of the next character delivered: the buffer base plus the distance of
    // the get pointer from the transfer buffer while characters are loaded, the read
    // position itself when the get area is empty.
    int64_t logicalPosition()
    {
        return static_cast<int64_t>(readPosition) - (this->egptr() - this->gptr());
    }

    pos_type reportedPosition() const
    {
        if (readPosition == 0xFFFFFFFFu)
            return pos_type(off_type(-1));
        return pos_type(off_type(readPosition));
    }

    CharT area[putbackSize + bufferSize] = {};
    // Characters put wait here, apart from the loaded ones, until they are appended.
    CharT putArea[bufferSize] = {};
    Container* container;
    uint32_t readPosition = 0;
    uint32_t bufferBase = 0;
};

template <class Container, class CharT = char>
class BasicIMemoryStream : public std::basic_istream<CharT> {
public:
    explicit BasicIMemoryStream(Container& container)
        : std::basic_istream<CharT>(nullptr), buffer(container)
    {
        this->init(&buffer);
    }
    BasicIMemoryStream(const BasicIMemoryStream&) = delete;
    BasicIMemoryStream& operator=(const BasicIMemoryStream&) = delete;
    ~BasicIMemoryStream() override { buffer.pubsync(); }

    BasicMemoryStreamBuf<Container, CharT>* rdbuf() { return &buffer; }

private:
    BasicMemoryStreamBuf<Container, CharT> buffer;
};

using iSTRINGstream = BasicIMemoryStream<STRING>;
using iBinaryStream = BasicIMemoryStream<ArrayOfData>;

// Made once, in memory_stream.cpp.
extern template class BasicMemoryStreamBuf<STRING>;
extern template class BasicMemoryStreamBuf<ArrayOfData>;
extern template class BasicIMemoryStream<STRING>;
extern template class BasicIMemoryStream<ArrayOfData>;

} // namespace qor
