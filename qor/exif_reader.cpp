/*
 * Fills an ExifMetaData from a TIFF stream, or from the EXIF segment of a JPEG. A TIFF header is
 * looked for at the start of the stream, then in the first APP1 segment; its position is the base
 * of the offsets in the directories, and its first bytes give the byte order. Reader then walks
 * the directory chain, following pointers to further directories, and looks up each entry in a
 * table whose field pointer selects how the value is read. Every step shares one Bytes object and
 * its position, so code that needs a place seeks to it first. Missing metadata gives false, while
 * some kinds of cut-off data throw ReadError and leave the fields set so far in the record.
 */
#include "qor/exif_reader.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <set>
#include <variant>

#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/wide_string.h"

namespace qor {

namespace {

// ---- The fields and the entries that fill them ------------------------------------------

namespace FieldType {
// Not a type an entry should have: it marks a row without a second accepted type.
constexpr uint16_t none = 0;
constexpr uint16_t ascii = 2;
constexpr uint16_t shortValue = 3;
constexpr uint16_t longValue = 4;
constexpr uint16_t rational = 5;
constexpr uint16_t undefined = 7;
constexpr uint16_t signedRational = 10;
} // namespace FieldType

namespace Tag {
// The value of an entry with one of the two pointer tags is the offset of another directory, so
// these tags have no row in the table.
constexpr uint16_t exifPointer = 34665;
constexpr uint16_t gpsPointer = 34853;
constexpr uint16_t userComment = 37510;
} // namespace Tag

// Because 0 stands for any count, a row cannot demand a count of 0.
constexpr uint32_t anyCount = 0;

using Field = std::variant<STRING ExifMetaData::*, Fraction ExifMetaData::*, std::array<Fraction, 6> ExifMetaData::*,
                           std::array<Fraction, 4> ExifMetaData::*, int16_t ExifMetaData::*, int32_t ExifMetaData::*,
                           uint8_t ExifMetaData::*, std::array<char, 5> ExifMetaData::*,
                           std::array<uint8_t, 4> ExifMetaData::*, ArrayOfData ExifMetaData::*>;

// A field of the record and the entries that set it: the tag, the field type (or
// either of two) and the count (anyCount: whatever it is).
struct Row {
    uint16_t tag;
    uint16_t type;
    uint16_t otherType;
    uint32_t count;
    // The member type held here picks the lambda in Reader::interpret, so a field of a new type
    // needs both an alternative in Field and a lambda there.
    Field field;
};

using M = ExifMetaData;
constexpr uint16_t A = FieldType::ascii, S = FieldType::shortValue, L = FieldType::longValue,
                   R = FieldType::rational, U = FieldType::undefined, SR = FieldType::signedRational,
                   N = FieldType::none;

// Each tag has one row, and rowOf stops at the first row of a tag, so a second row would have no
// effect. The counts 6 and 4 of the rational arrays must agree with the numbers passed to
// readRationals, and the count 4 of the byte arrays with the four bytes copied from the entry.
const Row rows[] = {
    {306, A, N, anyCount, &M::DateTime},
    {270, A, N, anyCount, &M::ImageDescription},
    {271, A, N, anyCount, &M::Make},
    {272, A, N, anyCount, &M::Model},
    {305, A, N, anyCount, &M::Software},
    {315, A, N, anyCount, &M::Artist},
    {33432, A, N, anyCount, &M::Copyright},
    {282, R, N, 1, &M::XResolution},
    {283, R, N, 1, &M::YResolution},
    {532, R, N, 6, &M::ReferenceBlackWhite},
    {274, S, N, 1, &M::Orientation},
    {296, S, N, 1, &M::ResolutionUnit},
    {531, S, N, 1, &M::YCbCrPositioning},
    {259, S, N, 1, &M::Compression},
    {36867, A, N, anyCount, &M::DateTimeOriginal},
    {36868, A, N, anyCount, &M::DateTimeDigitized},
    {37520, A, N, anyCount, &M::SubSecTime},
    {37521, A, N, anyCount, &M::SubSecTimeOriginal},
    {37522, A, N, anyCount, &M::SubSecTimeDigitized},
    {Tag::userComment, U, A, anyCount, &M::UserComment}, // UNDEFINED only with a count over 7
    {42036, A, N, anyCount, &M::LensModel},
    {33434, R, N, 1, &M::ExposureTime},
    {33437, R, N, 1, &M::FNumber},
    {37377, SR, N, 1, &M::ShutterSpeedValue},
    {37378, R, N, 1, &M::ApertureValue},
    {37380, SR, N, 1, &M::ExposureBiasValue},
    {37381, R, N, 1, &M::MaxApertureValue},
    {37382, R, N, 1, &M::SubjectDistance},
    {37386, R, N, 1, &M::FocalLength},
    {41493, R, N, 1, &M::ExposureIndex},
    {41988, R, N, 1, &M::DigitalZoomRatio},
    {42034, R, N, 4, &M::LensSpecification},
    {37500, U, N, anyCount, &M::MakerNote},
    {41730, U, N, anyCount, &M::CFAPattern},
    {41728, U, N, 1, &M::FileSource},
    {41729, U, N, 1, &M::SceneType},
    {40961, S, N, 1, &M::ColorSpace},
    {41996, S, N, 1, &M::SubjectDistanceRange},
    {41992, S, N, 1, &M::Contrast},
    {41993, S, N, 1, &M::Saturation},
    {41994, S, N, 1, &M::Sharpness},
    {41989, S, N, 1, &M::FocalLengthIn35mmFilm},
    {41991, S, N, 1, &M::GainControl},
    {34850, S, N, 1, &M::ExposureProgram},
    {34855, S, N, 1, &M::ISOSpeedRatings},
    {34864, S, N, 1, &M::SensitivityType},
    {37383, S, N, 1, &M::MeteringMode},
    {37384, S, N, 1, &M::LightSource},
    {37385, S, N, 1, &M::Flash},
    {41495, S, N, 1, &M::SensingMethod},
    {41985, S, N, 1, &M::CustomRendered},
    {41986, S, N, 1, &M::ExposureMode},
    {41987, S, N, 1, &M::WhiteBalance},
    {41990, S, N, 1, &M::SceneCaptureType},
    {34867, L, N, 1, &M::ISOSpeed},
    {40962, S, L, 1, &M::PixelXDimension},
    {40963, S, L, 1, &M::PixelYDimension},
    {36864, U, N, 4, &M::ExifVersion},
    {40960, U, N, 4, &M::FlashpixVersion},
    {37121, U, N, 4, &M::ComponentsConfiguration},
};

// Finds the row for an entry by its tag, then checks type and count; a mismatch gives nullptr and
// the entry is skipped, as if its tag were unknown.
const Row* rowOf(const tagStructure& entry)
{
    for (const Row& row : rows) {
        if (row.tag != entry.tag)
            continue;
        // The test for none keeps an entry whose type is 0 in the file from matching a row that
        // has no second type.
        if (entry.type != row.type && (row.otherType == FieldType::none || entry.type != row.otherType))
            return nullptr;
        if (row.count != anyCount && entry.count != row.count)
            return nullptr;
        // comment() subtracts the 8 bytes of the character code from the count; a smaller count
        // would wrap around to a huge unsigned number.
        if (row.tag == Tag::userComment && entry.type == FieldType::undefined && entry.count <= 7)
            return nullptr;
        return &row;
    }
    return nullptr;
}

// Joins several lambdas into one callable, so that std::visit picks the one that takes the field
// pointer's type.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Pointers lead no deeper than this below the first chain.
constexpr int deepestPointer = 8;
// The bytes of a TIFF header and of a directory entry.
constexpr std::size_t tiffHeaderSize = 8;
// Tag and type take 2 bytes each, the count 4 and the value 4.
constexpr std::size_t entrySize = 12;
// The character-code field before a UserComment's text.
constexpr uint32_t commentCodeSize = 8;
// Rationals are reduced only when both terms are below this in absolute value.
constexpr int64_t reducibleBelow = 10000000;

// ---- Bytes of the stream ----------------------------------------------------------------

// A file buffer reports a failing read by an exception of its own.
template <class Read>
auto failingAsReadError(Read read)
{
    try {
        return read();
    } catch (const std::ios_base::failure&) {
        throw ReadError("", errno);
    }
}

// The stream's bytes by position; reads never go past the end the stream had when
// the reading began.
class Bytes {
public:
    // A stream without a buffer, or one that cannot seek, keeps size at -1, and usable() must be
    // asked before anything else. Measuring the size leaves the buffer at its end while at is
    // still 0, so a seek has to come before the first read.
    explicit Bytes(std::istream& in) : buffer(in.rdbuf())
    {
        if (!buffer)
            return;
        const auto end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
        if (end >= 0)
            size = static_cast<int64_t>(end);
    }
    bool usable() const { return size >= 0; }

