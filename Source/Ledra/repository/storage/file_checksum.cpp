/*
 * Digests a file block by block, so memory stays at one block whatever its length, and encodes the
 * MD5 as Base64 text.
 */
#include "Source/Ledra/repository/storage/file_checksum.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "qor/array.h"
#include "qor/base64.h"
#include "qor/file.h"

using qor::STRING;

namespace {

// Large blocks: a stored version may be gigabytes long.
constexpr std::size_t readBlockSize = 1024 * 1024;

} // namespace

STRING checksumText(const qor::Md5::Digest& digest)
{
    qor::ArrayOfData bytes;
    bytes.addElements(reinterpret_cast<const char*>(digest.data()), static_cast<uint32_t>(digest.size()));
    return qor::encodeBase64(bytes);
}

STRING computeFileMd5(const STRING& path)
{
    int64_t size = 0;
    return computeFileMd5(path, size);
}

STRING computeFileMd5(const STRING& path, int64_t& size)
{
    qor::FilePointer in = qor::openRegularFileForReading(path);
    std::unique_ptr<char[]> block(new (std::nothrow) char[readBlockSize]);
    if (!block)
        throw qor::AllocError();
    qor::Md5 md5;
    size = 0;
    for (;;) {
        const std::size_t count = std::fread(block.get(), 1, readBlockSize, in.get());
        // A short count means end of file or a failed read; without this test a partial file would
        // get a checksum.
        if (count < readBlockSize && std::ferror(in.get()))
            throw qor::ReadError(path, errno);
        md5.update(block.get(), count);
        size += static_cast<int64_t>(count);
        // A file of exactly 1048576 bytes fills the first block, so a second read returning 0 ends
        // the loop.
        if (count < readBlockSize)
            return checksumText(md5.finish());
    }
}
