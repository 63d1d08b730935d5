/*
 * Reads one input as EXIF data while the library's two heap hooks point at recorders, then
 * compares the largest block asked for with the input's size. The hooks and the recorded maximum
 * are shared state, so two calls must not overlap.
 */
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_entry.h"
#include "qor/exceptions.h"
#include "qor/exif_reader.h"

namespace qor_fuzz {

namespace {

// The largest block asked of the library's heap hooks while an input is read.
std::size_t largest = 0;

void* recordingRealloc(void* block, std::size_t size)
{
    // Noted before the request is made, so a refused one counts too.
    largest = std::max(largest, size);
    return std::realloc(block, size);
}

void* recordingCalloc(std::size_t n, std::size_t size)
{
    largest = std::max(largest, n * size);
    return std::calloc(n, size);
}

// Beyond the input's size, a reader may ask for this much (texts, small arrays).
constexpr std::size_t allocationMargin = 64 * 1024;

} // namespace

ExifOutcome readExifInput(const uint8_t* data, std::size_t size)
{
    const auto savedRealloc = qor::buffer::reallocBlock;
    const auto savedCalloc = qor::callocBlock;
    qor::buffer::reallocBlock = &recordingRealloc;
    qor::callocBlock = &recordingCalloc;
    largest = 0;
    ExifOutcome outcome = ExifOutcome::none;
    {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        // Lives in the inner scope so that it is destroyed before the hooks are restored.
        qor::ExifMetaData record;
        try {
            outcome = qor::readExifData(in, record) ? ExifOutcome::read : ExifOutcome::none;
        } catch (const qor::ReadError&) {
            outcome = ExifOutcome::readError;
        }
        // Runs after a ReadError too, on whatever the record holds by then.
        qor::getLensText(record);
    }
    qor::buffer::reallocBlock = savedRealloc;
    qor::callocBlock = savedCalloc;
    // For 100 bytes of input the limit is 100 + 65536 = 65636, for a single block and not for the
    // sum.
    check(largest <= size + allocationMargin, "no allocation beyond the input's size");
    return outcome;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::readExifInput(data, size);
    return 0;
}
#endif
