// MD5 against the test suite of RFC 1321, whole and fed in pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "qor/crypto/md5.h"

namespace {

std::string hex(const qor::Md5::Digest& digest)
{
    std::string text;
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

struct Vector {
    std::string message;
    const char* digest;
};

const Vector rfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// The digest inline and on a thread of its own alike.
template <class Digest>
class Md5Engines : public ::testing::Test {};
using Engines = ::testing::Types<qor::Md5, qor::ThreadedMd5>;
TYPED_TEST_SUITE(Md5Engines, Engines);

TYPED_TEST(Md5Engines, DigestsOfTheRfcTestSuiteWholeAndInPieces)
{
    TypeParam md5;
    for (const Vector& v : rfc1321) {
        SCOPED_TRACE(v.message);
        md5.update(v.message.data(), v.message.size());
        EXPECT_EQ(hex(md5.finish()), v.digest) << "whole";
        // Pieces of 1, 2, 3, ... bytes; finish started a new message.
        for (std::size_t at = 0, piece = 1; at < v.message.size(); at += piece++)
            md5.update(v.message.data() + at, std::min(piece, v.message.size() - at));
        EXPECT_EQ(hex(md5.finish()), v.digest) << "in pieces";
    }
}

TEST(ThreadedMd5, ManyBlocksFromOneReusedBufferGiveTheDigestOfAllBytes)
{
    std::string message;
    for (int i = 0; i < 200000; ++i)
        message += static_cast<char>((i * 7919) % 251);
    qor::Md5 inline_;
    inline_.update(message.data(), message.size());
    qor::ThreadedMd5 threaded;
    // As a copy hands them over: each block in the same buffer, overwritten at once.
    std::string buffer;
    for (std::size_t at = 0; at < message.size(); at += 4099) {
        buffer.assign(message, at, 4099);
        threaded.update(buffer.data(), buffer.size());
        buffer.assign(buffer.size(), '\0');
    }
    EXPECT_EQ(hex(threaded.finish()), hex(inline_.finish()));
}

} // namespace
