// The authenticated container: its bytes opened by OpenSSL's GCM on their own, damaged
// containers that yield no plain byte, nonces and keys never repeated, and the record
// that must be sealed again after its key table changed.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "qor/crypto/crypto_shared.h"
#include "tests/qor/crypto/openssl_tool.h"
#include "tests/qor/support.h"
#include "tests/support/personal_keys.h"

namespace {

using qor::CryptoShared;
using qor::STRING;
using qor_test::outcome;
using qor_test::readBytes;
using qor_test::writeBytes;

std::string le(uint64_t value, int width)
{
    std::string out;
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

uint64_t readLe(const std::string& bytes, std::size_t at, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A document whose every 16-byte block differs from its neighbours.
std::string document(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += "block " + std::to_string(i) + " of the text;";
    text.resize(size);
    return text;
}

// AES-256-GCM through EVP alone: the plain text when the tag verifies, else nothing.
std::optional<std::string> gcmOpen(const std::string& key, const std::string& nonce, const std::string& aad,
                                   const std::string& cipher, const std::string& tag)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::string plain(cipher.size(), '\0');
    int produced = 0;
    std::string expected = tag;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* n = reinterpret_cast<const unsigned char*>(nonce.data());
    bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
              EVP_DecryptInit_ex(context, nullptr, nullptr, k, n) == 1 &&
              EVP_DecryptUpdate(context, nullptr, &produced, reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1 &&
              EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &produced,
                                reinterpret_cast<const unsigned char*>(cipher.data()),
                                static_cast<int>(cipher.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, expected.data()) == 1;
    unsigned char rest[16];
    ok = ok && EVP_DecryptFinal_ex(context, rest, &produced) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return std::nullopt;
    return plain;
}

class AuthenticatedContainer : public ::testing::Test {
protected:
    qor_test::TempFolder folder;
    const std::string pair = qor_test::sharedKeyPair();
    qor::CryptoRSA publicKey{STRING(pair.c_str()), true};
    qor::CryptoRSA privateKey{STRING(pair.c_str()), false};

    // The document sealed for alice (and, under alice's key too, bob) into a file: in
    // memory and written, or streamed from file to file.
    std::string seal(const std::string& plain, const std::string& name = "doc.crypted", bool streamed = false)
    {
        writeBytes(folder / "doc", plain);
        CryptoShared container;
        container.addRecipient("alice", publicKey);
        container.addRecipient("bob", publicKey);
        const std::string path = folder / name;
        if (streamed) {
            container.sealFile(STRING((folder / "doc").c_str()), STRING(path.c_str()));
            return path;
        }
        container.encryptFile(STRING((folder / "doc").c_str()));
        container.seal();
        qor::writeToBinaryFile(STRING(path.c_str()), container, CryptoShared::fileMagic, CryptoShared::fileVersion,
                               CryptoShared::safeSaveMode);
        return path;
    }

    // The container file opened for alice into target, read whole or with its content
    // streamed from the file; "ok" or the failure.
    std::string open(const std::string& path, const std::string& target, bool streamed = false)
    {
        return outcome([&] {
            CryptoShared container;
            if (streamed)
                container.readFileLeavingContent(STRING(path.c_str()));
            else
                qor::readFromBinaryFile(path.c_str(), container, CryptoShared::fileMagic, CryptoShared::fileVersion);
            container.unlockContentKey("alice", privateKey);
            container.decryptToFile(STRING(target.c_str()));
        });
    }
};

// Offsets 0 to 49 as the header file lays them out; the content opens through EVP's
// GCM with the header and the key table as authenticated data and the tag behind it.
TEST_F(AuthenticatedContainer, BytesOpenThroughOpenSslsGcm)
{
    const std::string plain = document(1000);
    for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "sealed from file to file" : "sealed in memory");
    const std::string file = readBytes(seal(plain, "doc.crypted", streamed));
    EXPECT_EQ(qor_test::hexOf(file.substr(0, 16)), "7243644C72433C01000062AF02001400");
    EXPECT_EQ(file.substr(18, 8), std::string(8, '\0'));
    EXPECT_EQ(readLe(file, 26, 4), plain.size());
    EXPECT_EQ(readLe(file, 42, 8), plain.size());
    const std::size_t tableAt = 50 + plain.size() + 16;
    ASSERT_LT(tableAt, file.size());
    EXPECT_EQ(readLe(file, tableAt, 8), 2u);
    EXPECT_EQ(file.substr(tableAt + 8, 13), le(5, 8) + "alice");

    // The content key from alice's entry, unwrapped with the private key.
    const std::size_t wrappedAt = tableAt + 8 + 13;
    ASSERT_EQ(readLe(file, wrappedAt, 8), privateKey.getCipherBlockSize());
    std::vector<unsigned char> unwrapped(privateKey.getPlainBlockSize());
    privateKey.prepareDecrypt();
    ASSERT_EQ(privateKey.decryptBuffer(file.data() + wrappedAt + 8, unwrapped.data(), privateKey.getCipherBlockSize()),
              32);
    const std::string key(unwrapped.begin(), unwrapped.begin() + 32);

    const std::string aad = file.substr(0, 30) + file.substr(tableAt);
    const std::string nonce = file.substr(30, 12);
    const std::string cipher = file.substr(50, plain.size());
    const std::string tag = file.substr(50 + plain.size(), 16);
    EXPECT_EQ(gcmOpen(key, nonce, aad, cipher, tag), plain);
    // Without the key table, the tag does not verify: the table is authenticated.
    EXPECT_EQ(gcmOpen(key, nonce, file.substr(0, 30), cipher, tag), std::nullopt);
    }
}

// Each damage is refused, and nothing is written: the target keeps what it held.
TEST_F(AuthenticatedContainer, DamagedContainersYieldNoPlainByte)
{
    const std::string plain = document(20000);
    const std::string good = readBytes(seal(plain));
    const std::size_t n = plain.size();
    const std::size_t cipherAt = 50;
    const std::size_t tagAt = cipherAt + n;
    const std::size_t tableAt = tagAt + 16;
    // bob's entry is the last: his wrapped key's last byte is the file's.
    const char* const badHeader = "BadHeaderError: Bad Header";

    const auto changed = [&](std::size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    const auto withField = [&](std::string bytes, std::size_t at, uint64_t value, int width) {
        bytes.replace(at, static_cast<std::size_t>(width), le(value, width));
        return bytes;
    };
    const auto swapped = [&] {
        std::string bytes = good;
        const std::string first = bytes.substr(cipherAt, 16);
        bytes.replace(cipherAt, 16, bytes.substr(cipherAt + 16, 16));
        bytes.replace(cipherAt + 16, 16, first);
        return bytes;
    }();
    // The last two blocks cut, the plain length and the content length made to match.
    const auto cut = [&] {
        std::string bytes = good;
        bytes.erase(tagAt - 32, 32);
        bytes = withField(bytes, 26, n - 32, 4);
        return withField(bytes, 42, n - 32, 8);
    }();

    const struct {
        const char* what;
        std::string bytes;
        const char* expected; // null: any refusal
    } cases[] = {
        {"first cipher block", changed(cipherAt), badHeader},
        {"middle cipher block", changed(cipherAt + n / 2), badHeader},
        {"last cipher block", changed(tagAt - 1), badHeader},
        {"two blocks swapped", swapped, badHeader},
        {"last blocks cut, lengths matching", cut, badHeader},
        {"plain length lowered", withField(good, 26, n - 1, 4), badHeader},
        {"plain length raised", withField(good, 26, n + 1, 4), badHeader},
        {"plain and content length lowered", withField(withField(good, 26, n - 1, 4), 42, n - 1, 8), nullptr},
        {"tag", changed(tagAt + 7), badHeader},
        {"nonce", changed(30 + 5), badHeader},
        {"own key entry", changed(tableAt + 8 + 13 + 8 + 100), "BadKeyError: Bad Key"},
        {"other recipient's key entry", changed(good.size() - 1), badHeader},
        {"other recipient's name", changed(tableAt + 8 + 13 + 8 + privateKey.getCipherBlockSize() + 8), badHeader},
        {"header padding", changed(16), badHeader},
        {"header version 1", withField(good, 12, 1, 2), nullptr},
        {"header version 3", withField(good, 12, 3, 2), badHeader},
        {"file format version", withField(good, 4, 0x4373, 2), badHeader},
    };
    const std::string target = folder / "target.txt";
    for (const bool streamed : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (streamed ? ", content streamed" : ", read whole"));
        ASSERT_NE(c.bytes, good);
        const std::string path = folder / "damaged.crypted";
        writeBytes(path, c.bytes);
        writeBytes(target, "the user's own file");
        const std::string result = open(path, target, streamed);
        if (c.expected)
            EXPECT_EQ(result.substr(0, std::string(c.expected).size()), c.expected) << result;
        else
            EXPECT_NE(result, "ok");
        EXPECT_EQ(readBytes(target), "the user's own file");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.root),
                                std::filesystem::directory_iterator()),
                  4) // doc, doc.crypted, damaged.crypted, target.txt
            << "a file was left beside the target";
    }
    writeBytes(folder / "damaged.crypted", good);
    for (const bool streamed : {false, true}) {
        writeBytes(target, "the user's own file");
        EXPECT_EQ(open(folder / "damaged.crypted", target, streamed), "ok");
        EXPECT_EQ(readBytes(target), plain);
    }
}

