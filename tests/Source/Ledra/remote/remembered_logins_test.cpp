// The logins remembered per server: what the settings file holds after the login's OK
// (the password binary, its bytes nowhere), what is offered (a string password as it
// stands, nothing for a blob of another key or a damaged one, nothing for a login of
// another URL), and where the key is: the key file of mode 0600 without a Secret
// Service, the keyring where one answers.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Source/Ledra/remote/protection_key.h"
#include "Source/Ledra/remote/remembered_logins.h"
#include "qor/crypto/user_protection.h"
#include "qor/vcl/registry.h"
#include "tests/support/environment.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

// The URL that offered() asks for by default, so a test names a URL only where it has to differ
// from the remembered one.
constexpr const char* url = "http://127.0.0.1:1/";

// Joins the two fields with a colon so that one comparison tells the outcomes apart: "anna:secret"
// is a full offer, "anna:" a user name whose password was withheld, and ":" no login at all.
std::string offered(const char* name, const char* forUrl = url)
{
    const RemoteLogin login = offeredLogin(name, forUrl);
    return std::string(login.userName.getText()) + ":" + login.password.getText();
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are taken as unsigned char because a negative char would index before the digits.
    // 's' is 0x73, so 115 / 16 = 7 and 115 % 16 = 3 give "73".
    for (const unsigned char c : bytes)
        hex += {digits[c / 16], digits[c % 16]};
    return hex;
}

// Each test gets an environment of its own. The session bus address is unset for the whole test,
// which makes the key go to the file named by keyFile().
class RememberedLogins : public ::testing::Test {
protected:
    std::string settings() const { return contentOf(environment.config + "/qor/Ledra.conf").value_or("(none)"); }
    std::string keyFile() const { return environment.data + "/qor/protection.key"; }
    // Writes to the settings directly, past rememberLogin, to set up values that it would not
    // write itself, such as a password kept as a string.
    void writeValue(const char* name, const qor::STRING& text) const
    {
        qor::vcl::Registry registry;
        // A failed ASSERT leaves only this helper. The test that called it goes on, but is marked
        // as failed.
        ASSERT_TRUE(registry.openKey(remoteServersKey, true));
        registry.writeString(name, text);
    }
    void writeBinary(const char* name, const std::string& bytes) const
    {
        qor::vcl::Registry registry;
        ASSERT_TRUE(registry.openKey(remoteServersKey, true));
        registry.writeBinary(name, bytes);
    }

    AliasEnvironment environment;
    ScopedEnvironment noSessionBus{"DBUS_SESSION_BUS_ADDRESS", ScopedEnvironment::Unset{}};
};

TEST_F(RememberedLogins, TheSettingsHoldTheUserNameTheProtectedPasswordAndTheUrl)
{
    rememberLogin("main", url, {"anna", "secret-password"});
    const std::string text = settings();
    // rfind with position 0 can match only at the start, so this is a prefix test. It fixes the
    // section, the order of the first two values and the first byte of the blob.
    EXPECT_EQ(text.rfind("[RemoteServers]\nmainUserName=\"anna\"\nmainPassword=hex:01", 0), 0u) << text;
    EXPECT_NE(text.find("\nmainUrl=\"http://127.0.0.1:1/\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret-password"), std::string::npos);
    EXPECT_EQ(text.find(hexOf("secret-password")), std::string::npos);
    EXPECT_EQ(offered("main"), "anna:secret-password");
    EXPECT_EQ(offered("Main"), ":") << "value names follow the name exactly";

    struct stat info {};
    ASSERT_EQ(::stat(keyFile().c_str(), &info), 0) << "no Secret Service: the key file";
    // The mask 07777 keeps the set-id and sticky bits too, so the mode has to be 0600 exactly.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(RememberedLogins, AStringPasswordIsOfferedAsItStandsAndRewrittenProtected)
{
    writeValue("mainUserName", "bert");
    writeValue("mainPassword", "plain");
    EXPECT_EQ(offered("main"), "bert:plain") << "without a URL the login is offered";
    rememberLogin("main", url, {"bert", "plain"});
    qor::vcl::Registry registry;
    ASSERT_TRUE(registry.openKey(remoteServersKey, false));
    // The binary takes the place of the string under the same value name. Both reads are checked,
    // as a string left behind would keep the plain password in the settings.
    EXPECT_FALSE(registry.readString("mainPassword"));
    EXPECT_TRUE(registry.readBinary("mainPassword"));
    EXPECT_EQ(std::string(registry.readString("mainUrl").value_or("").getText()), url);
    EXPECT_EQ(settings().find("plain"), std::string::npos);
}

TEST_F(RememberedLogins, APasswordThatDoesNotUnprotectIsOfferedEmpty)
{
    rememberLogin("main", url, {"anna", "secret"});
    qor::vcl::Registry registry;
    ASSERT_TRUE(registry.openKey(remoteServersKey, false));
    // The good blob is copied out before the loop, since each case overwrites the stored value.
    const std::string blob = *registry.readBinary("mainPassword");
    std::string damaged = blob;
    // Flips one bit of the last byte, so the length stays right and only the content is wrong.
    damaged.back() = static_cast<char>(damaged.back() ^ 0x40);
    const struct {
        const char* name;
        std::string blob;
    } cases[] = {
        {"another key", qor::crypto::protectData("secret", qor::crypto::newProtectionKey())},
        {"damaged", damaged},
        {"cut short", blob.substr(0, 5)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBinary("mainPassword", c.blob);
        // The user name is still offered; only the password is dropped.
        EXPECT_EQ(offered("main"), "anna:");
    }
}

TEST_F(RememberedLogins, ALoginRememberedForAnotherUrlIsNotOffered)
{
    rememberLogin("main", url, {"anna", "secret"});
    EXPECT_EQ(offered("main", "http://elsewhere.example/"), ":");
    // The refusal above must not have removed the stored login, so its own URL still gets it.
    EXPECT_EQ(offered("main"), "anna:secret");
}

// Run by RememberedLogins.KeyInTheSecretService in a session with an unlocked keyring
// (disabled here, so that the program's own run passes it over).
TEST(RememberedLoginsKeyring, DISABLED_TheKeyIsKeptInTheSecretServiceAndNoKeyFileIsWritten)
{
    if (!std::getenv("LEDRA_TEST_KEYRING"))
        GTEST_SKIP() << "needs the keyring session of RememberedLogins.KeyInTheSecretService";
    // The RememberedLogins fixture is not used here because it unsets the bus address through
    // which the keyring is reached.
    AliasEnvironment environment;
    const std::string key = userProtectionKey();
    EXPECT_EQ(key.size(), qor::crypto::protectionKeySize);
    // The first call has to store the key it returns. A key made anew on each call would leave
    // every remembered password unreadable.
    EXPECT_EQ(userProtectionKey(), key) << "read back from the keyring";
    rememberLogin("main", url, {"anna", "secret"});
    EXPECT_EQ(offered("main"), "anna:secret");
    EXPECT_FALSE(std::filesystem::exists(environment.data + "/qor/protection.key"));
}

} // namespace
