// The block routines over AES: the block file and its header, the block mask against
// openssl's plain AES-256-ECB, the key from a password and at random, the password
// form against openssl's PBKDF2 and AES, and the routines' blocking over memory and
// arrays.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qor/array.h"
#include "qor/crypto/crypto_aes.h"
#include "qor/crypto/password_file.h"
#include "tests/qor/crypto/openssl_tool.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;

std::string keyOf(const qor::CryptoAES& aes)
{
    // The key is raw bytes that may include zeros, so the length is given instead of relying on a
    // terminator.
    return std::string(reinterpret_cast<const char*>(aes.getKey()), qor::CryptoAES::keySize);
}

// Bytes that differ from block to block and from byte to byte.
std::string sample(std::size_t size)
{
    std::string bytes;
    // Byte j of block n is 113 * n + 7 * j modulo 256. As 113 is odd, blocks repeat only after 256
    // of them, which is 4096 bytes.
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char>(i * 7 + i / 16);
    return bytes;
}

// Gives each test its own folder, two paths in it and a cipher keyed from "pw". The folder is
// declared before the paths because their initialisers use it.
class BlockFile : public ::testing::Test {
protected:
    BlockFile() { aes.setKeyFromPassword("pw"); }

    TempFolder folder;
    std::string source = folder / "plain";
    std::string target = folder / "crypted";
    qor::CryptoAES aes;
};

TEST_F(BlockFile, HoldsTheHeaderAndOneCipherBlockPerStartedPlainBlock)
{
    // The file size is 20 plus 16 for each started block: 33 bytes take three blocks, so 20 + 48 =
    // 68. Sixteen bytes take one block, with no extra block of padding.
    const struct {
        std::size_t size;
        std::size_t fileSize;
    } cases[] = {{0, 20}, {1, 36}, {16, 36}, {32, 52}, {33, 68}, {600, 628}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string plain = sample(c.size);
        writeBytes(source, plain);
        aes.encryptFileToFile(source.c_str(), target.c_str());
        const std::string file = readBytes(target);
        ASSERT_EQ(file.size(), c.fileSize);
        // Magic, version 1, header size 20, padding 0, block sizes 16 and 16, the length.
        std::string header("\x62\xAF\x01\x00\x14\x00\x00\x00\x10\x00\x00\x00\x10\x00\x00\x00", 16);
        // The length is little-endian: 600 is 0x0258 and is stored as 58 02 00 00. Two computed
        // bytes suffice while the sizes here stay below 65536.
        header += std::string{static_cast<char>(c.size & 0xFF), static_cast<char>(c.size >> 8), 0, 0};
        EXPECT_EQ(hexOf(file.substr(0, 20)), hexOf(header));
        qor::ArrayOfData out;
        aes.decryptFileToArray(target.c_str(), out);
        EXPECT_EQ(bytes(out), plain);
    }
}

TEST_F(BlockFile, ReadingAppendsAndCutsOnlyWhatItRead)
{
    writeBytes(source, "seventeen bytes!!");
    aes.encryptFileToFile(source.c_str(), target.c_str());
    qor::ArrayOfData out;
    out.addElements("before:", 7);
    aes.decryptFileToArray(target.c_str(), out);
    // Seventeen bytes fill two cipher blocks, so 32 plain bytes would reach from slot 7 to slot
    // 38. The array ends at 24, and the slot read below, 26, lies in the part cut off.
    EXPECT_EQ(bytes(out), "before:seventeen bytes!!");
    // The slots behind the count hold zeros again: no padding byte stays in memory.
    EXPECT_EQ(out.elementAt(out.size() + 2), 0);
}

TEST_F(BlockFile, OnePathAsSourceAndTargetGetsItsEncryptedForm)
{
    const std::string plain = sample(100);
    writeBytes(source, plain);
    aes.encryptFileToFile(source.c_str(), target.c_str());
    // The source must be read before its own path is replaced. The format holds no random part, so
    // the same key and bytes give the same file as the first call.
    aes.encryptFileToFile(source.c_str(), source.c_str());
    EXPECT_EQ(readBytes(source), readBytes(target));
    // The listing also shows that no working file stays behind.
    EXPECT_EQ(filesBelow(folder.root), (std::vector<std::string>{"crypted", "plain"}));
}

