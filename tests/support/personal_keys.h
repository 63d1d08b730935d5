#pragma once
// One RSA key pair for all the tests: a 4096-bit pair takes seconds to make, so it is
// made once beside the test program (in the folder "test-key-pair" of the program's
// folder, put in place whole by one rename, so tests running at once agree on one
// pair) and copied as the personal key pair into each test's data folder
// ($XDG_DATA_HOME/.personalRSA.key_pub and .key_priv).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "qor/crypto/crypto_rsa.h"
#include "tests/qor/support.h"

namespace qor_test {

// The base path of the shared pair (base.key_pub, base.key_priv, plain PEM).
inline const std::string& sharedKeyPair()
{
    static const std::string base = [] {
        const std::string programFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
        const std::string folder = programFolder + "/test-key-pair";
        if (!std::filesystem::exists(folder + "/pair.key_priv")) {
            TempFolder staging(programFolder.c_str());
            qor::CryptoRSA maker(true); // whatever it read is replaced by the new pair
            maker.generateKeys();
            EXPECT_TRUE(maker.hasKey()) << "no key pair could be made";
            maker.saveKeyFiles((staging / "pair").c_str());
            // Another test that made its pair first keeps the place.
            std::rename(staging.root.c_str(), folder.c_str());
        }
        return folder + "/pair";
    }();
    return base;
}

// Copies the shared pair as the personal pair into the data folder.
inline void placePersonalKeys(const std::string& dataHome)
{
    std::filesystem::create_directories(dataHome);
    for (const char* suffix : {".key_pub", ".key_priv"}) {
        const std::string target = dataHome + "/.personalRSA" + suffix;
        std::filesystem::remove(target);
        std::filesystem::copy_file(sharedKeyPair() + suffix, target);
    }
}

} // namespace qor_test
