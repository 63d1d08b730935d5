// The data module's login, scripted, on SQLite and on the private cluster with a role
// named like the OS login name (the database vouches for the OS user) and with
// another role (it does not): the automatic login and the first user, the dialog and
// its messages, the closure rebuilt and the key published.

#include <gtest/gtest.h>

#include <QSqlDriver>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/crypto/password_hash.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/users.h"
#include "tests/support/personal_keys.h"
#include "tests/support/scripted_user.h"
#include "tests/support/service_guards.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;
using Seen = std::vector<std::string>;

// Drives TLedraDataModule::login with scripted answers and compares the messages seen, the user
// returned, and the rows and key file left behind. SetUp creates the repository under the alias
// SETUP and copies its entry to LEDRA, for PostgreSQL with another role, so that the module runs
// as that role while the tests lay out and count rows as the owner. Where the database vouches for
// the OS user, a module's first login tries that name without a dialog; otherwise, or when this
// fails, the dialog comes until a user is accepted or it is canceled. vouched() tells the tests
// which course to expect.
struct Setting {
    Engine engine;
    bool asLoginName; // PostgreSQL: the session's role is the OS login name
};

std::string nameOf(const Setting& setting)
{
    // SQLite has no session role, so asLoginName makes no difference here.
    if (setting.engine == Engine::sqlite)
        return "SQLite";
    return setting.asLoginName ? "PostgreSQLAsLoginName" : "PostgreSQLAsAnotherRole";
}
std::string testName(const ::testing::TestParamInfo<Setting>& info) { return nameOf(info.param); }
// GoogleTest finds this overload by the argument's namespace and uses it to print the parameter in
// messages, so it has to stay beside Setting.
void PrintTo(const Setting& setting, std::ostream* out) { *out << nameOf(setting); }

std::string loginName() { return bytes(qor::vcl::processLoginName()); }

const std::string dialog = "login dialog [Login to Ledra Manager]";
const std::string unknown = "box: Unknown User or Password [Error]";
const std::string denied = "box: Login Denied [Error]";
const std::string autologin = "startup: Autologin";

class LoginTable : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override
    {
        if (GetParam().engine == Engine::postgres)
            SKIP_WITHOUT_POSTGRES();
        const qor::vcl::DBconnector setup = databases.addLedraRepository("SETUP", GetParam().engine);
        std::string group = readBytes(databases.environment.aliasFile());
        // "[SETUP]" has 7 characters; what follows, up to the end of the file, is the entry's
        // settings without their header. SETUP therefore has to be the last entry at this point.
        group = group.substr(group.find("[SETUP]") + 7);
        if (GetParam().engine == Engine::postgres) {
            const std::string role = GetParam().asLoginName ? loginName() : "ledra_other";
            Connection admin(setup.connect(false));
            // The OS login name may hold characters that SQL allows only in a quoted identifier,
            // such as '-'.
            const std::string quoted = admin.db.driver()->escapeIdentifier(QString::fromStdString(role),
                                                                          QSqlDriver::TableName).toStdString();
            // Roles belong to the cluster, which tests running at once share.
            execute(admin.db, {("DO $$BEGIN CREATE ROLE " + quoted +
                                " LOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END$$")
                                   .c_str(),
                               ("GRANT ALL ON ALL TABLES IN SCHEMA public TO " + quoted).c_str()});
            // "user=postgres" has 13 characters. Only the copy for LEDRA changes; SETUP keeps the
            // owner's role.
            group.replace(group.find("user=postgres"), 13, "user=" + role);
        }
        databases.environment.writeAliases(readBytes(databases.environment.aliasFile()) + "[LEDRA]" + group);
        // Needed before the module is built below, or it would find no key pair to load.
        placePersonalKeys(databases.environment.data);
        storage = databases.environment.folder / "storage";
        std::filesystem::create_directories(storage);
        storageRootSet.emplace(storage.c_str());
        // The cache and the current user are global to the process, so a user from an earlier test
        // would otherwise still be there.
        qor::vcl::userCache.clear();
        qor::vcl::currentUser = qor::vcl::UserOrGroup();
        module = std::make_unique<TLedraDataModule>();
        module->theDatabase.open();
        // The rows the test lays out and counts go through the tables' owner: the
        // role of the PostgreSQL cases is bound by the row security.
        owner = std::make_unique<Connection>(setup.connect(false));
    }
    // storageRootSet is declared before the other members and would be destroyed last, after the
    // databases and their folder. Resetting it here ends it while they still exist.
    void TearDown() override { storageRootSet.reset(); }

    std::optional<qor_test::ScopedStorageRoot> storageRootSet;

    // The OS user is believed on SQLite, and on PostgreSQL only when the session's role bears his
    // login name.
    bool vouched() const { return GetParam().engine == Engine::sqlite || GetParam().asLoginName; }
    const char* db() const { return TLedraDataModule::databaseName; }

    void run(const char* sql) { execute(owner->db, {sql}); }
    // Adds a user, type 0, where the groups in these tests have type 1. The password is stored as
    // its hash, while the scripted dialogs give the plain text.
    void addUser(int id, const std::string& name, int permissions, const char* password)
    {
        QSqlQuery insert(owner->db);
        insert.prepare(QStringLiteral("insert into user_tab ( id, type, username, md5_passwd, permissions ) values ( ?, 0, ?, ?, ? )"));
        insert.addBindValue(id);
        insert.addBindValue(QString::fromStdString(name));
        insert.addBindValue(QString::fromUtf8(qor::hashPassword(password).getText()));
        insert.addBindValue(permissions);
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }
    // Gives the first column of the first row as text, or an empty string when there is no row.
    std::string count(const char* sql)
    {
        QSqlQuery query(owner->db);
        EXPECT_TRUE(query.exec(QString::fromLatin1(sql))) << sql;
        return query.next() ? query.value(0).toString().toStdString() : "";
    }
    bool published(const std::string& name) const { return onDisk(storage + "/keys/" + name + ".key_pub"); }

    // What the OS user's automatic attempt shows when his name is not in the table.
    Seen unknownOsUser() const { return vouched() ? Seen{autologin, unknown, denied} : Seen{}; }

    // The module and the owner's connection come after the databases, so they are destroyed before
    // them.
    TestDatabases databases;
    std::string storage;
    std::unique_ptr<TLedraDataModule> module;
    std::unique_ptr<Connection> owner;
    ScriptedUser user;
};

