/*
 * Feeds one input to two readers: as a container file through readFromBinaryFile, then as text
 * through TextReader under two encoding settings. The container reader takes a path, so the bytes
 * go into one memory file that is reused from call to call. A refused container is an ordinary
 * false, while a broken rule aborts through check().
 */
#include "fuzz_entry.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "qor/crypto/crypto_shared.h"
#include "qor/exceptions.h"
#include "qor/memory_stream.h"
#include "qor/xml/text_reader.h"

namespace qor_fuzz {

namespace {

// The input as a file, without touching the disk: a memory file reopened by its path.
const char* asFile(const uint8_t* data, std::size_t size)
{
    static int fd = -1;
    static char path[64];
    if (fd < 0) {
        fd = memfd_create("ledra-fuzz", MFD_CLOEXEC);
        check(fd >= 0, "memfd_create");
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    }
    // Emptied first, so that a shorter input does not keep the tail of a longer one before it.
    check(ftruncate(fd, 0) == 0, "ftruncate");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        // pwrite may take fewer bytes than offered, so the loop goes on from the count it returns.
        check(n > 0, "pwrite");
        done += static_cast<std::size_t>(n);
    }
    return path;
}

bool readContainer(const uint8_t* data, std::size_t size)
{
    qor::CryptoShared record;
    try {
        qor::readFromBinaryFile(asFile(data, size), record, qor::CryptoShared::fileMagic,
                                qor::CryptoShared::fileVersion);
    } catch (const qor::LibraryException&) {
        return false;
    }
    check(record.content.size() <= size, "content longer than the input");
    // Starting at 1 lets tables of no key or one key pass, and the strict comparison rules out
    // duplicates as well as disorder.
    for (uint32_t i = 1; i < record.keys.size(); ++i)
        check(record.keys[i - 1].key.compare(record.keys[i].key) < 0, "key table sorted and unique");
    return true;
}

void readText(const uint8_t* data, std::size_t size, const char* encoding)
{
    qor::ArrayOfData bytes;
    bytes.addElements(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    qor::iBinaryStream in(bytes);
    qor::TextReader reader(in, qor::STRING("fuzz.xml"));
    reader.encoding = encoding;
    std::size_t taken = 0;
    // The three ways the parsers take characters, in turn.
    for (int step = 0; reader.isGood(); ++step) {
        // Steps 0, 3, 6 read up to a '>', steps 1, 4, 7 skip blanks and the others take one
        // character. Only the first kind adds to taken, which therefore must stay within the
        // input's size.
        if (step % 3 == 0)
            taken += reader.readUntil('>').getLength();
        else if (step % 3 == 1)
            reader.skipBlanks();
        else
            reader.getNextChar();
        check(taken <= size, "more characters than bytes");
        check(reader.line >= 1 && reader.column >= 0, "counts");
    }
}

} // namespace

bool readOneInput(const uint8_t* data, std::size_t size)
{
    const bool read = readContainer(data, size);
    readText(data, size, "");
    readText(data, size, "UTF-8");
    return read;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::readOneInput(data, size);
    return 0;
}
#endif
