#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_entry.h"

namespace {

// Every seed goes through the fuzz entry; the seeds named "valid-" must be readable
// containers, the others must be refused.
TEST(FuzzCorpus, SeedsRunThroughTheEntry)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LEDRA_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        const bool read = qor_fuzz::readOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(read, name.rfind("valid-", 0) == 0) << name;
        ++seeds;
    }
    EXPECT_GE(seeds, 5) << "the seed corpus is missing";
}

} // namespace