TEST_P(LoginTable, AnEmptyUserTableMakesTheOsUserItsFirstWhereVouched)
{
    run("insert into user_tab ( id, type, username ) values ( 5, 1, 'staff' )"); // groups alone count as none
    qor::vcl::UserOrGroup* result = module->login();
    if (!vouched()) {
        EXPECT_EQ(user.seen, Seen{dialog}) << "the dialog at once";
        EXPECT_EQ(result, nullptr);
        // The one row is the group from above: without a vouched name no first user is made.
        EXPECT_EQ(count("select count(*) from user_tab"), "1");
        EXPECT_FALSE(published(loginName()));
        return;
    }
    EXPECT_EQ(user.seen, Seen{autologin});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, &qor::vcl::currentUser);
    EXPECT_EQ(result->id, 1);
    EXPECT_EQ(result->type, 0);
    EXPECT_EQ(bytes(result->userName), loginName());
    // -1 has all bits set, so the first user holds every permission.
    EXPECT_EQ(result->permissions, -1);
    EXPECT_EQ(count("select count(*) from user_tab where type = 0"), "1");
    EXPECT_TRUE(published(loginName()));
}

TEST_P(LoginTable, AKnownOsUserLogsInWithoutDialogWhereVouched)
{
    addUser(7, loginName(), qor::vcl::loginEnabled, "pw");
    run("insert into user_tab ( id, type, username ) values ( 5, 1, 'staff' )");
    run("insert into u_member ( group_id, member_id ) values ( 5, 7 )");
    // Used only where the name is not vouched for; the automatic login opens no dialog and needs
    // no password.
    user.logins = {std::pair{loginName(), "pw"}};
    qor::vcl::UserOrGroup* result = module->login();
    EXPECT_EQ(user.seen, vouched() ? Seen{autologin} : Seen{dialog});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->id, 7);
    EXPECT_EQ(bytes(result->groups), "5");
    // The test wrote only u_member; the row in u_rights comes from the login.
    EXPECT_EQ(count("select count(*) from u_rights where user_id = 7 and group_id = 5"), "1");
    // This holds after the dialog login as well: what decides is that the user's name is the OS
    // login name, not how he got in.
    EXPECT_TRUE(published(loginName())) << "the key pair is the OS account's";
}

TEST_P(LoginTable, AnUnknownNameGetsTheDialogUntilThePasswordIsRight)
{
    addUser(2, "anna", qor::vcl::loginEnabled, "secret");
    run("insert into user_tab ( id, type, username ) values ( 5, 1, 'staff' )");
    run("insert into u_member ( group_id, member_id ) values ( 5, 2 )");
    user.logins = {std::pair{"anna", "wrong"}, std::pair{"anna", "secret"}};
    qor::vcl::UserOrGroup* result = module->login();
    // Where vouched, the whole list is autologin, unknown, denied, dialog, unknown, dialog. The
    // automatic attempt fails with both messages, since the OS user is not in the table.
    Seen expected = unknownOsUser();
    // A wrong password for a user with login rights: no "Login Denied".
    expected.insert(expected.end(), {dialog, unknown, dialog});
    EXPECT_EQ(user.seen, expected);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->id, 2);
    EXPECT_EQ(bytes(result->groups), "5") << "a dialog login rebuilds the closure";
    EXPECT_EQ(count("select count(*) from u_rights where user_id = 2"), "1");
    EXPECT_FALSE(published("anna")) << "a dialog login as another name publishes nothing";
    EXPECT_FALSE(published(loginName()));
}

TEST_P(LoginTable, WithoutLoginEnabledTheDialogComesAgain)
{
    // Administration rights do not include the right to log in.
    addUser(3, "carl", qor::vcl::userAdministration | qor::vcl::systemAdministration, "pw");
    addUser(2, "anna", qor::vcl::loginEnabled, "secret");
    // The first login uses two answers, carl and anna; the second uses carl again and then Cancel.
    user.logins = {std::pair{"carl", "pw"}, std::pair{"anna", "secret"}, std::pair{"carl", "pw"}, std::nullopt};
    qor::vcl::UserOrGroup* result = module->login();
    Seen expected = unknownOsUser();
    // The password was right, so "Login Denied" comes alone, without the message about an unknown
    // user.
    expected.insert(expected.end(), {dialog, denied, dialog});
    EXPECT_EQ(user.seen, expected);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->id, 2);

    // "&Login..." again: straight to the dialog; a denied user is nobody, and Cancel
    // then gives null.
    user.seen.clear();
    // The automatic attempt is not repeated, even where vouched, and the result is null although
    // anna was logged in before.
    EXPECT_EQ(module->login(), nullptr);
    EXPECT_EQ(user.seen, (Seen{dialog, denied, dialog}));
}

// Only the third setting makes vouched() false; the flag in the SQLite one has no effect.
INSTANTIATE_TEST_SUITE_P(Engines, LoginTable,
                         ::testing::Values(Setting{Engine::sqlite, true}, Setting{Engine::postgres, true},
                                           Setting{Engine::postgres, false}),
                         testName);

} // namespace