// One 16-byte block repeated through a MiB: no two cipher blocks are equal, and two
// containers of the same document share neither nonce nor content key.
TEST_F(AuthenticatedContainer, EqualPlainBlocksGiveNoEqualCipherBlocks)
{
    std::string plain;
    while (plain.size() < (std::size_t{1} << 20))
        plain += "0123456789ABCDEF";
    const std::string first = readBytes(seal(plain, "first.crypted"));
    const std::string second = readBytes(seal(plain, "second.crypted"));
    std::set<std::string> blocks;
    for (std::size_t at = 50; at < 50 + plain.size(); at += 16)
        blocks.insert(first.substr(at, 16));
    EXPECT_EQ(blocks.size(), plain.size() / 16);
    EXPECT_NE(first.substr(30, 12), second.substr(30, 12));
    EXPECT_NE(first.substr(50, 16), second.substr(50, 16));
    EXPECT_EQ(open(folder / "first.crypted", folder / "plain"), "ok");
    EXPECT_EQ(readBytes(folder / "plain"), plain);
}

// A key table changed after the content was enciphered no longer matches the tag: the
// writer refuses the record until it is sealed again, which needs the content key.
TEST_F(AuthenticatedContainer, ChangedKeyTableIsSealedAgain)
{
    const std::string path = seal("the document");
    CryptoShared container;
    qor::readFromBinaryFile(path.c_str(), container, CryptoShared::fileMagic, CryptoShared::fileVersion);
    EXPECT_TRUE(container.isSealed());
    const int bob = container.keys.findElement(STRING("bob"));
    ASSERT_GE(bob, 0);
    container.keys.removeElementAt(static_cast<uint32_t>(bob));
    EXPECT_FALSE(container.isSealed());
    const std::string rewritten = folder / "rewritten.crypted";
    EXPECT_THROW(qor::writeToBinaryFile(STRING(rewritten.c_str()), container, CryptoShared::fileMagic,
                                        CryptoShared::fileVersion, CryptoShared::safeSaveMode),
                 std::logic_error);
    EXPECT_EQ(outcome([&] { container.seal(); }), "BadKeyError: Bad Key"); // still locked
    const std::string nonceBefore(reinterpret_cast<const char*>(container.nonce), CryptoShared::nonceSize);
    container.unlockContentKey("alice", privateKey);
    container.seal();
    EXPECT_NE(std::string(reinterpret_cast<const char*>(container.nonce), CryptoShared::nonceSize), nonceBefore);
    qor::writeToBinaryFile(STRING(rewritten.c_str()), container, CryptoShared::fileMagic, CryptoShared::fileVersion,
                           CryptoShared::safeSaveMode);
    EXPECT_EQ(open(rewritten, folder / "plain"), "ok");
    EXPECT_EQ(readBytes(folder / "plain"), "the document");
}

