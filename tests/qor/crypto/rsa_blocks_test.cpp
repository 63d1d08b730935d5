// RSA as a block cipher: its blocks against openssl's OAEP (SHA-1, MGF1-SHA-1), which
// every stored container holds, the key sizes a key file may have, and the key object
// over a base path, as recipients' published keys are read.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qor/array.h"
#include "qor/base64.h"
#include "qor/crypto/crypto_rsa.h"
#include "tests/qor/crypto/openssl_tool.h"
#include "tests/qor/support.h"
#include "tests/support/personal_keys.h"

namespace {

using namespace qor_test;

std::string masked(std::string bytes, int blockNumber)
{
    for (char& c : bytes)
        c = static_cast<char>(c ^ qor::cryptoBlockMask[blockNumber % 32]);
    return bytes;
}

const std::string contentKey = "0123456789abcdef0123456789ABCDEF"; // 32 bytes, as a wrapped key holds

class RsaBlocks : public ::testing::Test {
protected:
    std::string pair = sharedKeyPair();
    TempFolder folder;
};

TEST_F(RsaBlocks, TheBlocksOfA4096BitKey)
{
    qor::CryptoRSA key(pair.c_str(), true);
    ASSERT_TRUE(key.hasKey());
    EXPECT_EQ(key.getPlainBlockSize(), 448u);
    EXPECT_EQ(key.getCipherBlockSize(), 512u);
    qor::CryptoRSA none((folder / "nothing").c_str(), true);
    EXPECT_FALSE(none.hasKey());
    EXPECT_EQ(none.getPlainBlockSize(), 0u);
    qor::ArrayOfData out;
    EXPECT_EQ(outcome([&] { none.encryptToArray(contentKey.data(), 32, out); }), "BadKeyError: Bad Key");
}

// A wrapped content key made by openssl opens through the routines, as a container's
// entry would.
TEST_F(RsaBlocks, OpensslsOaepBlockDeciphers)
{
    writeBytes(folder / "plain", masked(contentKey, 0));
    ASSERT_TRUE(runOpenssl("pkeyutl -encrypt -pubin -inkey " + pair + ".key_pub -pkeyopt rsa_padding_mode:oaep -in " +
                           folder / "plain" + " -out " + folder / "cipher"));
    const std::string cipher = readBytes(folder / "cipher");
    ASSERT_EQ(cipher.size(), 512u);
    qor::CryptoRSA key(pair.c_str(), false);
    ASSERT_TRUE(key.hasKey());
    ASSERT_FALSE(key.isPublicOnly());
    key.prepareDecrypt();
    std::string plain(448, '\0');
    EXPECT_EQ(key.decryptBuffer(cipher.data(), plain.data(), 512), 32);
    EXPECT_EQ(plain.substr(0, 32), contentKey);
}

// Enciphering takes the public key, also in an object that holds the private one.
TEST_F(RsaBlocks, OurBlocksDecipherWithOpenssl)
{
    qor::CryptoRSA publicOnly(pair.c_str(), true);
    qor::CryptoRSA holdingPrivate(pair.c_str(), false);
    ASSERT_TRUE(publicOnly.isPublicOnly());
    ASSERT_FALSE(holdingPrivate.isPublicOnly());
    for (qor::CryptoRSA* key : {&publicOnly, &holdingPrivate}) {
        SCOPED_TRACE(key->isPublicOnly() ? "public only" : "holding the private key");
        qor::ArrayOfData wrapped;
        key->prepareEncrypt();
        key->encryptToArray(contentKey.data(), 32, wrapped);
        ASSERT_EQ(wrapped.size(), 512u);
        writeBytes(folder / "cipher", bytes(wrapped));
        ASSERT_TRUE(runOpenssl("pkeyutl -decrypt -inkey " + pair + ".key_priv -pkeyopt rsa_padding_mode:oaep -in " +
                               folder / "cipher" + " -out " + folder / "plain"));
        EXPECT_EQ(hexOf(readBytes(folder / "plain")), hexOf(masked(contentKey, 0)));
    }
}

TEST_F(RsaBlocks, WhatDoesNotDecipherGivesMinusOne)
{
    qor::CryptoRSA publicOnly(pair.c_str(), true);
    qor::CryptoRSA holdingPrivate(pair.c_str(), false);
    qor::ArrayOfData wrapped;
    holdingPrivate.encryptToArray(contentKey.data(), 32, wrapped);
    std::string plain(448, '\0');
    EXPECT_EQ(publicOnly.decryptBlock(wrapped.getStorage(), plain.data(), 0), -1);
    EXPECT_EQ(publicOnly.decryptBuffer(wrapped.getStorage(), plain.data(), 512), -1);

    std::string damaged = bytes(wrapped);
    damaged[100] = static_cast<char>(damaged[100] ^ 1);
    EXPECT_EQ(holdingPrivate.decryptBlock(damaged.data(), plain.data(), 0), -1);
    // The array routine says so, and keeps what the array held.
    qor::ArrayOfData out;
    out.addElements("kept", 4);
    EXPECT_EQ(outcome([&] { holdingPrivate.decryptToArray(damaged.data(), out, 512); }), "BadKeyError: Bad Key");
    EXPECT_EQ(bytes(out), "kept");
    EXPECT_EQ(holdingPrivate.decryptBlock(wrapped.getStorage(), plain.data(), 0), 32);
    // Another block number unmasks with another byte.
    EXPECT_EQ(plain.substr(0, 32), contentKey);
    EXPECT_EQ(holdingPrivate.decryptBlock(wrapped.getStorage(), plain.data(), 1), 32);
    EXPECT_EQ(plain.substr(0, 32), masked(masked(contentKey, 0), 1));
}

TEST_F(RsaBlocks, LongDataRunsBlockByBlock)
{
    qor::CryptoRSA key(pair.c_str(), false);
    std::string plain;
    for (int i = 0; i < 1000; ++i)
        plain += static_cast<char>(i * 13);
    qor::ArrayOfData cipher;
    key.encryptToArray(plain.data(), 1000, cipher);
    EXPECT_EQ(cipher.size(), 3u * 512);
    qor::ArrayOfData back;
    key.decryptToArray(cipher.getStorage(), back, cipher.size());
    EXPECT_EQ(bytes(back), plain);
}

// ---- Key sizes ------------------------------------------------------------------------

// A public key of the given modulus size in bytes, written as PKCS#1 PEM by hand, for
// sizes no generator makes.
std::string publicKeyPem(std::size_t modulusBytes)
{
    auto length = [](std::size_t n) {
        std::string field;
        if (n < 0x80)
            return std::string(1, static_cast<char>(n));
        for (std::size_t rest = n; rest > 0; rest >>= 8)
            field.insert(field.begin(), static_cast<char>(rest & 0xFF));
        return std::string(1, static_cast<char>(0x80 | field.size())) + field;
    };
    std::string modulus(modulusBytes, '\x5B');
    modulus[0] = '\xC1';
    modulus = std::string(1, '\0') + modulus; // positive
    std::string body = "\x02" + length(modulus.size()) + modulus + std::string("\x02\x03\x01\x00\x01", 5);
    const std::string der = "\x30" + length(body.size()) + body;
    qor::ArrayOfData data;
    data.addElements(der.data(), static_cast<uint32_t>(der.size()));
    const std::string base64 = bytes(qor::encodeBase64(data));
    std::string pem = "-----BEGIN RSA PUBLIC KEY-----\n";
    for (std::size_t at = 0; at < base64.size(); at += 64)
        pem += base64.substr(at, 64) + "\n";
    return pem + "-----END RSA PUBLIC KEY-----\n";
}

// Any user can place a key file in "keys": one whose blocks the routines cannot serve
// is no key.
TEST_F(RsaBlocks, KeysOfSizesTheRoutinesCannotServeAreRefused)
{
    const struct {
        int bits;
        const char* outcome;
        unsigned plainBlock;
    } generated[] = {
        {512, "BadKeyError: Bad Key", 0},
        {760, "BadKeyError: Bad Key", 0},
        {768, "ok", 32},
    };
    for (const auto& c : generated) {
        SCOPED_TRACE(c.bits);
        const std::string base = folder / ("k" + std::to_string(c.bits));
        ASSERT_TRUE(runOpenssl("genrsa -traditional -out " + base + ".key_priv " + std::to_string(c.bits)));
        ASSERT_TRUE(runOpenssl("rsa -in " + base + ".key_priv -RSAPublicKey_out -out " + base + ".key_pub"));
        for (const bool publicKey : {true, false}) {
            qor::CryptoRSA key((folder / "none").c_str(), true);
            EXPECT_EQ(outcome([&] { key.loadKeyFile(base.c_str(), publicKey); }), c.outcome);
            EXPECT_EQ(key.hasKey(), c.plainBlock != 0);
            EXPECT_EQ(key.getPlainBlockSize(), c.plainBlock);
            if (key.hasKey()) {
                // The smallest key served still wraps a content key.
                qor::CryptoRSA priv(base.c_str(), false);
                qor::ArrayOfData wrapped;
                key.encryptToArray(contentKey.data(), 32, wrapped);
                std::string plain(32, '\0');
                EXPECT_EQ(priv.decryptBuffer(wrapped.getStorage(), plain.data(), wrapped.size()), 32);
                EXPECT_EQ(plain, contentKey);
            }
        }
    }
    // A cipher block beyond the 10240 bytes the routines stage.
    for (const std::size_t modulus : {std::size_t{10240}, std::size_t{10241}}) {
        SCOPED_TRACE(modulus);
        writeBytes(folder / "huge.key_pub", publicKeyPem(modulus));
        qor::CryptoRSA key((folder / "huge").c_str(), true);
        EXPECT_EQ(key.hasKey(), modulus == 10240);
    }
}

TEST_F(RsaBlocks, ThePublicKeyOfABasePathIsAPublishedOne)
{
    const std::string keys = folder / "keys";
    std::filesystem::create_directories(keys);
    std::filesystem::copy_file(pair + ".key_pub", keys + "/alice.key_pub");
    qor::CryptoRSA alice((keys + "/alice").c_str(), true);
    ASSERT_TRUE(alice.hasKey());
    EXPECT_TRUE(alice.isPublicOnly());
    EXPECT_EQ(bytes(alice.publicKeyText()), readBytes(pair + ".key_pub"));
    qor::CryptoRSA bob((keys + "/bob").c_str(), true);
    EXPECT_FALSE(bob.hasKey());
    EXPECT_EQ(bob.getKeyFileTime(), 0u);
    EXPECT_FALSE(onDisk(keys + "/bob.key_pub"));
}

} // namespace