    // False beyond the end: nothing is read there.
    bool seek(int64_t position)
    {
        // The end itself is a valid position with nothing left to read. After a refused position,
        // at keeps its old value.
        if (position < 0 || position > size)
            return false;
        if (buffer->pubseekpos(position, std::ios::in) != std::streampos(position))
            return false;
        at = position;
        return true;
    }
    int64_t position() const { return at; }
    int64_t left() const { return size - at; }

    std::size_t read(void* to, std::size_t n)
    {
        // A request beyond the end is cut down, not refused, so callers compare the result with
        // what they asked for to notice a short read.
        const std::size_t wanted = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(n), left()));
        if (wanted == 0)
            return 0;
        const std::size_t got = static_cast<std::size_t>(
            failingAsReadError([&] { return buffer->sgetn(static_cast<char*>(to), static_cast<std::streamsize>(wanted)); }));
        at += static_cast<int64_t>(got);
        return got;
    }
    // The next byte, or -1 at the end.
    int next()
    {
        if (left() <= 0)
            return -1;
        const int c = failingAsReadError([&] { return buffer->sbumpc(); });
        // Bytes come back as 0 to 255, so a byte 0xFF is distinct from the end.
        if (c == std::char_traits<char>::eof())
            return -1;
        ++at;
        return c;
    }

private:
    std::streambuf* buffer;
    int64_t size = -1;
    int64_t at = 0;
};

