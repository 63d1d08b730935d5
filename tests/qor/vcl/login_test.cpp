// The login's database side on both engines: passwords stored salted, the legacy MD5
// digest accepted once and replaced, the change of a password, and the automatic
// login where the database vouches for the OS user, also two first ones at once.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "qor/crypto/password_hash.h"
#include "qor/file.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/login.h"
#include "qor/vcl/transaction.h"
#include "tests/support/user_rows.h"

namespace {

using namespace qor_test;
using qor::STRING;
using qor::vcl::UserOrGroup;

// A password as the dialogs hand it over (UTF-8 from Qt, tagged by the library's rule).
STRING typed(const char* utf8) { return qor::nameFromSystem(std::string(utf8)); }

std::string md5Hex(const std::string& bytes)
{
    unsigned char digest[qor::md5DigestBytes];
    qor::md5Digest(bytes.data(), bytes.size(), digest);
    return qor_test::bytes(qor::vcl::toHexText(digest));
}

std::string loginName() { return bytes(qor::vcl::processLoginName()); }

class Login : public UserRows {
protected:
    int loginAs(const char* name, const char* password)
    {
        UserOrGroup record;
        qor::vcl::login(databaseName, typed(name), typed(password), record);
        return record.id;
    }
    void becomeUser(int id) { qor::vcl::loadUserById(databaseName, id, qor::vcl::currentUser); }
};

TEST(ToHexText, IsUpperCaseHighHalfFirst)
{
    EXPECT_EQ(md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

TEST_P(Login, PasswordsAreStoredSaltedAndLogTheirUserIn)
{
    addUser(1, "anna");
    addUser(2, "bert");
    for (int id : {1, 2}) {
        becomeUser(id);
        qor::vcl::changePassword(databaseName, "", typed("same pw"));
        EXPECT_EQ(bytes(qor::vcl::currentUser.md5Password), passwordOf(id));
    }
    const std::string stored[] = {passwordOf(1), passwordOf(2)};
    EXPECT_NE(stored[0], stored[1]) << "one password, two users, two texts";
    for (const std::string& text : stored) {
        EXPECT_EQ(text.rfind("pbkdf2-sha256$", 0), 0u) << text;
        EXPECT_EQ(text.find("same pw"), std::string::npos);
        EXPECT_EQ(text.find(md5Hex("same pw")), std::string::npos);
    }
    EXPECT_EQ(loginAs("anna", "same pw"), 1);
    EXPECT_EQ(loginAs("bert", "same pw"), 2);
    EXPECT_EQ(loginAs("anna", "other"), 0);
    EXPECT_EQ(loginAs("nobody", "same pw"), 0);
}

TEST_P(Login, ALegacyDigestLogsInOnceAndIsReplaced)
{
    const std::string legacy = md5Hex("M\xFC" "ller1"); // the Windows-1252 bytes
    addUser(1, "max", qor::vcl::loginEnabled, legacy);
    EXPECT_EQ(loginAs("max", "Mueller1"), 0);
    EXPECT_EQ(passwordOf(1), legacy) << "a wrong password leaves the digest";

    UserOrGroup record;
    qor::vcl::login(databaseName, "max", typed("M\xC3\xBCller1"), record);
    EXPECT_EQ(record.id, 1);
    const std::string upgraded = passwordOf(1);
    EXPECT_EQ(upgraded.rfind("pbkdf2-sha256$", 0), 0u) << upgraded;
    EXPECT_EQ(bytes(record.md5Password), upgraded);
    EXPECT_EQ(loginAs("max", "M\xC3\xBCller1"), 1);
    EXPECT_EQ(passwordOf(1), upgraded);
}

TEST_P(Login, NoPasswordAndMalformedTextsLogNobodyIn)
{
    const std::string md5 = md5Hex("pw");
    const std::string texts[] = {"", md5.substr(0, 31), "pbkdf2-sha256$0$AAAAAAAAAAAAAAAAAAAAAA==$" + std::string(43, 'A') + "="};
    int id = 1;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        addUser(id, "u" + std::to_string(id), qor::vcl::loginEnabled, text);
        const std::string name = "u" + std::to_string(id);
        EXPECT_EQ(loginAs(name.c_str(), "pw"), 0);
        EXPECT_EQ(loginAs(name.c_str(), ""), 0);
        EXPECT_EQ(passwordOf(id), text);
        ++id;
    }
}

TEST_P(Login, AChangeNeedsTheOldPassword)
{
    addUser(1, "anna");
    becomeUser(1);
    qor::vcl::changePassword(databaseName, "", typed("first"));
    const std::string first = passwordOf(1);
    EXPECT_EQ(outcome([&] { qor::vcl::changePassword(databaseName, typed("wrong"), typed("second")); }),
              "PasswordMismatchError: Old password does not match.");
    EXPECT_EQ(outcome([&] { qor::vcl::changePassword(databaseName, "", typed("second")); }),
              "PasswordMismatchError: Old password does not match.");
    EXPECT_EQ(passwordOf(1), first);
    EXPECT_EQ(bytes(qor::vcl::currentUser.md5Password), first);

    // The empty password is stored as the empty text; only the empty old one matches it.
    qor::vcl::changePassword(databaseName, typed("first"), "");
    EXPECT_EQ(passwordOf(1), "");
    EXPECT_EQ(outcome([&] { qor::vcl::changePassword(databaseName, typed("first"), typed("x")); }),
              "PasswordMismatchError: Old password does not match.");
    EXPECT_EQ(outcome([&] { qor::vcl::changePassword(databaseName, "", typed("x")); }), "ok");
    EXPECT_EQ(loginAs("anna", "x"), 1);
}

// The fixture's PostgreSQL session is the role postgres, which is not the OS user
// (unless the tests run as postgres): there nothing is looked up or written.
TEST_P(Login, TheAutomaticLoginTakesTheOsUserOnlyWhereTheDatabaseVouches)
{
    addGroup(5, "staff"); // groups alone count as no user
    const bool vouches = GetParam() == Engine::sqlite || loginName() == "postgres";
    EXPECT_EQ(qor::vcl::vouchesForLoginName(databaseName), vouches);
    UserOrGroup* user = qor::vcl::autoLogin(databaseName);
    EXPECT_EQ(user, &qor::vcl::currentUser);
    if (!vouches) {
        EXPECT_EQ(user->id, 0);
        EXPECT_EQ(firstValue("select count(*) from user_tab"), "1");
        return;
    }
    EXPECT_EQ(user->id, 1);
    EXPECT_EQ(user->type, 0);
    EXPECT_EQ(bytes(user->userName), loginName());
    EXPECT_EQ(user->permissions, -1);
    EXPECT_EQ(firstValue("select permissions from user_tab where id = 1"), "-1");
    EXPECT_EQ(passwordOf(1), "");
    // Known now: found, not inserted again.
    qor::vcl::currentUser = UserOrGroup();
    EXPECT_EQ(qor::vcl::autoLogin(databaseName)->id, 1);
    EXPECT_EQ(firstValue("select count(*) from user_tab"), "2");
}

// Two first starts at once: this thread inserts the first user and holds it
// uncommitted while another client logs in automatically. That client must wait and
// take the user, not count no user and fail on the insert of user 1.
TEST_P(Login, TwoFirstAutomaticLoginsAtOnceMakeOneUser)
{
    if (GetParam() != Engine::sqlite)
        GTEST_SKIP() << "the server's session is not the OS user: nothing is written there";
    qor::vcl::Transaction holding(databaseName);
    addUser(1, loginName(), -1);
    std::string failure = "ok";
    int32_t taken = 0;
    std::thread other([&] { failure = outcome([&] { taken = qor::vcl::autoLogin(databaseName)->id; }); });
    waitForAnotherClientToWait();
    holding.commit();
    other.join();
    EXPECT_EQ(failure, "ok");
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(bytes(qor::vcl::currentUser.userName), loginName());
    EXPECT_EQ(firstValue("select count(*) from user_tab"), "1");
}

INSTANTIATE_TEST_SUITE_P(Engines, Login, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
