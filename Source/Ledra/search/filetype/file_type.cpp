/*
 * Gives a file a small numeric code by trying a constant table of signatures on its first bytes
 * and its size. The entry points gather the bytes, and classify walks the table until a group of
 * rows passes. Binary rows see the bytes as read and text rows see CR LF folded to LF, except that
 * a caller's stream supplies the same bytes for both. Where formats overlap the table order
 * decides, so broad tests such as plain text stand behind narrower ones.
 */
#include "Source/Ledra/search/filetype/file_type.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qor/file.h"

namespace {

// ---- The tests ----------------------------------------------------------------------------

// Each test sees the bytes from its signature's offset, how many are left there (zero
// or below when the file is shorter), the pattern, the length field and the file size.
using Test = bool (*)(const unsigned char* data, int available, const unsigned char* pattern, int length,
                      int64_t fileSize);

bool prefix(const unsigned char* data, int available, const unsigned char* pattern, int length, int64_t)
{
    return available >= length && std::memcmp(data, pattern, static_cast<std::size_t>(length)) == 0;
}

// std::search returns the end of the range when it finds nothing. A pattern that starts within the
// examined bytes but runs past them is not found.
bool substring(const unsigned char* data, int available, const unsigned char* pattern, int length, int64_t)
{
    return std::search(data, data + available, pattern, pattern + length) != data + available;
}

bool isCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The header's checksum field read as the C "%o" conversion reads it: white space
// skipped, an optional sign, then octal digits; only within the bytes read.
bool octalField(const unsigned char* data, int available, int at, uint32_t& value)
{
    while (at < available && isCSpace(data[at]))
        ++at;
    bool negative = false;
    if (at < available && (data[at] == '+' || data[at] == '-'))
        negative = data[at++] == '-';
    const int digits = at;
    // The digits build up in unsigned 32 bits, where a long run wraps: "644" gives 6 * 64 + 4 * 8
    // + 4 = 420.
    value = 0;
    while (at < available && data[at] >= '0' && data[at] <= '7')
        value = value * 8 + static_cast<uint32_t>(data[at++] - '0');
    if (negative)
        value = 0u - value;
    // At least one digit is required. A field of zero bytes has none, so a block of zeros is not
    // taken for a tar header.
    return at > digits;
}

constexpr int tarBlock = 512;
constexpr int tarChecksumAt = 148;
constexpr int tarChecksumLength = 8;
constexpr int tarSummedBytes = 345;

bool tarChecksum(const unsigned char* data, int available, const unsigned char*, int, int64_t)
{
    uint32_t stored = 0;
    if (available < tarBlock || !octalField(data, available, tarChecksumAt, stored))
        return false;
    uint32_t sum = 0;
    // The checksum cannot cover itself, so its eight bytes count as spaces and add 8 * 32 = 256.
    // Were the other summed bytes all zero, the field would have to read octal 400.
    for (int i = 0; i < tarSummedBytes; ++i)
        sum += i >= tarChecksumAt && i < tarChecksumAt + tarChecksumLength ? uint32_t{' '} : data[i];
    return sum == stored;
}

constexpr unsigned char etx = 3;
constexpr unsigned char esc = 27;

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; }
// strchr also finds the zero that ends the set, so a zero byte must be ruled out first or it would
// pass as a member.
bool isOneOf(unsigned char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// HP-GL plotter commands: two-letter mnemonics with numeric parameters, labels ended by
// the label terminator, and escape sequences of the device control.
bool hpgl(const unsigned char* data, int available, const unsigned char*, int, int64_t)
{
    int i = 0;
    while (i < available && data[i] == etx)
        ++i;
    // Carried from command to command: DT sets it, IN and DF restore ETX. In "DT#LBabc#" the byte
    // after DT becomes the terminator, so the label ends at the second '#'.
    unsigned char terminator = etx;
    while (i < available) {
        const unsigned char c = data[i];
        if (isOneOf(c, "\t\n\f\r +,-.0123456789;")) {
            ++i;
            continue;
        }
        if (c == esc) {
            // Here and below, data that ends inside a command still passes, because the examined
            // bytes may stop in the middle of a longer file.
            if (available - i < 3)
                return true;
            if (data[i + 1] != '.' || !isOneOf(data[i + 2], "()@BEHIJKLMNORYZ"))
                return false;
            i += 3;
            continue;
        }
        if (!isLetter(c))
            return false;
        if (i + 1 >= available)
            return true;
        if (!isLetter(data[i + 1]))
            return false;
        const std::string mnemonic{static_cast<char>(upper(c)), static_cast<char>(upper(data[i + 1]))};
        i += 2;
        if (mnemonic == "LB") {
            while (i < available && data[i] != terminator)
                ++i;
            if (i >= available)
                return true;
            ++i;
        } else if (mnemonic == "IN" || mnemonic == "DF") {
            terminator = etx;
        } else if (mnemonic == "DT") {
            if (i >= available)
                return true;
            terminator = data[i++];
        }
    }
    return true;
}

// Built from single bytes, so neither the machine's byte order nor alignment matters: 01 2C gives
// 1 * 256 + 44 = 300.
unsigned bigEndian16(const unsigned char* b) { return unsigned{b[0]} << 8 | b[1]; }
uint32_t bigEndian32(const unsigned char* b)
{
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// A run-length coded bitmap: lines and columns, then per line a count of (start, end)
// pairs, each start not beyond its end, all within the file.
bool rlc(const unsigned char* data, int available, const unsigned char*, int, int64_t fileSize)
{
    if (available < 5)
        return false;
    const unsigned lines = bigEndian16(data);
    const unsigned columns = bigEndian16(data + 2);
    if (lines == 0 || columns == 0)
        return false;
    // After the four header bytes come 16-bit values, so an odd rest fails. The least accepted is
    // one count per line and one pair: 3 lines need 2 * 3 + 4 = 10 bytes, a file of 14.
    int64_t rest = fileSize - 4;
    if (rest % 2 != 0 || rest < 2 * int64_t{lines} + 4)
        return false;
    const unsigned char* at = data + 4;
    int left = available - 4;
    unsigned linesSeen = 0;
    while (left >= 2) {
        if (linesSeen++ >= lines)
            return false;
        const unsigned pairs = bigEndian16(at);
        at += 2;
        left -= 2;
        rest -= 2;
        // Measured against the rest of the whole file, not the bytes read, so a line may continue
        // beyond the examined part.
        if (rest < 4 * int64_t{pairs})
            return false;
        for (unsigned p = 0; p < pairs && left >= 4; ++p) {
            if (bigEndian16(at) > bigEndian16(at + 2))
                return false;
            at += 4;
            left -= 4;
            rest -= 4;
        }
    }
    return true;
}

constexpr int64_t smallestPixmap = 16;

// A colour-mapped pixmap: width times height pixels, N colour triples and a 9-byte
// header, computed in unsigned 32 bits.
bool pixmapSize(const unsigned char* data, int available, const unsigned char*, int, int64_t fileSize)
{
    if (fileSize < smallestPixmap || available < 9)
        return false;
    // For 10 by 10 pixels and 2 colours this is 100 + 6 + 9 = 115 bytes. Large dimensions wrap,
    // and widening the unsigned result keeps it from turning negative in the comparison.
    const uint32_t expected = bigEndian32(data) * bigEndian32(data + 4) + 3u * data[8] + 9u;
    return fileSize == int64_t{expected};
}

constexpr int64_t atariScreen = 32000;

// Looks at the size alone, so any content of this length passes. Its row has to stay behind the
// others, or a text file of 32000 bytes would land here.
bool size32000(const unsigned char*, int, const unsigned char*, int, int64_t fileSize)
{
    return fileSize == atariScreen;
}

constexpr int withLatin1 = 1;

// Serves both text rows: length 0 admits printable ASCII, LF, tab and form feed, and 1 also admits
// bytes from 161 up. A lone CR fails in both, while CR LF passes once folded to LF.
bool text(const unsigned char* data, int available, const unsigned char*, int length, int64_t)
{
    for (int i = 0; i < available; ++i) {
        const unsigned char c = data[i];
        const bool plain = (c >= 32 && c <= 126) || c == '\n' || c == '\t' || c == '\f';
        if (!plain && !(length == withLatin1 && c >= 161))
            return false;
    }
    return true;
}

// ---- The signatures -----------------------------------------------------------------------

constexpr int32_t binary = 1;
constexpr int32_t textMode = 0;
constexpr int32_t chained = 1;

struct Signature {
    int32_t binary;       // 1: looks at the bytes read in binary mode
    // A group is a run of neighbouring rows with this flag and the same code. Its first row may
    // carry the flag too, since the row before it has another code.
    int32_t chained;      // continues the group of the signature before it
    int32_t offset;       // where in the bytes read the test starts
    int32_t length;       // the pattern's length, or the test's parameter
    Test test;
    // Room for the longest pattern, the 16 characters of "ZOO 2.10 Archive", and the zero that
    // ends the string literal.
    unsigned char pattern[17];
    uint8_t code;
};

// In trial order: the first group whose signatures all pass decides.
constexpr Signature signatures[] = {
    {binary, 0, 0, 0, rlc, {}, 19},
    {binary, 0, 0, 5, prefix, {0x1B, 0x74, 0x37, 0x35, 0x52}, 20},
    {binary, 0, 0, 6, prefix, {0x1B, 0x74, 0x31, 0x30, 0x30, 0x52}, 20},
    {binary, 0, 0, 6, prefix, {0x1B, 0x74, 0x31, 0x35, 0x30, 0x52}, 20},
    {binary, 0, 0, 6, prefix, {0x1B, 0x74, 0x33, 0x30, 0x30, 0x52}, 20},
    {binary, 0, 0, 4, prefix, {0x4D, 0x4D, 0x00, 0x2A}, 21},
    {binary, 0, 0, 4, prefix, {0x49, 0x49, 0x2A, 0x00}, 22},
    {binary, 0, 0, 6, prefix, {0x89, 0x4F, 0x50, 0x53, 0x00, 0x02}, 28},
    {binary, 0, 0, 6, prefix, "GIF87a", 29},
    {binary, 0, 0, 6, prefix, "GIF89a", 29},
    {textMode, 0, 0, 6, substring, "public", 23},
    {textMode, 0, 0, 9, prefix, "/* XPM */", 31},
    {binary, chained, 0, 2, prefix, "BM", 35},
    {binary, chained, 6, 4, prefix, {0x00, 0x00, 0x00, 0x00}, 35},
    {binary, 0, 4, 8, prefix, {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00}, 25},
    {binary, 0, 4, 8, prefix, {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01}, 26},
    {binary, 0, 4, 8, prefix, {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02}, 27},
    {textMode, 0, 0, 7, substring, "#define", 24},
    {binary, chained, 0, 13, prefix, {0x00, 0x50, 0x43, 0x20, 0x52, 0x65, 0x73, 0x65, 0x61, 0x72, 0x63, 0x68, 0x2C}, 32},
    {binary, chained, 13, 10, prefix, {0x20, 0x49, 0x6E, 0x63, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 32},
    {binary, 0, 0, 2, prefix, {0xFF, 0xD8}, 30},
    {binary, 0, 0, 6, prefix, {0x42, 0x4E, 0x00, 0x00, 0x01, 0x2C}, 18},
    {binary, 0, 0, 6, prefix, {0x42, 0x4E, 0x00, 0x00, 0x00, 0x96}, 18},
    {binary, 0, 0, 6, prefix, {0x42, 0x4E, 0x00, 0x00, 0x00, 0x64}, 18},
    {binary, 0, 0, 6, prefix, {0x42, 0x4E, 0x00, 0x00, 0x00, 0x4B}, 18},
    // ZSoft Paintbrush: 0A, version 00 02 03 05, encoding 00 01, bits per pixel 01 08.
    {binary, 0, 0, 4, prefix, {0x0A, 0x00, 0x00, 0x01}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x00, 0x00, 0x08}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x00, 0x01, 0x01}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x00, 0x01, 0x08}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x02, 0x00, 0x01}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x02, 0x00, 0x08}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x02, 0x01, 0x01}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x02, 0x01, 0x08}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x03, 0x00, 0x01}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x03, 0x00, 0x08}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x03, 0x01, 0x01}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x03, 0x01, 0x08}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x05, 0x00, 0x01}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x05, 0x00, 0x08}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x05, 0x01, 0x01}, 34},
    {binary, 0, 0, 4, prefix, {0x0A, 0x05, 0x01, 0x08}, 34},
    {binary, 0, 0, 0, pixmapSize, {}, 33},
    {binary, 0, 0, 4, prefix, "pM86", 36},
    {binary, 0, 0, 4, prefix, "pM85", 36},
    {binary, 0, 0, 4, prefix, {0xFF, 0x57, 0x50, 0x43}, 39},
    {binary, 0, 0, 4, prefix, "FORM", 40},
    {binary, 0, 0, 6, prefix, {0x00, 0x01, 0x00, 0x08, 0x00, 0x01}, 38},
    {binary, 0, 0, 6, prefix, {0x00, 0x01, 0x00, 0x08, 0x00, 0x04}, 38},
    {textMode, 0, 0, 0, hpgl, {}, 41},
    {textMode, 0, 0, 4, prefix, {0x23, 0x7E, 0x31, 0x0A}, 42},
    {textMode, 0, 0, 4, prefix, {0x23, 0x7E, 0x32, 0x0A}, 42},
    {binary, 0, 0, 3, prefix, {0x1B, 0x29, 0x73}, 47},
    {textMode, 0, 0, 14, prefix, {0x53, 0x54, 0x41, 0x52, 0x54, 0x46, 0x4F, 0x4E, 0x54, 0x20, 0x32, 0x2E, 0x31, 0x0A}, 45},
    {binary, chained, 0, 4, prefix, {0x00, 0x00, 0x00, 0x04}, 46},
    {binary, chained, 104, 4, prefix, {0x00, 0x00, 0x00, 0x04}, 46},
    {textMode, 0, 0, 10, prefix, "%!PS-Adobe", 43},
    {textMode, 0, 0, 4, prefix, {0xC5, 0xD0, 0xD3, 0xC6}, 44},
    {binary, 0, 0, 4, prefix, "<ar>", 11},
    {binary, 0, 0, 7, prefix, "!<arch>", 12},
    {binary, 0, 0, 2, prefix, {0x71, 0xC7}, 13},
    {binary, 0, 0, 2, prefix, {0xC7, 0x71}, 14},
    {binary, 0, 0, 6, prefix, "070707", 15},
    {binary, 0, 0, 0, tarChecksum, {}, 16},
    {binary, 0, 0, 16, prefix, "ZOO 2.10 Archive", 17},
    {textMode, 0, 0, 0, text, {}, 9},
    {textMode, 0, 0, withLatin1, text, {}, 10},
    {binary, 0, 0, 0, size32000, {}, 37},
};
constexpr std::size_t signatureCount = sizeof signatures / sizeof signatures[0];
// Stops the build when the number of rows changes unnoticed. The place of a new row matters:
// PostScript is often plain text as well, so its row must precede the text rows.
static_assert(signatureCount == 67);

