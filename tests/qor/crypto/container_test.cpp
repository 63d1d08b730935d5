// The encrypted-file container's operations: its file bytes against openssl's AES,
// the content lengths, the key table's order, and which key opens a container.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/crypto/crypto.h"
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

// Thirty-two characters, one byte each, make exactly the 256 bits of an AES-256 key. The same
// bytes go to the container as they are and to openssl as hex.
const std::string contentKey = "0123456789abcdef0123456789ABCDEF";

// Gives the lowest `width` bytes of the value, lowest first: le(16, 4) is 10 00 00 00. The value
// is 64 bits wide, so even the last shift of width 8, by 56, is defined.
std::string le(uint64_t value, int width)
{
    std::string out;
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// Sealing comes before writing, so that the content that reaches the file is the sealed one. A
// record already holding its cipher bytes in the block form passes through unchanged.
void save(CryptoShared& container, const std::string& path)
{
    container.seal();
    qor::writeToBinaryFile(STRING(path.c_str()), container, CryptoShared::fileMagic, CryptoShared::fileVersion,
                           CryptoShared::safeSaveMode);
}

// What this fills is locked until unlockContentKey succeeds, even if the container object was
// freshly made.
void load(CryptoShared& container, const std::string& path)
{
    qor::readFromBinaryFile(path.c_str(), container, CryptoShared::fileMagic, CryptoShared::fileVersion);
}

// Needs a container that holds its content key. Each call writes the same file "plain" in the
// folder, which a later check of permissions relies on.
std::string decrypted(CryptoShared& container, const qor_test::TempFolder& folder)
{
    const std::string path = folder / "plain";
    container.decryptToFile(STRING(path.c_str()));
    return readBytes(path);
}

// Members are initialised in the order they are declared, so `pair` must stay above the two keys
// built from it. The flag picks the half of the pair: true for the public key, false for the
// private one.
class Container : public ::testing::Test {
protected:
    qor_test::TempFolder folder;
    const std::string pair = qor_test::sharedKeyPair();
    qor::CryptoRSA publicKey{STRING(pair.c_str()), true};
    qor::CryptoRSA privateKey{STRING(pair.c_str()), false};

    // A second pair, small so that it is quick to make.
    std::string otherPair()
    {
        // Both halves share one base name, which is what the key's constructor takes. The checks
        // are EXPECT, as a fatal ASSERT cannot be used in a function that returns a value.
        const std::string base = folder / "other";
        EXPECT_TRUE(qor_test::runOpenssl("genrsa -traditional -out " + base + ".key_priv 1024"));
        EXPECT_TRUE(qor_test::runOpenssl("rsa -in " + base + ".key_priv -RSAPublicKey_out -out " + base + ".key_pub"));
        return base;
    }
};

// The block form's bytes at their offsets: a record whose content is AES-256-ECB of the
// masked plain block under the key set, as openssl makes it, is written as it stands
// and opens to the plain block.
TEST_F(Container, BlockFormBytesAreExact)
{
    // Exactly 16 characters, one AES block, so openssl can run with -nopad and gives 16 cipher
    // bytes back.
    const std::string plain = "ZEBRAFISH-7731..";
    std::string masked = plain;
    // The mask is applied before the encryption, with the same mask byte for the whole of this
    // first block.
    for (char& c : masked)
        c = static_cast<char>(c ^ qor::cryptoBlockMask[0]);
    writeBytes(folder / "masked", masked);
    ASSERT_TRUE(qor_test::runOpenssl("enc -aes-256-ecb -nopad -K " + qor_test::hexOf(contentKey) + " -in " +
                                     folder / "masked" + " -out " + folder / "cipher"));
    const std::string cipher = readBytes(folder / "cipher");

    CryptoShared container;
    container.version = CryptoShared::blockVersion;
    // The key is set by hand so that the cipher made outside belongs to it; the content is then
    // added already encrypted, not through encryptFile.
    container.aes.setKey(reinterpret_cast<const uint8_t*>(contentKey.data()));
    container.plainLength = 16;
    container.content.addElements(cipher.data(), static_cast<uint32_t>(cipher.size()));
    container.addRecipient("alice", publicKey);
    save(container, folder / "doc.crypted");
    const std::string file = readBytes(folder / "doc.crypted");

    // In order: 38 bytes up to the end of the content length, the content, the entry count, the
    // name's length, "alice", the wrapped key's length and the wrapped key. That makes 595 bytes,
    // and the offsets below follow from the same sum.
    ASSERT_EQ(file.size(), 38u + 16 + 8 + 8 + 5 + 8 + 512);
    // Bytes 16 and 17 are compared with themselves, so their value is left open; the 16 bytes
    // before them are fixed.
    EXPECT_EQ(qor_test::hexOf(file.substr(0, 18)), "7243644C72433C01000062AF01001400" + qor_test::hexOf(file.substr(16, 2)));
    EXPECT_EQ(file.substr(18, 8), std::string(8, '\0'));
    EXPECT_EQ(file.substr(26, 4), le(16, 4));
    EXPECT_EQ(file.substr(30, 8), le(16, 8));
    EXPECT_EQ(qor_test::hexOf(file.substr(38, 16)), qor_test::hexOf(cipher));
    EXPECT_EQ(file.substr(54, 8), le(1, 8));
    EXPECT_EQ(file.substr(62, 13), le(5, 8) + "alice");
    // The wrapped key is as long as the RSA modulus, so 512 bytes belong to a 4096-bit key.
    EXPECT_EQ(file.substr(75, 8), le(512, 8));
    // The wrapped key opens to the content key with the private key.
    std::vector<unsigned char> unwrapped(privateKey.getPlainBlockSize());
    // The private key is used directly here, apart from the container's own unlocking. The wrapped
    // bytes begin at 83, after the length at 75, and 32 is the length of the content key that
    // comes out.
    privateKey.prepareDecrypt();
    ASSERT_EQ(privateKey.decryptBuffer(file.data() + 83, unwrapped.data(), 512), 32);
    EXPECT_EQ(std::string(unwrapped.begin(), unwrapped.begin() + 32), contentKey);

    // The same file now goes through the container's own path: load, unlock, decrypt. Getting the
    // plain text back shows that the mask is taken off again.
    CryptoShared back;
    load(back, folder / "doc.crypted");
    back.unlockContentKey("alice", privateKey);
    EXPECT_EQ(decrypted(back, folder), plain);
}

TEST_F(Container, ContentLengthsAndRoundTrip)
{
    // Nothing, one whole AES block and one byte more. The stored length n equals the plain length
    // even for 17, so this form does not pad its content.
    const struct {
        std::size_t plain;
        std::size_t n;
    } cases[] = {{0, 0}, {16, 16}, {17, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        std::string plain;
        for (std::size_t i = 0; i < c.plain; ++i)
            plain.push_back(static_cast<char>('a' + i));
        writeBytes(folder / "doc", plain);
        CryptoShared container;
        container.encryptFile(STRING((folder / "doc").c_str()));
        container.addRecipient("alice", publicKey);
        save(container, folder / "doc.crypted");
        const std::string file = readBytes(folder / "doc.crypted");
        // The content length stands at 42 here, 12 bytes later than in the block form, and the
        // file has 16 further bytes besides. For 17 plain bytes the size is 624.
        EXPECT_EQ(file.substr(42, 8), le(c.n, 8));
        EXPECT_EQ(file.size(), 50 + c.n + 16 + 8 + 8 + 5 + 8 + 512);

        CryptoShared back;
        load(back, folder / "doc.crypted");
        EXPECT_TRUE(back.isLocked());
        // The plain length can be read while the container is still locked.
        EXPECT_EQ(back.plainLength, c.plain);
        back.unlockContentKey("alice", privateKey);
        EXPECT_EQ(decrypted(back, folder), plain);
    }
}

TEST_F(Container, KeyTableOrderAndReplacement)
{
    CryptoShared container;
    for (const char* name : {"carol", "alice", "bob"})
        container.addRecipient(name, publicKey);
    ASSERT_EQ(container.keys.size(), 3u);
    EXPECT_EQ(container.keys[0].key, STRING("alice"));
    EXPECT_EQ(container.keys[1].key, STRING("bob"));
    EXPECT_EQ(container.keys[2].key, STRING("carol"));
    // Taken before bob is added again, to have the old wrapped bytes for comparison. The size
    // staying at 3 shows that the entry was replaced, not doubled.
    const qor::ArrayOfData before = container.keys[1].value;
    container.addRecipient("bob", publicKey);
    EXPECT_EQ(container.keys.size(), 3u);
    // OAEP is randomised: a renewed entry has other bytes.
    EXPECT_NE(std::string(before.getStorage(), before.size()),
              std::string(container.keys[1].value.getStorage(), container.keys[1].value.size()));
}

// A container read back stays locked: no key of its own opens it, and what fails
// leaves the key and the table as they were.
TEST_F(Container, LockedUntilTheRightKeyOpensIt)
{
    writeBytes(folder / "doc", "the document");
    CryptoShared container;
    container.encryptFile(STRING((folder / "doc").c_str()));
    container.addRecipient("alice", publicKey);
    save(container, folder / "doc.crypted");

    CryptoShared back;
    load(back, folder / "doc.crypted");
    // Whatever key the loaded container holds before an attempt; each refusal below must leave
    // these 32 bytes alone.
    const std::string heldKey(reinterpret_cast<const char*>(back.aes.getKey()), 32);
    const auto keyUnchanged = [&] { return std::string(reinterpret_cast<const char*>(back.aes.getKey()), 32) == heldKey; };

    // Wrapping the held key now would give bob an entry that does not open the content, so the
    // call must fail and add nothing.
    EXPECT_EQ(outcome([&] { back.addRecipient("bob", publicKey); }), "BadKeyError: Bad Key");
    EXPECT_EQ(back.keys.size(), 1u);
    EXPECT_EQ(outcome([&] { back.replaceContentKey(); }), "BadKeyError: Bad Key");

    const std::string other = otherPair();
    qor::CryptoRSA otherPrivate{STRING(other.c_str()), false};
    // No key file exists under this name. Constructing the object does not throw; the failure
    // shows when the key is used.
    qor::CryptoRSA noKey{STRING((folder / "none").c_str()), true};
    const struct {
        const char* name;
        // The right key under a name without an entry, then for alice another pair's private key,
        // her public key and the key without a file. All end in the same error.
        qor::CryptoRSA* key;
    } refused[] = {{"bob", &privateKey}, {"alice", &otherPrivate}, {"alice", &publicKey}, {"alice", &noKey}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { back.unlockContentKey(c.name, *c.key); }), "BadKeyError: Bad Key");
        EXPECT_TRUE(keyUnchanged());
        EXPECT_TRUE(back.isLocked());
    }
    // The four refusals before it do not stop the right key from opening the container.
    back.unlockContentKey("alice", privateKey);
    EXPECT_FALSE(back.isLocked());
    EXPECT_EQ(decrypted(back, folder), "the document");
}

