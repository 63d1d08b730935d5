/*
 * Runs a block cipher over buffers, growing arrays and whole files, using only the virtual
 * operations of Crypto. The array and file routines work out the room for the output first and
 * then hand over to the buffer routines, which number the blocks from 0. The file routines add or
 * check the 20-byte header and call the matching prepare themselves; callers of the others must
 * have done so. Block sizes are fetched through blockSizes, which refuses unusable ones before
 * anything is divided by them.
 */
#include "qor/crypto/crypto.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "qor/crypto/detail/cleared_text.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

// One entry serves a whole block, and block 33 takes entry 1, 0xC3, again. A changed entry would
// make existing data decipher to wrong bytes in every 32nd block.
const uint8_t cryptoBlockMask[32] = {0x5A, 0xC3, 0x1E, 0x97, 0x6B, 0x24, 0xF0, 0x8D, 0x39, 0xB2, 0x4F,
                                     0xE6, 0x71, 0x0C, 0xA8, 0xD5, 0x2E, 0x93, 0x67, 0xBC, 0x05, 0xFA,
                                     0x48, 0xD1, 0x8A, 0x36, 0xC9, 0x12, 0x7F, 0xE4, 0x5B, 0xA0};

namespace {

using detail::ClearedText;

constexpr mode_t privateFileMode = 0600;

// Shifts instead of copying memory, so the result does not depend on the machine's byte order: 20
// in a width of 2 gives 0x14, 0x00.
void putLittleEndian(std::string& out, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Starts at the highest byte: 0x14, 0x00 gives (0 << 8) | 0x14 = 20. It moves in past the field,
// so that successive calls read successive fields, and relies on the caller for width readable
// bytes.
uint32_t takeLittleEndian(const unsigned char*& in, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | in[i];
    in += width;
    return value;
}

} // namespace

// Order and widths are the stored format, 4 * 2 + 3 * 4 = 20 bytes, and must stay in step with
// readFrom.
void CryptoHeader::appendTo(std::string& out) const
{
    putLittleEndian(out, magic, 2);
    putLittleEndian(out, version, 2);
    putLittleEndian(out, headerSize, 2);
    putLittleEndian(out, padding, 2);
    putLittleEndian(out, plainBlockSize, 4);
    putLittleEndian(out, cipherBlockSize, 4);
    putLittleEndian(out, plainLength, 4);
}

// Takes the values as they stand, without judging them; decryptFileToArray compares them with the
// cipher before it uses them.
CryptoHeader CryptoHeader::readFrom(const unsigned char* in)
{
    CryptoHeader header;
    header.magic = static_cast<uint16_t>(takeLittleEndian(in, 2));
    header.version = static_cast<uint16_t>(takeLittleEndian(in, 2));
    header.headerSize = static_cast<uint16_t>(takeLittleEndian(in, 2));
    header.padding = static_cast<uint16_t>(takeLittleEndian(in, 2));
    header.plainBlockSize = takeLittleEndian(in, 4);
    header.cipherBlockSize = takeLittleEndian(in, 4);
    header.plainLength = takeLittleEndian(in, 4);
    return header;
}

Crypto::BlockSizes Crypto::blockSizes() const
{
    const BlockSizes sizes{getPlainBlockSize(), getCipherBlockSize()};
    // A plain block of 0 would divide by zero; a larger cipher block overruns staging.
    if (sizes.plain == 0 || sizes.cipher == 0 || sizes.cipher > largestCipherBlock)
        throw BadKeyError();
    return sizes;
}

void Crypto::encryptBlocks(const unsigned char* in, unsigned char* out, unsigned count, unsigned firstBlock)
{
    const BlockSizes sizes = blockSizes();
    // The offsets are widened before multiplying, as 32 bits would wrap for long runs.
    for (unsigned i = 0; i < count; ++i)
        encryptBlock(in + std::size_t{i} * sizes.plain, out + std::size_t{i} * sizes.cipher, sizes.plain, firstBlock + i);
}

int64_t Crypto::decryptBlocks(const unsigned char* in, unsigned char* out, unsigned count, unsigned firstBlock)
{
    const BlockSizes sizes = blockSizes();
    int64_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Cipher blocks are read at fixed steps, but plain bytes are packed end to end: if block 0
        // gives 60 bytes, block 1 goes to out + 60. As total never exceeds i * sizes.plain, a full
        // plain block still fits there.
        const int produced = decryptBlock(in + std::size_t{i} * sizes.cipher, out + total, firstBlock + i);
        // More bytes than a plain block count as a failure too, because the room at out is
        // reckoned by sizes.plain.
        if (produced < 0 || static_cast<unsigned>(produced) > sizes.plain)
            return -1;
        total += produced;
    }
    return total;
}

unsigned Crypto::encryptBuffer(const void* in, void* out, unsigned length)
{
    const BlockSizes sizes = blockSizes();
    const auto* plain = static_cast<const unsigned char*>(in);
    auto* cipher = static_cast<unsigned char*>(out);
    // With plain blocks of 16, 40 bytes give full = 2 and rest = 8: blocks 0 and 1 go as one run,
    // then block 2 alone with length 8, and the result is 3. The last block is numbered full so
    // that its mask follows on.
    const unsigned full = length / sizes.plain;
    const unsigned rest = length - full * sizes.plain;
    encryptBlocks(plain, cipher, full, 0);
    if (rest == 0)
        return full;
    encryptBlock(plain + std::size_t{full} * sizes.plain, cipher + std::size_t{full} * sizes.cipher, rest, full);
    return full + 1;
}

