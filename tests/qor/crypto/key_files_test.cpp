// The personal key pair and its key files: made on a user's first start, read as
// public or private key, the password-protected private file of the AES block file,
// and the failures of each reader. One pair serves the whole program.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <string>
#include <vector>

#include "qor/array.h"
#include "qor/crypto/crypto_aes.h"
#include "qor/crypto/crypto_rsa.h"
#include "qor/crypto/password_file.h"
#include "qor/detail/os.h"
#include "tests/qor/crypto/openssl_tool.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"
#include "tests/support/personal_keys.h"

namespace {

using namespace qor_test;
using qor::STRING;

class KeyFiles : public ::testing::Test {
protected:
    std::string personal(const char* suffix) const { return data + "/.personalRSA" + suffix; }

    TempFolder folder;
    std::string data = folder / "data";
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data};
};

TEST_F(KeyFiles, TheFirstStartMakesAndSavesAPair)
{
    qor::CryptoRSA key(false);
    ASSERT_TRUE(key.hasKey());
    EXPECT_FALSE(key.isPublicOnly());
    EXPECT_EQ(key.getKeyFileTime(), 0u);
    const std::string pub = readBytes(personal(".key_pub"));
    const std::string priv = readBytes(personal(".key_priv"));
    EXPECT_EQ(pub.rfind("-----BEGIN RSA PUBLIC KEY-----\n", 0), 0u) << pub;
    EXPECT_EQ(priv.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
    EXPECT_EQ(bytes(key.publicKeyText()), pub);
    struct stat info;
    ASSERT_EQ(::lstat(personal(".key_priv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::lstat(personal(".key_pub").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // Read again, the same pair: the public part alone, or the private key.
    qor::CryptoRSA publicOnly(true);
    ASSERT_TRUE(publicOnly.hasKey());
    EXPECT_TRUE(publicOnly.isPublicOnly());
    EXPECT_EQ(publicOnly.getKeyFileTime(), static_cast<uint32_t>(info.st_mtim.tv_sec));
    EXPECT_EQ(bytes(publicOnly.publicKeyText()), pub);
    qor::CryptoRSA again(false);
    EXPECT_EQ(bytes(again.publicKeyText()), pub);
    EXPECT_EQ(readBytes(personal(".key_priv")), priv);
}

TEST_F(KeyFiles, TheSharedPairIsReadAsItStands)
{
    placePersonalKeys(data);
    const std::string pub = readBytes(personal(".key_pub"));
    qor::CryptoRSA key(false);
    ASSERT_TRUE(key.hasKey());
    EXPECT_FALSE(key.isPublicOnly());
    EXPECT_EQ(bytes(key.publicKeyText()), pub);

    // Saving a public-only object writes the public file alone, with the key's time.
    qor::CryptoRSA publicOnly(true);
    const std::string copy = folder / "copy";
    publicOnly.saveKeyFiles(copy.c_str());
    EXPECT_EQ(readBytes(copy + ".key_pub"), pub);
    EXPECT_FALSE(onDisk(copy + ".key_priv"));
    struct stat info;
    ASSERT_EQ(::stat((copy + ".key_pub").c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint32_t>(info.st_mtim.tv_sec), publicOnly.getKeyFileTime());
}

// Two first starts at once each make a pair; the one whose private file is in place
// first wins. The other finds that file without its public half yet and takes the
// pair, so the two files never hold halves of two pairs.
TEST_F(KeyFiles, APrivateFileThereBeforeThePublicOneIsTaken)
{
    placePersonalKeys(data);
    const std::string pub = readBytes(personal(".key_pub"));
    const std::string priv = readBytes(personal(".key_priv"));
    ASSERT_EQ(std::remove(personal(".key_pub").c_str()), 0);
    qor::CryptoRSA key(false);
    ASSERT_TRUE(key.hasKey());
    EXPECT_FALSE(key.isPublicOnly());
    EXPECT_EQ(bytes(key.publicKeyText()), pub);
    EXPECT_EQ(readBytes(personal(".key_priv")), priv);
    EXPECT_EQ(readBytes(personal(".key_pub")), pub);
}

TEST_F(KeyFiles, APrivateFileLinkedElsewhereIsReplacedNotWrittenThrough)
{
    std::filesystem::create_directories(data);
    const std::string victim = folder / "victim";
    writeBytes(victim, "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), personal(".key_priv").c_str()), 0);
    qor::CryptoRSA key(false); // the public file is missing: a new pair
    ASSERT_TRUE(key.hasKey());
    EXPECT_EQ(readBytes(victim), "keep me");
    struct stat info;
    ASSERT_EQ(::lstat(personal(".key_priv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Both forms of a protected private file: the one written now, and the older one,
// which stays readable.
const struct ProtectedForm {
    const char* name;
    void (*protect)(const std::string& path, const char* password);
} protectedForms[] = {
    {"version 2",
     [](const std::string& path, const char* password) {
         writeBytes(path, qor::encryptWithPassword(readBytes(path), password));
     }},
    {"version 1",
     [](const std::string& path, const char* password) {
         qor::CryptoAES aes;
         aes.setKeyFromPassword(password);
         aes.encryptFileToFile(path.c_str(), path.c_str());
     }},
};

TEST_F(KeyFiles, APasswordProtectedPrivateFileNeedsItsPassword)
{
    for (const ProtectedForm& form : protectedForms) {
        SCOPED_TRACE(form.name);
        placePersonalKeys(data);
        form.protect(personal(".key_priv"), "s3cret");

        qor::CryptoRSA key(false); // the plain read fails and is swallowed
        EXPECT_FALSE(key.hasKey());
        EXPECT_EQ(outcome([&] { key.loadPersonalKeysEncrypted("wrong"); }), "BadKeyError: Bad Key");
        EXPECT_FALSE(key.hasKey());
        EXPECT_EQ(outcome([&] { key.loadPersonalKeysEncrypted("s3cret"); }), "ok");
        ASSERT_TRUE(key.hasKey());
        EXPECT_FALSE(key.isPublicOnly());
        EXPECT_EQ(bytes(key.publicKeyText()), readBytes(personal(".key_pub")));
    }
}

// A password-protected private file whose public half is gone is the user's only
// copy of his key: no new pair replaces it, and the password still opens it.
TEST_F(KeyFiles, APasswordProtectedPrivateFileWithoutItsPublicFileStays)
{
    for (const ProtectedForm& form : protectedForms) {
        SCOPED_TRACE(form.name);
        placePersonalKeys(data);
        const std::string pub = readBytes(personal(".key_pub"));
        form.protect(personal(".key_priv"), "s3cret");
        const std::string encrypted = readBytes(personal(".key_priv"));
        ASSERT_EQ(std::remove(personal(".key_pub").c_str()), 0);

        qor::CryptoRSA key(false);
        EXPECT_FALSE(key.hasKey());
        EXPECT_EQ(readBytes(personal(".key_priv")), encrypted);
        EXPECT_FALSE(onDisk(personal(".key_pub")));
        EXPECT_EQ(outcome([&] { key.loadPersonalKeysEncrypted("s3cret"); }), "ok");
        ASSERT_TRUE(key.hasKey());
        EXPECT_EQ(bytes(key.publicKeyText()), pub);
    }
}

TEST_F(KeyFiles, AnEncryptedSaveNeverPutsThePlainTextOnDisk)
{
    placePersonalKeys(data);
    const std::string plain = readBytes(personal(".key_priv"));
    qor::CryptoRSA key(false);
    ASSERT_TRUE(key.hasKey());
    // A link at the name is replaced, not written through: the plain text it names stays.
    const std::string elsewhere = folder / "elsewhere";
    writeBytes(elsewhere, "untouched");
    ASSERT_EQ(std::remove(personal(".key_priv").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), personal(".key_priv").c_str()), 0);

    key.savePersonalKeysEncrypted("pw");
    EXPECT_EQ(readBytes(elsewhere), "untouched");
    struct stat info;
    ASSERT_EQ(::lstat(personal(".key_priv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::string file = readBytes(personal(".key_priv"));
    EXPECT_EQ(file.size(), 40 + 16 * ((plain.size() + 15) / 16));
    // Version 2, header size 40, block sizes 16, the text's length, the salt, 600000.
    EXPECT_EQ(hexOf(file.substr(0, 6)), "62AF02002800");
    EXPECT_EQ(hexOf(file.substr(8, 8)), "1000000010000000");
    EXPECT_EQ(file.substr(16, 4), std::string({static_cast<char>(plain.size() & 0xFF),
                                               static_cast<char>(plain.size() >> 8), 0, 0}));
    EXPECT_EQ(hexOf(file.substr(36, 4)), "C0270900");
    qor::CryptoRSA reread(false);
    EXPECT_FALSE(reread.hasKey());
    EXPECT_EQ(outcome([&] { reread.loadPersonalKeysEncrypted("pw"); }), "ok");

    reread.savePersonalKeys();
    EXPECT_EQ(readBytes(personal(".key_priv")), plain);
}

// A fresh salt each time: two files of one key and one password share no blocks.
TEST_F(KeyFiles, TwoSavesWithOnePasswordDiffer)
{
    placePersonalKeys(data);
    qor::CryptoRSA key(false);
    key.savePersonalKeysEncrypted("pw");
    const std::string first = readBytes(personal(".key_priv"));
    key.savePersonalKeysEncrypted("pw");
    const std::string second = readBytes(personal(".key_priv"));
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first.substr(20, 16), second.substr(20, 16));
    EXPECT_NE(first.substr(40, 16), second.substr(40, 16));
}

// The key comes from the password's UTF-8 bytes, whatever the text's tag.
TEST_F(KeyFiles, APasswordOpensItsFileInEveryCharacterSet)
{
    placePersonalKeys(data);
    qor::CryptoRSA key(false);
    key.savePersonalKeysEncrypted(tagged("caf\xE9", qor::STRING::ansiCharSet));
    qor::CryptoRSA reread(false);
    EXPECT_EQ(outcome([&] { reread.loadPersonalKeysEncrypted(tagged("caf\xC3\xA9", qor::STRING::utf8CharSet)); }), "ok");
    EXPECT_TRUE(reread.hasKey());
}

// An iteration count that no writer gives is damage, found before any work is done.
TEST_F(KeyFiles, AnIterationCountOutOfRangeIsABadHeader)
{
    placePersonalKeys(data);
    qor::CryptoRSA key(false);
    key.savePersonalKeysEncrypted("pw");
    const std::string good = readBytes(personal(".key_priv"));
    for (const uint32_t count : {0u, 10000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        std::string file = good;
        for (int i = 0; i < 4; ++i)
            file[36 + static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
        writeBytes(personal(".key_priv"), file);
        qor::CryptoRSA reread(false);
        EXPECT_EQ(outcome([&] { reread.loadPersonalKeysEncrypted("pw"); }),
                  naming("BadHeaderError: Bad Header: <file>", personal(".key_priv")));
    }
}

// The new file is written whole and renamed over the old one: when the rename fails,
// the old file stays, and the new one never held the plain text.
TEST_F(KeyFiles, APasswordSaveWhoseRenameFailsLeavesTheOldFile)
{
    placePersonalKeys(data);
    const std::string before = readBytes(personal(".key_priv"));
    qor::CryptoRSA key(false);
    static std::string renamed;
    renamed.clear();
    qor::os::calls.rename = [](const char* from, const char*) {
        renamed += readBytes(from);
        errno = EIO;
        return -1;
    };
    const std::string failure = outcome([&] { key.savePersonalKeysEncrypted("pw"); });
    qor::os::calls = qor::os::systemCalls;
    EXPECT_EQ(failure, naming("OpenWriteError: File Open For Write Failed: <file>: Caused by: Input/output error",
                              personal(".key_priv")));
    EXPECT_EQ(hexOf(renamed.substr(0, 6)), "62AF02002800");
    EXPECT_EQ(renamed.find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(readBytes(personal(".key_priv")), before);
    EXPECT_EQ(filesBelow(data), (std::vector<std::string>{".personalRSA.key_priv", ".personalRSA.key_pub"}));
}

TEST_F(KeyFiles, TheBlockFileReadsBackWhatWasWritten)
{
    qor::CryptoAES aes;
    aes.setKeyFromPassword("pw");
    for (const std::size_t size : {0u, 1u, 16u, 32u, 33u, 600u}) {
        SCOPED_TRACE(size);
        std::string plain;
        for (std::size_t i = 0; i < size; ++i)
            plain += static_cast<char>(i * 7);
        const std::string source = folder / "plain";
        const std::string target = folder / "crypted";
        writeBytes(source, plain);
        aes.encryptFileToFile(source.c_str(), target.c_str());
        EXPECT_EQ(readBytes(target).size(), 20 + 16 * ((size + 15) / 16));
        qor::ArrayOfData out;
        aes.decryptFileToArray(target.c_str(), out);
        EXPECT_EQ(bytes(out), plain);
    }
}

TEST_F(KeyFiles, EachReaderNamesItsFailure)
{
    const std::string base = folder / "k";
    qor::CryptoRSA key(true); // nothing to read: no key
    EXPECT_FALSE(key.hasKey());
    EXPECT_EQ(outcome([&] { key.saveKeyFiles(base.c_str()); }), "AllocError: Memory Allocation Failed");

    const struct {
        const char* content; // nullptr: no file
        const char* publicResult;
        const char* encryptedResult;
    } cases[] = {
        {nullptr, "StatReadError: File Info For Read Failed: <file>.key_pub: Caused by: No such file or directory",
         "StatReadError: File Info For Read Failed: <file>.key_priv: Caused by: No such file or directory"},
        {"", "OpenReadError: File Open For Read Failed: <file>.key_pub", "BadHeaderError: Bad Header: <file>.key_priv"},
        {"random text, no key", "BadKeyError: Bad Key", "BadHeaderError: Bad Header: <file>.key_priv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(none)");
        std::filesystem::remove(base + ".key_pub");
        std::filesystem::remove(base + ".key_priv");
        if (c.content) {
            writeBytes(base + ".key_pub", c.content);
            writeBytes(base + ".key_priv", c.content);
        }
        EXPECT_EQ(outcome([&] { key.loadKeyFile(base.c_str(), true); }), naming(c.publicResult, base));
        EXPECT_EQ(outcome([&] { key.loadKeyFileEncrypted(base.c_str(), "pw"); }), naming(c.encryptedResult, base));
        EXPECT_FALSE(key.hasKey());
    }
    // A public key where the private one is asked for is no private key.
    std::filesystem::copy_file(sharedKeyPair() + ".key_pub", base + ".key_priv",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(outcome([&] { key.loadKeyFile(base.c_str(), false); }), "BadKeyError: Bad Key");
}

} // namespace