// A fresh content key: other content bytes, the same document, an empty table.
TEST_F(Container, ReplacedContentKeyKeepsTheDocument)
{
    writeBytes(folder / "doc", "a document of some length");
    CryptoShared container;
    container.encryptFile(STRING((folder / "doc").c_str()));
    container.addRecipient("alice", publicKey);
    container.seal();
    // Read after sealing, so that both content strings compared below are sealed bytes.
    const std::string before(container.content.getStorage(), container.content.size());
    const std::string keyBefore(reinterpret_cast<const char*>(container.aes.getKey()), 32);
    container.replaceContentKey();
    // The old entries wrap the old key and could not open the new content, so recipients have to
    // be added again.
    EXPECT_EQ(container.keys.size(), 0u);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(container.aes.getKey()), 32), keyBefore);
    container.seal();
    EXPECT_EQ(container.content.size(), before.size());
    EXPECT_NE(std::string(container.content.getStorage(), container.content.size()), before);
    // No unlocking is needed, since this container made its key itself and never lost it.
    EXPECT_EQ(decrypted(container, folder), "a document of some length");
}

TEST_F(Container, DecryptedFileIsPrivateAndContentTooShortIsRefused)
{
    writeBytes(folder / "doc", "secret");
    CryptoShared container;
    container.encryptFile(STRING((folder / "doc").c_str()));
    container.seal();
    EXPECT_EQ(decrypted(container, folder), "secret");
    // Reads the file that decrypted() has just written: the owner may read and write, nobody else
    // has access.
    EXPECT_EQ(std::filesystem::status(folder / "plain").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The content is 6 bytes long, so a claimed 17 cannot be met. The call must fail without
    // leaving an output file.
    container.plainLength = 17;
    EXPECT_EQ(outcome([&] { container.decryptToFile(STRING((folder / "plain2").c_str())); }),
              "BadHeaderError: Bad Header");
    EXPECT_FALSE(std::filesystem::exists(folder / "plain2"));
}

} // namespace
