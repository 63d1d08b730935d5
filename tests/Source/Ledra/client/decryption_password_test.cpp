// Changing the password of the personal private key file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/client/decryption_password.h"
#include "qor/crypto/crypto_rsa.h"
#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"
#include "tests/support/personal_keys.h"

namespace {

using namespace qor_test;

class DecryptionPassword : public ::testing::Test {
protected:
    void SetUp() override { placePersonalKeys(data); }

    std::string privateFile() const { return data + "/.personalRSA.key_priv"; }

    // The key file's bytes, mode and inode, to see that it is left alone.
    std::string state() const
    {
        struct stat info;
        EXPECT_EQ(::stat(privateFile().c_str(), &info), 0);
        return readBytes(privateFile()) + "|" + std::to_string(info.st_mode & 07777) + "|" + std::to_string(info.st_ino);
    }

    // How the private key reads with the password now: "plain", "password", or neither.
    std::string protection() const
    {
        qor::CryptoRSA key(false);
        if (key.hasKey())
            return "plain";
        return outcome([&] { key.loadPersonalKeysEncrypted("pw"); }) == "ok" ? "password pw" : "unreadable";
    }

    TempFolder folder;
    std::string data = folder / "data";
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data};
};

TEST_F(DecryptionPassword, EqualTextsChangeNothing)
{
    const std::string before = state();
    for (const char* same : {"", "pw"}) {
        changeDecryptionPassword(same, same);
        EXPECT_EQ(state(), before);
    }
}

TEST_F(DecryptionPassword, SetAndRemoved)
{
    const std::string plain = readBytes(privateFile());
    changeDecryptionPassword("", "pw");
    EXPECT_EQ(protection(), "password pw");
    // The salted form: its header (magic, version 2, header size 40), then the blocks.
    const std::string file = readBytes(privateFile());
    EXPECT_EQ(file.size(), 40 + 16 * ((plain.size() + 15) / 16));
    EXPECT_EQ(file.substr(0, 6), std::string("\x62\xAF\x02\x00\x28\x00", 6));
    struct stat info;
    ASSERT_EQ(::stat(privateFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    changeDecryptionPassword("pw", "");
    EXPECT_EQ(protection(), "plain");
    EXPECT_EQ(readBytes(privateFile()), plain);
    ASSERT_EQ(::stat(privateFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(DecryptionPassword, AWrongOldPasswordIsABadKeyAndChangesNothing)
{
    changeDecryptionPassword("", "pw");
    const std::string before = state();
    EXPECT_EQ(outcome([] { changeDecryptionPassword("PW", "new"); }), "BadKeyError: Bad Key");
    EXPECT_EQ(outcome([] { changeDecryptionPassword("wrong", ""); }), "BadKeyError: Bad Key");
    EXPECT_EQ(state(), before);
    EXPECT_EQ(protection(), "password pw");
}

// The key file is written under a new name and renamed over the old one: when the
// rename fails, both directions leave the file as it was and nothing beside it.
TEST_F(DecryptionPassword, AFailedWriteLeavesTheKeyFilesAsTheyWere)
{
    const struct {
        const char* oldPassword;
        const char* newPassword;
        const char* protection; // before and after
    } cases[] = {
        {"", "pw", "plain"},
        {"pw", "", "password pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newPassword);
        if (c.oldPassword[0])
            changeDecryptionPassword("", c.oldPassword);
        const std::string before = state();
        const std::string publicFile = readBytes(data + "/.personalRSA.key_pub");
        qor::os::calls.rename = [](const char*, const char*) {
            errno = EIO;
            return -1;
        };
        const std::string failure = outcome([&] { changeDecryptionPassword(c.oldPassword, c.newPassword); });
        qor::os::calls = qor::os::systemCalls;
        EXPECT_EQ(failure.rfind("OpenWriteError: ", 0), 0u) << failure;
        EXPECT_EQ(state(), before);
        EXPECT_EQ(protection(), c.protection);
        EXPECT_EQ(readBytes(data + "/.personalRSA.key_pub"), publicFile);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{".personalRSA.key_priv", ".personalRSA.key_pub"}));
    }
}

} // namespace
