/*
 * Classifies one input twice, from memory with its size given and as a stream, and checks both
 * codes against the table's range without comparing them with each other.
 */
#include <sstream>
#include <string>

#include "Source/Ledra/search/filetype/file_type.h"
#include "fuzz_entry.h"

namespace qor_fuzz {

uint8_t classifyInput(const uint8_t* data, std::size_t size)
{
    // Signatures give 0 or 1, so -1 shows that none set it.
    int32_t flag = -1;
    const uint8_t code = getFileTypeOfData(data, size, static_cast<int64_t>(size), flag);
    check(code >= FileTypeCode::unknown && code <= 47, "a code of the table");
    if (code == FileTypeCode::unknown || code == FileTypeCode::empty)
        check(flag == -1, "no flag without a signature");
    else
        check(flag == 0 || flag == 1, "the flag of a signature");
    check(getFileTypeName(code)[0] != '\0', "a name");

    // As a stream in binary mode, every signature sees the bytes as they stand.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const uint8_t streamed = getFileType(in);
    check(streamed >= FileTypeCode::unknown && streamed <= 47, "a code of the table");
    // tellg() gives -1 on a failed stream, so this also demands that no failure is left behind.
    check(in.tellg() == 0, "rewound");
    return code;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::classifyInput(data, size);
    return 0;
}
#endif