// Two NUL-ended texts equal without regard to case.
bool sameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (toLowerAnsi(*a) != toLowerAnsi(*b))
            return false;
    // Equal only when both texts end here: "Exi" does not match "Exif".
    return *a == *b;
}

// The bytes 01 02 give 258 here and 513 in littleEndian16.
uint16_t bigEndian16(const unsigned char* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
uint16_t littleEndian16(const unsigned char* b) { return static_cast<uint16_t>(b[1] << 8 | b[0]); }

// ---- Finding the TIFF header --------------------------------------------------------------

struct TiffHeader {
    // The stream position of the header, from which the offsets in the directories are counted: 0
    // for a TIFF file, a place inside the APP1 segment for a JPEG.
    int64_t base = 0;
    // True for "MM", the most significant byte first; false for "II", the least significant first.
    bool motorola = false;
    uint32_t firstDirectory = 0;
};

// A TIFF header at the current position.
bool readTiffHeader(Bytes& bytes, TiffHeader& header)
{
    // The byte order has to be known before the other six bytes mean anything. "II" and the bytes
    // 2A 00 08 00 00 00 give the magic number 42 and the first directory at offset 8. The header
    // may be partly filled even when the result is false.
    unsigned char b[tiffHeaderSize];
    header.base = bytes.position();
    if (bytes.read(b, sizeof b) != sizeof b)
        return false;
    if (b[0] == 'M' && b[1] == 'M')
        header.motorola = true;
    else if (b[0] != 'I' || b[1] != 'I')
        return false;
    const uint16_t magic = header.motorola ? bigEndian16(b + 2) : littleEndian16(b + 2);
    header.firstDirectory = header.motorola ? uint32_t{b[4]} << 24 | uint32_t{b[5]} << 16 | uint32_t{b[6]} << 8 | b[7]
                                            : uint32_t{b[7]} << 24 | uint32_t{b[6]} << 16 | uint32_t{b[5]} << 8 | b[4];
    return magic == 42;
}

constexpr int jpegMarkByte = 0xFF;
constexpr int startOfImage = 0xD8;
constexpr int app1 = 0xE1;
// Markers without a segment behind them.
bool standsAlone(int marker) { return marker == startOfImage || marker == 0xD9 || marker == 0xDA || marker == 0x00; }

// The position of the first 0xFF that, after further 0xFF bytes, is followed by the
// start-of-image byte; -1 when there is none.
int64_t startOfJpeg(Bytes& bytes)
{
    if (!bytes.seek(0))
        return -1;
    int c = bytes.next();
    while (c >= 0) {
        if (c != jpegMarkByte) {
            c = bytes.next();
            continue;
        }
        // next() has already moved past the byte, hence the 1. For the bytes 00 FF FF D8 the
        // result is 1, the first 0xFF of the run.
        const int64_t start = bytes.position() - 1;
        do
            c = bytes.next();
        while (c == jpegMarkByte);
        // If another byte ends the run, the search goes on behind it, so the image may start
        // anywhere in the stream.
        if (c == startOfImage)
            return start;
    }
    return -1;
}

// From the start of the image, the position of the 0xFF before the first APP1 marker;
// -1 when the markers end first, or a segment length that cannot be (below 2).
int64_t firstApp1(Bytes& bytes, int64_t start)
{
    if (!bytes.seek(start))
        return -1;
    for (;;) {
        int marker = bytes.next();
        if (marker < 0)
            return -1;
        // Any number of 0xFF fill bytes may stand before a marker.
        while (marker == jpegMarkByte)
            marker = bytes.next();
        if (marker < 0)
            return -1;
        // Tested before a length is read, so the caller finds the segment untouched. With FF D8 FF
        // E1 at the start of the stream, the position is now 4 and the result is 2.
        if (marker == app1)
            return std::max<int64_t>(bytes.position() - 2, 0); // the 0xFF before it
        // No length follows these markers; reading one would take the next marker for a length.
        if (standsAlone(marker))
            continue;
        unsigned char length[2];
        if (bytes.read(length, 2) != 2)
            return -1;
        const uint16_t segment = bigEndian16(length);
        // The length counts its own two bytes, which are already read: a length of 16 skips 14
        // more. A value below 2 would move the position backwards.
        if (segment < 2)
            return -1;
        if (!bytes.seek(bytes.position() + segment - 2))
            return -1;
    }
}

// The TIFF header inside the first APP1 segment, when that segment is EXIF.
bool exifHeaderOfJpeg(Bytes& bytes, TiffHeader& header)
{
    const int64_t start = startOfJpeg(bytes);
    if (start < 0)
        return false;
    const int64_t app1At = firstApp1(bytes, start);
    if (app1At < 0 || !bytes.seek(app1At))
        return false;
    // Goes forward to the 0xFF 0xE1 pair, which leaves the position right behind the marker, at
    // the segment length.
    int previous = -1;
    for (int c = bytes.next();; c = bytes.next()) {
        if (c < 0)
            return false;
        if (previous == jpegMarkByte && c == app1)
            break;
        previous = c;
    }
    unsigned char length[2];
    // One byte longer than what is read and filled with zeros, so the comparison finds a NUL. All
    // six identifier bytes must be consumed, because the position behind them becomes the base of
    // the TIFF header.
    char identifier[7] = {};
    if (bytes.read(length, 2) != 2 || bytes.read(identifier, 6) != 6)
        return false;
    if (bigEndian16(length) == 0 || !sameIgnoringCase(identifier, "Exif"))
        return false;
    return readTiffHeader(bytes, header);
}

// ---- Reading the directories --------------------------------------------------------------

class Reader {
public:
    // Keeps references to the bytes and the record, which must outlive the reader. The offset of
    // the first directory is not taken from the header here; the caller passes it to readChain.
    Reader(Bytes& bytes, const TiffHeader& header, ExifMetaData& record)
        : bytes(bytes), base(header.base), motorola(header.motorola), record(record)
    {
    }

    // Reads the directory at offset and those linked behind it, until a next offset of 0 or a
    // directory that readDirectory refuses, which includes one read before, so links in a circle
    // end. The first directory may overwrite fields unless onlyUnset is given; the later ones only
    // fill in. An Orientation in the second directory is therefore ignored when the first one had
    // it.
    void readChain(uint32_t offset, int depth, bool onlyUnset)
    {
        bool chained = false;
        while (offset != 0) {
            IFDstructure directory;
            const int64_t at = base + offset;
            if (!readDirectory(at, directory))
                return;
            // The number is unique to this directory, as a pointer among its entries leads to
            // readChain again and raises the counter before the loop is done.
            const int serial = ++directories;
            for (uint32_t i = 0; i < directory.entries.size(); ++i)
                interpret(directory.entries[i], serial, depth, onlyUnset || chained);
            offset = directory.nextOffset;
            chained = true;
        }
    }

private:
    uint16_t number16(const unsigned char* b) const { return motorola ? bigEndian16(b) : littleEndian16(b); }
    uint32_t number32(const unsigned char* b) const
    {
        return motorola ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]
                        : uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
    }
    static const unsigned char* raw(const tagStructure& entry)
    {
        return reinterpret_cast<const unsigned char*>(entry.value);
    }
    // The value field as a 32-bit number in the file's byte order: a LONG value, or an offset from
    // base.
    uint32_t valueOf(const tagStructure& entry) const { return number32(raw(entry)); }

    // False (the chain ends) when the directory or its count cannot be reached or was
    // read already; ReadError when it holds fewer entries than its count says.
    bool readDirectory(int64_t at, IFDstructure& directory)
    {
        // Positions are recorded for all chains and pointers together, so no directory is read
        // twice in one reading, whichever way leads to it.
        if (!directoriesRead.insert(at).second || !bytes.seek(at))
            return false;
        unsigned char count[2];
        if (bytes.read(count, 2) != 2)
            return false;
        directory.count = number16(count);
        const uint64_t entryBytes = uint64_t{directory.count} * entrySize;
        if (entryBytes > static_cast<uint64_t>(bytes.left()))
            throw ReadError();
        // Directories that overlap could make the work grow with the square of the
        // file: together they read no more entries than the file holds.
        entriesRead += entryBytes;
        if (entriesRead > static_cast<uint64_t>(bytes.position() + bytes.left()))
            return false;
        if (directory.count > 0) {
            directory.entries.setCapacity(directory.count, true);
            directory.entries.elementAt(directory.count - 1u);
        }
        // The whole directory, with its next offset, is read before an entry is interpreted,
        // because interpreting moves the shared position.
        for (uint32_t i = 0; i < directory.count; ++i) {
            unsigned char b[entrySize];
            if (bytes.read(b, entrySize) != entrySize)
                throw ReadError();
            tagStructure& entry = directory.entries.elementAt(i);
            entry.tag = number16(b);
            entry.type = number16(b + 2);
            entry.count = number32(b + 4);
            // Kept as raw bytes, since what they mean and how they are ordered depends on the
            // type: a short text, one or two numbers or an offset.
            std::memcpy(entry.value, b + 8, sizeof entry.value);
        }
        unsigned char next[4];
        // A file that ends right behind the last entry simply ends the chain; the entries still
        // count.
        directory.nextOffset = bytes.read(next, 4) == 4 ? number32(next) : 0;
        return true;
    }

    void interpret(const tagStructure& entry, int serial, int depth, bool onlyUnset)
    {
        if ((entry.tag == Tag::exifPointer || entry.tag == Tag::gpsPointer) && entry.type == FieldType::longValue &&
            entry.count == 1) {
            // The first chain has depth 0, so chains down to depth 8 are read and pointers found
            // there are ignored. This bounds the recursion between interpret and readChain. The
            // pointed-to chain inherits onlyUnset.
            if (depth < deepestPointer)
                readChain(valueOf(entry), depth + 1, onlyUnset);
            return;
        }
        const Row* row = rowOf(entry);
        if (!row)
            return;
        // A directory behind the first of its chain fills in; within one directory a
        // later entry of a tag wins.
        const auto setter = setBy.find(row->tag);
        // If directory 1 set a tag, its entry in directory 2 is skipped. If directory 2 set it
        // first and has it again, the numbers agree and the later entry is taken.
        if (onlyUnset && setter != setBy.end() && setter->second != serial)
            return;
        setBy[row->tag] = serial;
        std::visit(Overloaded{
                       [&](STRING M::*f) { record.*f = entry.type == FieldType::ascii ? text(entry) : comment(entry); },
                       [&](Fraction M::*f) { readRationals(entry, &(record.*f), 1); },
                       [&](std::array<Fraction, 6> M::*f) { readRationals(entry, (record.*f).data(), 6); },
                       [&](std::array<Fraction, 4> M::*f) { readRationals(entry, (record.*f).data(), 4); },
                       [&](int16_t M::*f) { record.*f = static_cast<int16_t>(number16(raw(entry))); },
                       [&](int32_t M::*f) {
                           // A SHORT fills the first two bytes of the value field. In big-endian
                           // order 0F A0 00 00 is 4000 read as 16 bits, but 262144000 read as 32.
                           record.*f = entry.type == FieldType::shortValue ? number16(raw(entry))
                                                                           : static_cast<int32_t>(valueOf(entry));
                       },
                       [&](uint8_t M::*f) { record.*f = raw(entry)[0]; },
                       [&](std::array<char, 5> M::*f) {
                           // The four version characters stand in the value field without a NUL,
                           // so the fifth is added here.
                           std::memcpy((record.*f).data(), entry.value, 4);
                           (record.*f)[4] = '\0';
                       },
                       [&](std::array<uint8_t, 4> M::*f) { std::memcpy((record.*f).data(), entry.value, 4); },
                       [&](ArrayOfData M::*f) { readBlock(entry, record.*f); },
                   },
                   row->field);
    }

    // Count rationals at the entry's offset; those a short read misses stay as they were.
    void readRationals(const tagStructure& entry, Fraction* values, std::size_t count)
    {
        // Four value bytes cannot hold a rational, so they are its offset. One that cannot be
        // reached leaves the fields as they are and throws nothing.
        if (!bytes.seek(base + valueOf(entry)))
            return;
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char b[8];
            if (bytes.read(b, sizeof b) != sizeof b)
                return;
            // Each term is taken as a signed 32-bit number, as signed rationals need: FF FF FF FF
            // over 00 00 00 03 is -1/3.
            Fraction value(static_cast<int32_t>(number32(b)), static_cast<int32_t>(number32(b + 4)));
            // A denominator of 0 is stored as read, since it means no value to the users of the
            // record. llabs works in 64 bits, so even the smallest 32-bit number has an absolute
            // value.
            if (std::llabs(value.numerator) < reducibleBelow && std::llabs(value.denominator) < reducibleBelow &&
                value.denominator != 0)
                value.reduce();
            values[i] = value;
        }
    }

    // Up to count bytes at the offset as a text: to its first NUL, white space trimmed.
    STRING textAt(int64_t at, uint32_t count)
    {
        STRING result;
        if (count == 0 || !bytes.seek(at))
            return result;
        // The count comes from the file and may be far too large; the buffer takes no more than
        // the bytes that are left.
        const uint32_t there = static_cast<uint32_t>(std::min<int64_t>(count, bytes.left()));
        if (there == 0)
            return result;
        ArrayOfData buffer;
        buffer.setCapacity(there, true);
        const std::size_t got = bytes.read(buffer.getStorage(), there);
        const char* start = buffer.getStorage();
        const void* nul = std::memchr(start, '\0', got);
        result.assignText(start, static_cast<int>(nul ? static_cast<const char*>(nul) - start : got));
        result.stripBlanks();
        return result;
    }

    STRING text(const tagStructure& entry)
    {
        static constexpr char noValue[4] = {};
        // Four zero bytes mean an empty text in both forms: a short text that starts with a NUL,
        // or an offset of 0, which would point at the TIFF header itself.
        if (std::memcmp(entry.value, noValue, sizeof noValue) == 0)
            return STRING();
        // Up to four bytes stand in the value field itself. "42" and its NUL, with count 3, are
        // read from there; with count 5 the field is an offset.
        if (entry.count > sizeof entry.value)
            return textAt(base + valueOf(entry), entry.count);
        STRING result;
        const void* nul = std::memchr(entry.value, '\0', entry.count);
        result.assignText(entry.value, static_cast<int>(nul ? static_cast<const char*>(nul) - entry.value : entry.count));
        result.stripBlanks();
        return result;
    }

    // A UserComment of type UNDEFINED: an 8-byte character code, then the text.
    STRING comment(const tagStructure& entry)
    {
        const int64_t at = base + valueOf(entry);
        // Zero-filled and one byte longer than the code, so it ends in a NUL even after a short
        // read.
        char code[commentCodeSize + 1] = {};
        if (!bytes.seek(at))
            return STRING();
        bytes.read(code, commentCodeSize);
        // Under any other character code the bytes behind it are taken as they are. The
        // subtraction cannot wrap: rowOf lets an UNDEFINED comment through only with a count of 8
        // or more.
        if (!sameIgnoringCase(code, "UNICODE"))
            return textAt(at + commentCodeSize, entry.count - commentCodeSize);

        // UTF-16 units, little-endian whatever the file's byte order.
        const uint32_t units = (entry.count - commentCodeSize) / 2;
        // Checked before the array is allocated, so a false count cannot ask for more memory than
        // the file accounts for. A count of 28 gives (28 - 8) / 2 = 10 units; an odd last byte is
        // dropped.
        if (uint64_t{units} * 2 > static_cast<uint64_t>(bytes.left()))
            throw ReadError();
        PODarray<char16_t> wide;
        wide.setCapacity(units + 1, true);
        // assignWide gets no length, so the text needs this closing zero; the array has one
        // element more than there are units for it.
        wide.elementAt(units) = 0;
        for (uint32_t i = 0; i < units; ++i) {
            unsigned char b[2];
            if (bytes.read(b, 2) != 2)
                throw ReadError();
            wide.elementAt(i) = littleEndian16(b);
        }
        uSTRING converted;
        converted.assignWide(wide.getStorage());
        STRING result = converted.toSTRING();
        result.stripBlanks();
        return result;
    }

    // The MakerNote and the CFAPattern: exactly count bytes at the offset.
    void readBlock(const tagStructure& entry, ArrayOfData& block)
    {
        if (entry.count == 0) {
            block.clear();
            return;
        }
        // Stricter than the readers of texts and rationals: a block that is not wholly in the file
        // ends the reading with ReadError.
        if (!bytes.seek(base + valueOf(entry)) || entry.count > static_cast<uint64_t>(bytes.left()))
            throw ReadError();
        // Read into an array of its own and handed over only when complete, so a short read leaves
        // the record's block unchanged.
        ArrayOfData content;
        content.setCapacity(entry.count, true);
        content.elementAt(entry.count - 1);
        if (bytes.read(content.getStorage(), entry.count) != entry.count)
            throw ReadError();
        block.adoptStorage(content);
    }

    Bytes& bytes;
    const int64_t base;
    const bool motorola;
    ExifMetaData& record;
    std::set<int64_t> directoriesRead; // their positions
    std::map<uint16_t, int> setBy; // the directory that set a field, by its tag
    // The number of directories read so far, which is also the serial of the latest one.
    int directories = 0;
    // Counts bytes, not entries: a directory of 10 entries adds 120.
    uint64_t entriesRead = 0;
};