// Codes 7 to 47 by their names; every other code is "strange format, update magic!".
constexpr uint8_t firstNamedCode = 7;
// Indexed by code minus 7, so no entry may be dropped or moved: code 30 takes entry 23, "JPEG
// Image". Code 23 has a signature but shares its text with the codes that have no name.
constexpr const char* codeNames[] = {
    "unknown file format",
    "empty file",
    "ascii file",
    "iso8559 ascii file",
    "old system V archive",
    "library archive",
    "mototola cpio-archive",
    "intel cpio-archive",
    "ascii cpio-archive",
    "tar archive",
    "zoomed archive",
    "old bitmap graphic",
    "RLC bitmap image",
    "PCL5 (HP-LaserJet) Output",
    "Motorola TIFF",
    "Intel TIFF",
    "strange format, update magic!",
    "X11 bitmap",
    "X Window Dump (XY-Bitmap)",
    "X Window Dump (XY-Pixmap)",
    "X Window Dump (Z-Pixmap)",
    "interleaf image",
    "GIF Image",
    "JPEG Image",
    "X PixMap Image",
    "PC Research 'group_3' FAX file",
    "Color-mapped pixmap",
    "ZSoft-Paintbrush",
    "Windows-Bitmap",
    "STAD compressed",
    "Atari ST Black&White",
    "GEM-Image",
    "WordPerfect Graphic File",
    "Interchange File Format",
    "HPGL Plotteroutput",
    "ME10/ME30 Output (MI)",
    "PostScript Output",
    "Encapsulated PostScript",
    "X11 Bitmap Distributed Font",
    "X11 Server Natural Font",
    "HP Laser Font",
};
constexpr const char* strangeFormat = "strange format, update magic!";