TEST_F(BlockFile, AFailedWriteLeavesTheOldTargetAndNoNewFile)
{
    // Far more than the 4096 bytes allowed below, so the write has to fail.
    writeBytes(source, sample(64 * 1024));
    writeBytes(target, "the old target");
    {
        // The limit lives only in this block, so it is gone before the files are read back.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active);
        const std::string failure = outcome([&] { aes.encryptFileToFile(source.c_str(), target.c_str()); });
        // The message has to carry the path the caller passed as the target.
        EXPECT_EQ(failure, naming("WriteError: File Write Failed: <file>: Caused by: File too large", target));
    }
    EXPECT_EQ(readBytes(target), "the old target");
    EXPECT_EQ(filesBelow(folder.root), (std::vector<std::string>{"crypted", "plain"}));
}

TEST_F(BlockFile, AWrongKeyGivesOtherBytesOfTheSameLength)
{
    const std::string plain = sample(40);
    writeBytes(source, plain);
    aes.encryptFileToFile(source.c_str(), target.c_str());
    qor::CryptoAES other;
    other.setKeyFromPassword("PW");
    qor::ArrayOfData out;
    // The file does not say whether the key fits, so a caller must not take a call without an
    // error as proof of the right password. The length stays right because the header holds it
    // unenciphered.
    EXPECT_EQ(outcome([&] { other.decryptFileToArray(target.c_str(), out); }), "ok");
    EXPECT_EQ(out.size(), plain.size());
    EXPECT_NE(bytes(out), plain);
}

TEST_F(BlockFile, WhatIsNoBlockFileOfTheCipherIsABadHeader)
{
    std::string good;
    writeBytes(source, sample(20));
    aes.encryptFileToFile(source.c_str(), target.c_str());
    good = readBytes(target);
    // Each copy differs from the good file in one byte, so a refusal can only come from that
    // field.
    auto changed = [&](std::size_t at, char value) {
        std::string file = good;
        file[at] = value;
        return file;
    };
    // The offsets changed are the magic at 0, the version at 2, the header size at 4 and the block
    // sizes at 8 and 12. The good file has 52 bytes, a header and two blocks, so one byte less
    // leaves a partial block.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"ten bytes", good.substr(0, 10)},
        {"the header alone cut short", good.substr(0, 19)},
        {"a block part that is no whole block", good.substr(0, good.size() - 1)},
        {"another magic", changed(0, 0x63)},
        {"version 3", changed(2, 3)},
        {"header size 21", changed(4, 21)},
        {"plain block size 17", changed(8, 17)},
        {"cipher block size 32", changed(12, 32)},
        // The password form needs its password: the key alone cannot read it.
        {"the password form", qor::encryptWithPassword("twenty plain bytes!!", "pw")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(target, c.file);
        qor::ArrayOfData out;
        EXPECT_EQ(outcome([&] { aes.decryptFileToArray(target.c_str(), out); }), naming("BadHeaderError: Bad Header: <file>", target));
        // A refused file must not add anything to the caller's array.
        EXPECT_EQ(out.size(), 0u);
    }
    // The padding bytes are not looked at.
    writeBytes(target, changed(6, 0x55));
    qor::ArrayOfData out;
    aes.decryptFileToArray(target.c_str(), out);
    EXPECT_EQ(bytes(out), sample(20));
}

TEST_F(BlockFile, MissingAndUnreadableSourcesAreNamed)
{
    const std::string missing = folder / "missing";
    qor::ArrayOfData out;
    // Deciphering fails when it asks for the file's information, enciphering when it opens the
    // file, so the same missing path gives two different errors.
    EXPECT_EQ(outcome([&] { aes.decryptFileToArray(missing.c_str(), out); }),
              naming("StatReadError: File Info For Read Failed: <file>: Caused by: No such file or directory", missing));
    EXPECT_EQ(outcome([&] { aes.encryptFileToFile(missing.c_str(), target.c_str()); }),
              naming("OpenReadError: File Open For Read Failed: <file>: Caused by: No such file or directory", missing));
    // A source that cannot be opened must not leave an empty target behind.
    EXPECT_FALSE(onDisk(target));
}