// ---- Names of codes -----------------------------------------------------------------------

constexpr const char* meteringModes[] = {"Unknown",        "Average",      "Center-weighted average", "Spot",
                                         "Multi-Spot",     "Multi-Segment", "Partial"};
constexpr const char* exposurePrograms[] = {"Not defined",      "Manual",         "Normal program",
                                            "Aperture priority", "Shutter priority", "Creative program",
                                            "Action program",   "Portrait mode",  "Landscape mode"};

// The code is the index into the table, so the order of the names must stay as it is. With the
// seven metering names, -1 gives an empty text, 2 gives "Center-weighted average" and 7 gives
// "Other".
template <std::size_t n>
const char* nameOf(const char* const (&names)[n], int16_t value)
{
    if (value < 0)
        return "";
    return static_cast<std::size_t>(value) < n ? names[value] : "Other";
}

} // namespace

// True means that a TIFF header was found, even if no entry filled a field. The record is not
// reset first, so fields the image lacks keep what the caller passed in.
bool readExifData(std::istream& in, ExifMetaData& record)
{
    Bytes bytes(in);
    if (!bytes.usable())
        return false;
    TiffHeader header;
    if (!bytes.seek(0) || !readTiffHeader(bytes, header)) {
        // The failed attempt may have set motorola, and readTiffHeader does not set it back to
        // false; a little-endian header in the JPEG would then be read in the wrong byte order.
        header = TiffHeader();
        if (!exifHeaderOfJpeg(bytes, header))
            return false;
    }
    Reader(bytes, header, record).readChain(header.firstDirectory, 0, false);
    return true;
}

// A file that cannot be opened gives false, just like one without EXIF data. A ReadError from the
// reading itself passes through to the caller.
bool readExifData(const STRING& path, ExifMetaData& record)
{
    // A folder opens for reading here, but it is no file.
    if (exists(path) == isFolder)
        return false;
    std::ifstream in(systemName(path), std::ios::binary);
    if (!in.is_open())
        return false;
    return readExifData(in, record);
}

const char* getMeteringModeName(int16_t mode) { return nameOf(meteringModes, mode); }
const char* getExposureProgramName(int16_t program) { return nameOf(exposurePrograms, program); }

} // namespace qor