// ---- Classifying ----------------------------------------------------------------------------

// Only this much of a file is looked at.
constexpr std::size_t examined = 1024;

// The first bytes of a file as each mode sees them.
struct Views {
    const unsigned char* binary;
    int binaryCount;
    const unsigned char* text;
    int textCount;
};

uint8_t classify(const Views& views, int64_t fileSize, int32_t& binaryFlag)
{
    // Judged by the bytes delivered, not by fileSize. binaryFlag stays untouched here, as it does
    // for unknown.
    if (views.binaryCount == 0)
        return FileTypeCode::empty;
    std::size_t i = 0;
    while (i < signatureCount) {
        const Signature& s = signatures[i];
        const int count = s.binary ? views.binaryCount : views.textCount;
        const int available = count - s.offset;
        // The clamp keeps the pointer inside the buffer when the offset lies beyond it. With 50
        // bytes and offset 104, available is -54, data points to the end and the row fails
        // untested.
        const unsigned char* data = (s.binary ? views.binary : views.text) + std::min(s.offset, count);
        if (available > 0 && s.test(data, available, s.pattern, s.length, fileSize)) {
            // A pass decides only when no further row of the group follows. For code 35, the row
            // at offset 0 leads to the one at offset 6, and the code is returned after both have
            // passed.
            if (i + 1 < signatureCount && signatures[i + 1].chained && signatures[i + 1].code == s.code) {
                ++i;
                continue;
            }
            binaryFlag = s.binary;
            return s.code;
        }
        // A failed signature takes the rest of its group with it.
        ++i;
        while (i < signatureCount && signatures[i].chained && signatures[i].code == s.code)
            ++i;
    }
    return FileTypeCode::unknown;
}