void Crypto::encryptToArray(const void* in, unsigned length, ArrayOfData& out)
{
    const BlockSizes sizes = blockSizes();
    out.clear();
    // Reckoned in 64 bits, so that neither the rounding up nor the product wraps before the limit
    // is tested.
    const uint64_t blocks = (uint64_t{length} + sizes.plain - 1) / sizes.plain;
    const uint64_t bytes = blocks * sizes.cipher;
    if (bytes == 0)
        return;
    if (bytes > uint64_t{INT32_MAX})
        throw AllocError();
    out.setCapacity(static_cast<uint32_t>(bytes), true);
    out.elementAt(static_cast<uint32_t>(bytes - 1));
    encryptBuffer(in, out.getStorage(), length);
}

int64_t Crypto::decryptBuffer(const void* in, void* out, unsigned length)
{
    const BlockSizes sizes = blockSizes();
    return decryptBlocks(static_cast<const unsigned char*>(in), static_cast<unsigned char*>(out),
                         length / sizes.cipher, 0);
}

void Crypto::decryptToArray(const void* in, ArrayOfData& out, unsigned length)
{
    const BlockSizes sizes = blockSizes();
    const uint32_t start = out.size();
    // The most that can come out, a full plain block for each whole cipher block; bytes behind the
    // last whole one are ignored. What is not used is cut off again below.
    const uint64_t room = uint64_t{length / sizes.cipher} * sizes.plain;
    if (room == 0)
        return;
    if (start + room > uint64_t{INT32_MAX})
        throw AllocError();
    const auto end = static_cast<uint32_t>(start + room);
    if (end > out.getCapacity())
        out.setCapacity(std::max(end, out.getGrowthStep()), true);
    out.elementAt(end - 1);
    // The storage address is taken only after the array has grown, since growing may move the
    // bytes.
    const int64_t produced = decryptBuffer(in, out.getStorage() + start, length);
    // removeElements clears what it drops, so a failed run leaves no plain bytes behind.
    const uint32_t kept = produced < 0 ? start : start + static_cast<uint32_t>(produced);
    // With start 100, room for 32 and 20 bytes produced, kept is 120 and the last 12 go; after a
    // failure kept is 100 and all 32 go.
    out.removeElements(kept, end - kept);
    if (produced < 0)
        throw BadKeyError();
}

std::string Crypto::encryptToFileBytes(const std::string& plain)
{
    const BlockSizes sizes = blockSizes();
    // Keeps the length within the header's 32-bit field, with room to spare for one more plain
    // block.
    if (plain.size() > UINT32_MAX - sizes.plain)
        throw AllocError();
    const auto length = static_cast<unsigned>(plain.size());
    const std::size_t blocks = (std::size_t{length} + sizes.plain - 1) / sizes.plain;
    CryptoHeader header;
    header.plainBlockSize = sizes.plain;
    header.cipherBlockSize = sizes.cipher;
    header.plainLength = length;
    std::string file;
    file.reserve(CryptoHeader::size + blocks * sizes.cipher);
    header.appendTo(file);
    file.resize(CryptoHeader::size + blocks * sizes.cipher, '\0');
    prepareEncrypt();
    encryptBuffer(plain.data(), file.data() + CryptoHeader::size, length);
    return file;
}

void Crypto::encryptFileToFile(const STRING& sourcePath, const STRING& targetPath)
{
    const ClearedText plain(readRegularFile(sourcePath));
    replaceFile(targetPath, encryptToFileBytes(plain.text), privateFileMode, 0);
}

void Crypto::decryptFileToArray(const STRING& path, ArrayOfData& out)
{
    const BlockSizes sizes = blockSizes();
    struct stat info;
    if (statFile(path, &info) != 0)
        throw StatReadError(path, errno);
    const std::string file = readRegularFile(path);
    if (file.size() < CryptoHeader::size)
        throw BadHeaderError(path);
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    const CryptoHeader header = CryptoHeader::readFrom(bytes);
    const std::size_t length = file.size() - CryptoHeader::size;
    // Checked before anything is deciphered, so a refused file leaves out untouched. The upper
    // limit is there because decryptToArray takes an unsigned length. A file of the header alone
    // passes and adds nothing.
    if (header.magic != CryptoHeader::headerMagic || header.version != CryptoHeader::headerVersion ||
        header.headerSize != CryptoHeader::size || header.plainBlockSize != sizes.plain ||
        header.cipherBlockSize != sizes.cipher || length % sizes.cipher != 0 || length > UINT32_MAX)
        throw BadHeaderError(path);
    prepareDecrypt();
    const uint32_t start = out.size();
    decryptToArray(bytes + CryptoHeader::size, out, static_cast<unsigned>(length));
    // The last block may bring filler: 20 bytes in plain blocks of 16 can come back as 32, and the
    // 12 behind start + 20 are removed. Measured from start, because out may have held bytes
    // before.
    if (out.size() - start > header.plainLength)
        out.removeElements(start + header.plainLength, out.size() - start - header.plainLength);
}

} // namespace qor