// Documents of several pieces of the stream, and one piece either side of a MiB: the
// streamed container opens whole as it does streamed; one changed byte in the last
// piece is refused after the pieces before were deciphered, with nothing left behind.
TEST_F(AuthenticatedContainer, DocumentsOfSeveralPiecesStreamBothWays)
{
    const std::size_t mib = std::size_t{1} << 20;
    const std::string target = folder / "target.txt";
    for (const std::size_t size : {mib - 1, mib, 2 * mib + 5}) {
        SCOPED_TRACE(size);
        const std::string plain = document(size);
        const std::string path = seal(plain, "doc.crypted", true);
        for (const bool streamed : {false, true}) {
            std::filesystem::remove(target);
            EXPECT_EQ(open(path, target, streamed), "ok");
            EXPECT_EQ(readBytes(target), plain);
        }
        std::string damaged = readBytes(path);
        damaged[50 + size - 3] = static_cast<char>(damaged[50 + size - 3] ^ 0x40);
        writeBytes(path, damaged);
        writeBytes(target, "the user's own file");
        EXPECT_EQ(open(path, target, true), "BadHeaderError: Bad Header");
        EXPECT_EQ(readBytes(target), "the user's own file");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.root),
                                std::filesystem::directory_iterator()),
                  3) // doc, doc.crypted, target.txt
            << "a file was left beside the target";
    }
}