// Classifies the first bytes read in binary mode, with the byte after them (-1: none).
uint8_t classifyRead(const unsigned char* data, std::size_t count, int64_t fileSize, int32_t& binaryFlag)
{
    const std::size_t used = std::min(count, examined);
    unsigned char folded[examined];
    std::size_t n = 0;
    for (std::size_t i = 0; i < used; ++i) {
        folded[n++] = data[i];
        // A pair is one LF, also one whose LF lies just beyond the bytes used.
        if (data[i] == '\r' && i + 1 < count && data[i + 1] == '\n') {
            // The LF replaces the CR just stored and the raw LF is skipped, so "a CR LF b" shrinks
            // from four bytes to three. A CR at index 1023 is paired with an LF at index 1024 in
            // the same way.
            folded[n - 1] = '\n';
            ++i;
        }
    }
    return classify({data, static_cast<int>(used), folded, static_cast<int>(n)}, fileSize, binaryFlag);
}

} // namespace

// The size is passed apart from the count because the data may be just the start of the file,
// while the run-length, pixmap and 32000-byte tests need the full size.
uint8_t getFileTypeOfData(const unsigned char* data, std::size_t count, int64_t fileSize, int32_t& binaryFlag)
{
    return classifyRead(data, count, fileSize, binaryFlag);
}