// ---- The block mask -------------------------------------------------------------------

// The table belongs to every stored container and key file: changed, none of them reads.
TEST(BlockMask, IsTheStoredTable)
{
    EXPECT_EQ(hexOf(std::string(reinterpret_cast<const char*>(qor::cryptoBlockMask), 32)),
              "5AC31E976B24F08D39B24FE6710CA8D52E9367BC05FA48D18A36C9127FE45BA0");
}

TEST(BlockMask, BlockZeroIsOpensslsAesOfThePlainBlockMasked)
{
    TempFolder folder;
    qor::CryptoAES aes;
    aes.createRandomKey();
    const std::string plain = sample(16);
    std::string masked = plain;
    // One mask byte covers all 16 bytes of a block. The 32-byte table therefore serves 32 blocks,
    // not two.
    for (char& c : masked)
        c = static_cast<char>(c ^ qor::cryptoBlockMask[0]);
    writeBytes(folder / "masked", masked);
    // Without -nopad openssl would add a whole block of padding and the output would be 32 bytes
    // long instead of 16.
    ASSERT_TRUE(runOpenssl("enc -aes-256-ecb -nopad -K " + hexOf(keyOf(aes)) + " -in " + folder / "masked" +
                           " -out " + folder / "expected"));
    qor::ArrayOfData out;
    // The cipher has to be prepared for a direction before the memory routines are called; the
    // file routines above are called without it.
    aes.prepareEncrypt();
    aes.encryptToArray(plain.data(), 16, out);
    EXPECT_EQ(hexOf(bytes(out)), hexOf(readBytes(folder / "expected")));
}

// Equal plain blocks: the cipher blocks repeat where the mask byte does, every 32.
TEST(BlockMask, TheMaskByteIsChosenByTheBlockNumberModulo32)
{
    qor::CryptoAES aes;
    aes.createRandomKey();
    // Two blocks more than the table has bytes, so blocks 32 and 33 wrap round to the mask bytes
    // of blocks 0 and 1.
    const std::string plain(34 * 16, 'a');
    qor::ArrayOfData out;
    aes.prepareEncrypt();
    aes.encryptToArray(plain.data(), static_cast<unsigned>(plain.size()), out);
    const std::string cipher = bytes(out);
    auto block = [&](int n) { return cipher.substr(static_cast<std::size_t>(n) * 16, 16); };
    EXPECT_EQ(block(32), block(0));
    EXPECT_EQ(block(33), block(1));
    // Without this check a cipher that ignored the mask would pass, since equal plain blocks would
    // then always give equal cipher blocks.
    EXPECT_NE(block(1), block(0));
}

// ---- Keys -----------------------------------------------------------------------------