// A write that fails in the middle of the stream (a full disk): the failure names the
// file, the old file under the name stays, and no new file is left beside it.
TEST_F(AuthenticatedContainer, WriteFailureInTheStreamLeavesTheOldFile)
{
    const std::string plain = document(std::size_t{3} << 20);
    const std::string good = seal(plain, "good.crypted", true);
    const std::string container = folder / "doc.crypted";
    const std::string target = folder / "target.txt";
    writeBytes(container, "previous container");
    writeBytes(target, "the user's own file");
    std::string sealing;
    std::string opening;
    {
        qor_test::FileSizeLimit limit(std::size_t{3} << 19);
        ASSERT_TRUE(limit.active);
        sealing = outcome([&] {
            CryptoShared record;
            record.addRecipient("alice", publicKey);
            record.sealFile(STRING((folder / "doc").c_str()), STRING(container.c_str()));
        });
        opening = open(good, target, true);
    }
    EXPECT_EQ(sealing.substr(0, 30), "WriteError: File Write Failed:") << sealing;
    // The cause is the write's own, not that of a write tried after it.
    EXPECT_NE(sealing.find(std::strerror(EFBIG)), std::string::npos) << sealing;
    EXPECT_NE(sealing.find(container), std::string::npos) << sealing;
    EXPECT_EQ(opening.substr(0, 30), "WriteError: File Write Failed:") << opening;
    EXPECT_NE(opening.find(std::strerror(EFBIG)), std::string::npos) << opening;
    EXPECT_NE(opening.find(target), std::string::npos) << opening;
    EXPECT_EQ(readBytes(container), "previous container");
    EXPECT_EQ(readBytes(target), "the user's own file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.root), std::filesystem::directory_iterator()),
              4); // doc, good.crypted, doc.crypted, target.txt
}

} // namespace
