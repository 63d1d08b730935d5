// Secrets protected for the current user: a blob unprotects under its key only, every
// changed byte and another format refused; the key file made 0600 once and read back,
// and one that others could read, or of another size, never used.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "qor/crypto/user_protection.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;
using namespace qor::crypto;

TEST(UserProtection, ABlobUnprotectsUnderItsKeyOnly)
{
    // The two random keys must differ, since the refusal under `other` below would mean nothing if
    // both were the same.
    const std::string key = newProtectionKey();
    const std::string other = newProtectionKey();
    ASSERT_EQ(key.size(), protectionKeySize);
    ASSERT_NE(key, other);
    // The cases cover an empty text and one with bytes a C string could not carry. The length 18
    // counts the 17 characters written and the literal's closing NUL, so that text begins and ends
    // with a zero byte.
    for (const std::string& plain : {std::string(), std::string("secret"), std::string("\0\xff long password ", 18)}) {
        SCOPED_TRACE(plain);
        const std::string blob = protectData(plain, key);
        EXPECT_EQ(blob.size(), 1 + protectionNonceSize + plain.size() + protectionTagSize);
        EXPECT_EQ(static_cast<uint8_t>(blob[0]), protectionFormat);
        // Searching for an empty text finds it at position 0, so the check would fail for the
        // empty case.
        if (!plain.empty()) {
            EXPECT_EQ(blob.find(plain), std::string::npos) << "the plain bytes are not in the blob";
        }
        EXPECT_NE(protectData(plain, key), blob) << "a new nonce every time";
        EXPECT_EQ(unprotectData(blob, key), plain);
        EXPECT_EQ(unprotectData(blob, other), std::nullopt);
        // Flipping one bit at every position reaches the format byte, the nonce, the enciphered
        // text and the tag in turn, so no part of the blob may go unchecked.
        for (std::size_t at = 0; at < blob.size(); ++at) {
            std::string changed = blob;
            changed[at] = static_cast<char>(changed[at] ^ 0x01);
            EXPECT_EQ(unprotectData(changed, key), std::nullopt) << "byte " << at;
        }
        EXPECT_EQ(unprotectData(blob.substr(0, blob.size() - 1), key), std::nullopt);
    }
    EXPECT_EQ(unprotectData("", key), std::nullopt);
    // A key one byte short throws, whereas a blob that does not open gives nullopt.
    EXPECT_EQ(outcome([&] { protectData("x", key.substr(1)); }), "BadKeyError: Bad Key");
}

TEST(UserProtection, TheKeyFileIsMadeOnceForItsOwnerAlone)
{
    TempFolder folder;
    const std::string data = folder / "qor";
    const std::string key = readOrMakeKeyFile(data.c_str());
    const std::string file = keyFileName(data.c_str()).getText();
    EXPECT_EQ(file, data + "/protection.key");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(readBytes(file), key);
    EXPECT_EQ(readOrMakeKeyFile(data.c_str()), key) << "read back, not made anew";
}

TEST(UserProtection, AKeyFileOthersCouldReadOrOfAnotherSizeIsRefused)
{
    const struct {
        const char* name;
        std::string bytes;
        mode_t mode;
    } cases[] = {
        {"readable by the group", std::string(32, 'k'), 0640},
        {"readable by all", std::string(32, 'k'), 0644},
        {"short", std::string(31, 'k'), 0600},
        {"long", std::string(33, 'k'), 0600},
    };
    // Each case breaks one rule only: the first two have the right size of 32 bytes, the last two
    // the right mode.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder / "protection.key";
        writeBytes(file, c.bytes);
        // The mode is set explicitly because the one a new file gets depends on the umask.
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        EXPECT_EQ(outcome([&] { readOrMakeKeyFile(folder.root.c_str()); }), "LibraryException: Bad Key: " + file);
        EXPECT_EQ(readBytes(file), c.bytes) << "left as it was";
    }
}

} // namespace