TEST(AesKey, FromAPasswordRepeatsItsBytes)
{
    // The password is repeated until 32 bytes are full, then cut: "abcde" fits six times and
    // leaves room for "ab". Bytes after the 32nd have no part in the key.
    const struct {
        const char* password;
        std::string key;
    } cases[] = {
        {"abcde", "abcdeabcdeabcdeabcdeabcdeabcdeab"},
        {"x", std::string(32, 'x')},
        {"", std::string(32, '\0')},
        {"a password longer than thirty-two bytes", "a password longer than thirty-tw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        qor::CryptoAES aes;
        aes.setKeyFromPassword(c.password);
        EXPECT_EQ(keyOf(aes), c.key);
    }
}

TEST(AesKey, EachRandomKeyIsNew)
{
    qor::CryptoAES aes;
    aes.createRandomKey();
    // keyOf copies the bytes, so this value outlasts the next createRandomKey, which changes the
    // key in the same object.
    const std::string first = keyOf(aes);
    aes.createRandomKey();
    EXPECT_NE(keyOf(aes), first);
    EXPECT_NE(first, std::string(32, '\0'));
}

// A key set after the prepare call is the one that enciphers.
TEST(AesKey, ANewKeyTakesEffectWithoutAnotherPrepare)
{
    const std::string plain = sample(48);
    qor::CryptoAES before;
    before.setKeyFromPassword("old");
    before.prepareEncrypt();
    // The key changes after the preparation on purpose: a cipher that kept the key schedule of
    // "old" would give other bytes than the fresh one.
    before.setKeyFromPassword("new");
    qor::CryptoAES fresh;
    fresh.setKeyFromPassword("new");
    fresh.prepareEncrypt();
    qor::ArrayOfData a;
    qor::ArrayOfData b;
    before.encryptToArray(plain.data(), 48, a);
    fresh.encryptToArray(plain.data(), 48, b);
    EXPECT_EQ(bytes(a), bytes(b));
    // A copy holds the key and enciphers alike.
    qor::CryptoAES copy(fresh);
    // The copy is used without a prepare call of its own, so the prepared direction must be copied
    // along with the key. The array is reused because encryptToArray replaces its content.
    copy.encryptToArray(plain.data(), 48, a);
    EXPECT_EQ(bytes(a), bytes(b));
}

// ---- The password form ----------------------------------------------------------------

// Every byte of block n XORed with mask[n mod 32], as the blocks are before AES.
std::string maskedBlocks(std::string bytes)
{
    // XOR undoes itself, so the same function masks plain blocks before AES and unmasks them after
    // deciphering. Byte 520, for example, is in block 32 and takes mask byte 0 again.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ qor::cryptoBlockMask[(i / 16) % 32]);
    return bytes;
}

// The key openssl derives: PBKDF2-HMAC-SHA256 of the password, in hexadecimal digits.
std::string opensslPbkdf2Key(const std::string& password, const std::string& salt, uint32_t iterations)
{
    // The password goes into the command line without quotes, so it must not contain blanks.
    std::string hex = commandOutput("openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:" + password +
                                    " -kdfopt hexsalt:" + hexOf(salt) + " -kdfopt iter:" + std::to_string(iterations) +
                                    " PBKDF2");
    // openssl prints the key as pairs of digits with colons between them, while its -K option
    // wants the digits alone.
    std::erase_if(hex, [](char c) { return c == ':' || c == '\n'; });
    return hex;
}

// A protected key file is read by the same rules elsewhere: openssl's PBKDF2 and AES
// alone open what is written, and what they make opens, with the file's own count.
TEST(PasswordFile, OpensslDerivesTheKeyAndCiphersTheBlocksAlike)
{
    TempFolder folder;
    const std::string plain = sample(40);
    const std::string file = qor::encryptWithPassword(plain, "pw");
    // The header takes 40 bytes: 20 of fields, the salt from 20 to 35 and the iteration count from
    // 36 to 39. Forty plain bytes fill three blocks, hence 48 more.
    ASSERT_EQ(file.size(), 40u + 48);
    // The count is little-endian: 0x000927C0 is 600000, the number given to openssl below.
    EXPECT_EQ(hexOf(file.substr(36, 4)), "C0270900");
    writeBytes(folder / "blocks", file.substr(40));
    ASSERT_TRUE(runOpenssl("enc -d -aes-256-ecb -nopad -K " + opensslPbkdf2Key("pw", file.substr(20, 16), 600000) +
                           " -in " + folder / "blocks" + " -out " + folder / "masked"));
    // AES gives back the masked blocks, so the mask comes off last. The cut to 40 drops the eight
    // bytes of padding.
    EXPECT_EQ(hexOf(maskedBlocks(readBytes(folder / "masked")).substr(0, 40)), hexOf(plain));

    const std::string salt = sample(16);
    // Now the other direction, with openssl as the writer. With -nopad it takes whole blocks only,
    // so 40 bytes are filled up to 48 before they are masked.
    writeBytes(folder / "masked", maskedBlocks(plain + std::string(8, '\0')));
    ASSERT_TRUE(runOpenssl("enc -e -aes-256-ecb -nopad -K " + opensslPbkdf2Key("pw", salt, 1000) + " -in " +
                           folder / "masked" + " -out " + folder / "blocks"));
    // Magic, version 2, header size 40, block sizes 16 and 16, length 40, the salt, 1000.
    const std::string header("\x62\xAF\x02\x00\x28\x00\x00\x00\x10\x00\x00\x00\x10\x00\x00\x00\x28\x00\x00\x00", 20);
    writeBytes(folder / "theirs", header + salt + std::string("\xE8\x03\x00\x00", 4) + readBytes(folder / "blocks"));
    qor::ArrayOfData out;
    // This file states 1000 iterations, not the 600000 written above, so it opens only if the
    // reader takes the count from the header.
    qor::decryptWithPassword((folder / "theirs").c_str(), "pw", out);
    EXPECT_EQ(hexOf(bytes(out)), hexOf(plain));
}

// ---- The routines' blocking -----------------------------------------------------------

// Runs of blocks go through one cipher call; they must give what block by block gives.
TEST(BlockRoutines, ARunEqualsItsBlocksOneByOne)
{
    qor::CryptoAES aes;
    aes.createRandomKey();
    // Nothing, a short block, an exact block, a short third block, and 41 blocks, which run past
    // the 32 mask bytes.
    for (const unsigned size : {0u, 15u, 16u, 33u, 16u * 40 + 5}) {
        SCOPED_TRACE(size);
        const std::string plain = sample(size);
        std::string expected;
        aes.prepareEncrypt();
        for (unsigned n = 0; n * 16 < size; ++n) {
            unsigned char block[16];
            // The block number selects the mask byte, so it has to count from the start of the
            // data. For 33 bytes the third call passes a length of 1 and still fills a whole
            // block.
            aes.encryptBlock(plain.data() + n * 16, block, std::min(16u, size - n * 16), n);
            expected.append(reinterpret_cast<const char*>(block), 16);
        }
        // Rounded up to whole blocks, as encryptBuffer writes 48 bytes for 33.
        std::string buffer((size + 15) / 16 * 16, '\0');
        // encryptBuffer returns the number of blocks, whereas decryptBuffer below returns the
        // number of bytes.
        EXPECT_EQ(aes.encryptBuffer(plain.data(), buffer.data(), size), (size + 15) / 16);
        EXPECT_EQ(hexOf(buffer), hexOf(expected));
        qor::ArrayOfData array;
        // The old content must vanish: encryptToArray replaces what the array holds, unlike
        // decryptToArray, which appends.
        array.addElements("stale", 5);
        aes.encryptToArray(plain.data(), size, array);
        EXPECT_EQ(hexOf(bytes(array)), hexOf(expected));

        // The same object changes direction here, so it must be prepared again before it
        // deciphers.
        aes.prepareDecrypt();
        std::string back(expected.size(), '\0');
        EXPECT_EQ(aes.decryptBuffer(expected.data(), back.data(), static_cast<unsigned>(expected.size())),
                  static_cast<int64_t>(expected.size()));
        std::string oneByOne;
        for (unsigned n = 0; n * 16 < expected.size(); ++n) {
            unsigned char block[16];
            EXPECT_EQ(aes.decryptBlock(expected.data() + n * 16, block, n), 16);
            oneByOne.append(reinterpret_cast<const char*>(block), 16);
        }
        EXPECT_EQ(hexOf(back), hexOf(oneByOne));
        // Only the first size bytes are the text. What follows them is the filling of the last
        // block, which these routines cannot cut because no length is stored with the blocks.
        EXPECT_EQ(back.substr(0, size), plain);
        qor::ArrayOfData appended;
        appended.addElements("x", 1);
        aes.decryptToArray(expected.data(), appended, static_cast<unsigned>(expected.size()));
        // The padding stays in the array here; decryptFileToArray can remove it because the file
        // header gives the length.
        EXPECT_EQ(bytes(appended), "x" + back);
    }
}

} // namespace