uint8_t getFileType(const char* path, int32_t& binaryFlag)
{
    qor::STRING name(path);
    name.setCharSet(qor::STRING::utf8CharSet); // the bytes as they stand
    struct stat info;
    if (qor::statFile(name, &info) != 0)
        return FileTypeCode::unknown;
    const qor::FilePointer file(qor::openFile(name, "rb"));
    if (!file)
        return FileTypeCode::unknown;
    // One byte more than is examined, so that classifyRead can tell whether a final CR belongs to
    // a pair.
    unsigned char data[examined + 1];
    const std::size_t got = std::fread(data, 1, sizeof data, file.get());
    // Nothing read without an error means an empty file, which has its own code. If an error comes
    // after some bytes, those bytes are still classified.
    if (got == 0 && std::ferror(file.get()))
        return FileTypeCode::unknown; // a folder, or a read that fails
    return classifyRead(data, got, info.st_size, binaryFlag);
}

uint8_t getFileType(std::istream& in)
{
    int64_t size = -1;
    if (auto* typed = dynamic_cast<TypedFileStream*>(&in)) {
        size = typed->fileSize();
    } else {
        // Flags left by earlier reads would make the seek fail, and the size would then come out
        // as -1.
        in.clear();
        in.seekg(0, std::ios::end);
        size = in.fail() ? -1 : static_cast<int64_t>(in.tellg());
    }
    if (size < 0)
        return FileTypeCode::unknown;
    in.clear();
    in.seekg(0);
    unsigned char data[examined];
    in.read(reinterpret_cast<char*>(data), examined);
    const int got = static_cast<int>(in.gcount());
    // A file shorter than the buffer leaves the fail flag set, and seekg would then not move.
    // Clearing first lets the caller read from the beginning.
    in.clear();
    in.seekg(0);
    int32_t flag = 0;
    // No folding happens here: the stream's own mode has settled that, so the same bytes serve as
    // both views. The flag is dropped.
    return classify({data, got, data, got}, size, flag);
}

const char* getFileTypeName(uint8_t code)
{
    const std::size_t named = sizeof codeNames / sizeof codeNames[0];
    if (code < firstNamedCode || code >= firstNamedCode + named)
        return strangeFormat;
    return codeNames[code - firstNamedCode];
}

int32_t isBinaryFileType(uint8_t code)
{
    // Rows of one code agree on their mode in this table, so the first one answers for all. Codes
    // 7 and 8 have no row and get 1.
    for (const Signature& s : signatures)
        if (s.code == code)
            return s.binary;
    return 1;
}

std::unique_ptr<TypedFileStream> openTypedFile(const qor::STRING& path, uint8_t& code)
{
    // Starts as binary because getFileType leaves the flag alone for unknown and empty files. The
    // code is set before the open, so the caller has it even when null comes back.
    int32_t binaryFlag = 1;
    code = getFileType(qor::systemName(path).c_str(), binaryFlag);
    struct stat info;
    if (qor::statFile(path, &info) != 0)
        return nullptr;
    qor::FilePointer file(qor::openFile(path, "rb"));
    if (!file)
        return nullptr;
    return std::make_unique<TypedFileStream>(std::move(file), binaryFlag == 0, info.st_size);
}
