#pragma once
// One fuzz input: read as a container file through readFromBinaryFile, and as text
// through the text reader. Returns true when the bytes held a readable container.
// A broken invariant aborts, so that both the fuzzer and the corpus test see it.

#include <cstddef>
#include <cstdint>

namespace qor_fuzz {
bool readOneInput(const uint8_t* data, std::size_t size);
}
