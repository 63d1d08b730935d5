// What PostgreSQL enforces for a member's own connection (the statements of
// LEDRA_SECURITY.SQL that createSchema runs after the tables): a member's role, logged
// in as itself, reads and changes only what his rights allow; the bits the database
// computes are those of the repository's own computation over a generated table of
// users, groups, entries and inheritance; keys are drawn past rows the member cannot
// see; entries removed in a transaction keep their rights until it ends; an empty
// repository takes its first user; the schema check names what is
// missing. PostgreSQL only: SQLite has no row security.

#include <gtest/gtest.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/search/category_editor.h"
#include "Source/Ledra/tasks/test_folder.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "qor/vcl/database.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/users.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

// The name under which tests open the repository's Database and which loadUserByName and
// updateRights get as an argument, so the Database has to be open before either is called.
constexpr const char* databaseName = "ledraDB";

// Login roles of the cluster under a prefix of this process, dropped at the end (after
// the databases that grant them rights are gone).
class Roles {
public:
    ~Roles()
    {
        // A skipped test makes no role, and then no connection to the cluster is opened here.
        if (made.empty())
            return;
        // Roles belong to the cluster and not to one database, so dropping the test databases
        // leaves them behind. IF EXISTS lets the loop go on past a role that is already gone.
        asClusterAdministrator(QStringLiteral("ledra-rls-roles"), [this](QSqlDatabase& admin) {
            for (const std::string& role : made)
                QSqlQuery(admin).exec(QString::fromStdString("DROP ROLE IF EXISTS " + role));
        });
    }

    // A new login role with the README's grants on the repository's tables.
    std::string add(const QSqlDatabase& admin, const std::string& user)
    {
        // The process id keeps test processes that share a cluster apart: process 4711 with user
        // "member" gives ledra_rls_4711_member. The name goes into the statements unquoted, where
        // PostgreSQL folds it to lower case, so user must be lower case to stay equal to the
        // USERNAME stored for him.
        const std::string role = "ledra_rls_" + std::to_string(::getpid()) + "_" + user;
        // A statement needs both the table grant and the row policies. These wide grants leave the
        // decision to the policies, so a refusal in a test says something about row security and
        // not about a missing grant. The temporary strings live until the call ends, which is as
        // long as their c_str() is used.
        execute(admin, {("CREATE ROLE " + role + " LOGIN").c_str(),
                        ("GRANT SELECT, INSERT, UPDATE ON config TO " + role).c_str(),
                        ("GRANT SELECT, INSERT, DELETE ON c_attr_defs, c_attr_values, u_rights TO " + role).c_str(),
                        ("GRANT SELECT, INSERT, UPDATE, DELETE ON categories, item_tree, i_acls, i_exif_data, i_files, "
                         "i_file_vers, i_local_folder, i_mime_types, i_storage, i_task_status, i_task_types, user_tab, "
                         "u_member TO " + role).c_str()});
        made.push_back(role);
        return role;
    }

private:
    // Full role names, prefix included, as the destructor passes them to DROP ROLE.
    std::vector<std::string> made;
};

// A connection of the role itself, as a member's client logs in.
class MemberConnection {
public:
    // The connection's name comes from the role alone, and addDatabase replaces a connection of
    // the same name. So only one MemberConnection of a role may be alive at a time.
    MemberConnection(const std::string& database, const std::string& role)
        : name(QString::fromStdString("ledra-rls-" + role))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(std::atoi(postgresPort()));
        db.setUserName(QString::fromStdString(role));
        db.setDatabaseName(QString::fromStdString(database));
        opened = db.open();
        // ASSERT_TRUE cannot be used in a constructor, because it returns a value from the
        // function. The failure is recorded here, and the test stops itself by asserting opened.
        EXPECT_TRUE(opened) << role << ": " << db.lastError().text().toStdString();
    }
    ~MemberConnection()
    {
        // The handle is a temporary that is gone at the end of this line. Qt wants no handle left
        // when removeDatabase runs. The false keeps the lookup from opening a connection that
        // failed or was closed.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // A copy would close and remove the same named connection a second time.
    MemberConnection(const MemberConnection&) = delete;
    MemberConnection& operator=(const MemberConnection&) = delete;

    // Looked up on each call instead of being kept as a member, so that no handle outlives the
    // destructor's removeDatabase.
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }

    // The rows a statement changed, or -1 when the database refused it.
    int changed(const std::string& sql, std::string* refusal = nullptr) const
    {
        QSqlQuery query(db());
        if (!query.exec(QString::fromStdString(sql))) {
            // databaseText is the server's own message, in which the tests look for the words of a
            // row security refusal.
            if (refusal)
                *refusal = query.lastError().databaseText().toStdString();
            return -1;
        }
        // Rows that a policy or trigger leaves out are no error to the server: the statement
        // succeeds and they are missing from this count. 0 therefore means nothing was let
        // through, or nothing matched.
        return query.numRowsAffected();
    }

    // The first column of each row as int. NULL reads as 0, and a failing query is reported and
    // gives an empty vector, since next() returns false on it.
    std::vector<int> integers(const std::string& sql) const
    {
        QSqlQuery query(db());
        EXPECT_TRUE(query.exec(QString::fromStdString(sql))) << sql << ": " << query.lastError().text().toStdString();
        std::vector<int> values;
        while (query.next())
            values.push_back(query.value(0).toInt());
        return values;
    }

    QString name;
    // Whether the login succeeded. Tests assert it before the first statement, as everything after
    // it would fail for that one reason.
    bool opened = false;
};

// Each test has its own repository and two kinds of access to it. The administrator's connection
// lays out the rows and reads back what was really stored, and connections of the roles make the
// attempts that are tested. Checking through the administrator matters because a member's own
// select cannot tell a deleted row from a hidden one.
class RowSecurity : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: without a server nothing below can work, and the destructors then
        // find no role to drop and no connection to close.
        SKIP_WITHOUT_POSTGRES();
        connector = databases.addLedraRepository("LEDRA", Engine::postgres);
        admin = std::make_unique<Connection>(connector.connect(false));
        // MemberConnection logs in by the database's real name, so the server is asked for it
        // instead of it being derived from the alias.
        QSqlQuery name(admin->db);
        ASSERT_TRUE(name.exec(QStringLiteral("select current_database()")) && name.next());
        database = name.value(0).toString().toStdString();
    }

    void run(std::initializer_list<const char*> statements) const { execute(admin->db, statements); }
    // For statements put together at run time. The pointer stays valid because the string lives
    // until the call returns.
    void run(const std::string& statement) const { execute(admin->db, {statement.c_str()}); }

    std::string value(const std::string& sql) const
    {
        QSqlQuery query(admin->db);
        EXPECT_TRUE(query.exec(QString::fromStdString(sql))) << sql << ": " << query.lastError().text().toStdString();
        // No row and NULL both give an empty string, for example string_agg over no rows.
        return query.next() ? query.value(0).toString().toStdString() : std::string();
    }

    // Type 0 is a user and 1 a group. Of the permission bits, 1 is Login Enabled, 4 User
    // Administration and 8 System Administration, and -1 sets them all. A session is matched to
    // its user by name, so a user who logs in needs his role's name here. The name stands between
    // the quotes as it is and must hold no apostrophe.
    void addUser(int id, int type, const std::string& name, int permissions, int department = 0) const
    {
        run("insert into user_tab ( id, type, username, permissions, department ) values ( " + std::to_string(id) + ", " +
            std::to_string(type) + ", '" + name + "', " + std::to_string(permissions) + ", " +
            std::to_string(department) + " )");
    }
    // Parent -1 is the virtual root. With permissionId 0 the item has its own entries, otherwise
    // it takes those of the item named there. reservedBy 0 means not reserved. Every item is
    // created by user 1, so a member in these tests gets nothing from being an item's creator
    // unless he inserts it himself.
    void addItem(int id, int parent, int permissionId = 0, int reservedBy = 0, int fileId = 0, int kind = 2) const
    {
        run("insert into item_tree ( id, parentid, copyid, permission_id, volume_id, item_type, name, createdby, "
            "createddate, modifieddate, reservedby, file_id ) values ( " +
            std::to_string(id) + ", " + std::to_string(parent) + ", 0, " + std::to_string(permissionId) + ", 1, " +
            std::to_string(kind) + ", 'item " + std::to_string(id) + "', 1, '2026-01-02 03:04:05', '2026-01-02 03:04:05', " +
            std::to_string(reservedBy) + ", " + std::to_string(fileId) + " )");
    }
    // The bits, as the tests use them: 0x1 See Contents, 0x2 Modify, 0x4 Move, 0x8 Add Version,
    // 0x10 Add Items, 0x20 Edit Permissions, 0x40 Delete Version, 0x80 Delete, 0x100 Complete
    // Task. -1 sets them all. The principal is a user or a group.
    void grant(int item, int principal, int bits) const
    {
        run("insert into i_acls ( item_id, user_id, permissions ) values ( " + std::to_string(item) + ", " +
            std::to_string(principal) + ", " + std::to_string(bits) + " )");
    }

    // An alias of the repository's database under which the role logs in, as a
    // member's client does.
    void addMemberAlias(const std::string& alias, const std::string& role)
    {
        std::string group = readBytes(databases.environment.aliasFile());
        // Takes everything after the 7 characters of "[LEDRA]" up to the end of the file, so that
        // section must be the last one. A second call in the same test would copy the first call's
        // alias along with it.
        group = group.substr(group.find("[LEDRA]") + 7);
        // 13 is the length of "user=postgres". The text has to be there, as replace throws
        // std::out_of_range for a position that was not found.
        group.replace(group.find("user=postgres"), 13, "user=" + role);
        // The file is written whole: its old content, then the new section, which differs from
        // LEDRA's in its name and user alone.
        databases.environment.writeAliases(readBytes(databases.environment.aliasFile()) + "[" + alias + "]" + group);
    }

    // Members are destroyed in reverse: the admin's connection, the databases, then
    // the roles that the databases granted rights to.
    Roles roles;
    TestDatabases databases;
    qor::vcl::DBconnector connector;
    // A pointer because the connection can only be made once SetUp has the connector. It stays
    // empty when the test is skipped.
    std::unique_ptr<Connection> admin;
    // The server's name of the test database, which MemberConnection needs.
    std::string database;
};

// The ids of a member's select of a table's id column, in order.
std::vector<int> ids(const MemberConnection& member, const char* table, const char* column = "id")
{
    // The column text is pasted into the select, so a caller can pass "distinct item_id" too.
    // Ordering by position 1 works for either and makes the result comparable with a sorted list.
    return member.integers(std::string("select ") + column + " from " + table + " order by 1");
}

// The administrator gives each item a different mix of rights. Then the member first reads the
// tables and afterwards tries one statement after the other, each in a transaction of its own. The
// administrator's reads at the end confirm that what was refused left no trace.
TEST_F(RowSecurity, AMembersOwnConnectionReadsAndChangesOnlyWhatHisRightsAllow)
{
    const std::string member = roles.add(admin->db, "member");
    const std::string userAdmin = roles.add(admin->db, "useradmin");
    addUser(1, 0, "owner", -1);
    // Named like his login role, which is how the database finds the user of a session.
    addUser(2, 0, member, 1);
    addUser(3, 1, "team", 0);
    // Login Enabled and User Administration, together 5, without System Administration.
    addUser(4, 0, userAdmin, 1 | 4);
    run("insert into u_member ( group_id, member_id ) values ( 3, 2 )");
    addItem(10, -1);      // the folder: he sees it and may add items
    grant(10, 2, 0x1 | 0x10);
    addItem(11, 10);      // See Contents alone
    grant(11, 2, 0x1);
    addItem(12, 10);      // Modify through his group
    grant(12, 3, 0x1 | 0x2 | 0x4);
    addItem(13, 10);      // nothing for him
    grant(13, 4, -1);
    // The entry is for somebody else, so the item is hidden from the member although it does have
    // an entry.
    addItem(14, 10, 11);  // the entries of item 11, whatever its own say
    grant(14, 2, -1);
    addItem(15, 10, 0, 1); // every right, but reserved by another user
    grant(15, 2, -1);
    addItem(16, 10, 0, 2); // reserved by himself
    grant(16, 2, -1);
    addItem(20, -1);      // another folder where he may add items
    grant(20, 2, 0x1 | 0x10);
    // Each dependent table gets one row that hangs on visible item 11 and one on hidden item 13.
    // Storage 41, for example, is reached through version 31 and file 21 from item 11, and storage
    // 43 through version 33 and file 23 from item 13. A select by the member must return the first
    // of each pair alone.
    run({"insert into i_files ( id, usagecount, version ) values ( 21, 1, 1 ), ( 23, 1, 1 )",
         "update item_tree set file_id = 21 where id = 11", "update item_tree set file_id = 23 where id = 13",
         "insert into i_file_vers ( id, file_id, version, mime_type, filesize, createdby, createddate, modifieddate, "
         "filecreateddate, filemodifieddate, storage_id ) values ( 31, 21, 1, 'text/plain', 1, 1, now(), now(), now(), "
         "now(), 41 ), ( 33, 23, 1, 'text/plain', 1, 1, now(), now(), now(), now(), 43 )",
         "insert into i_storage ( id, usage_count, file_path ) values ( 41, 1, 'a' ), ( 43, 1, 'c' )",
         "insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr ) values ( 51, 11, 0, 1, 0 ), "
         "( 53, 13, 0, 1, 0 )",
         "insert into i_exif_data ( item_id, version ) values ( 11, 1 ), ( 13, 1 )",
         "insert into i_local_folder ( id, folder_id, user_id ) values ( 61, 11, 2 ), ( 63, 13, 2 )"});

    const MemberConnection as(database, member);
    ASSERT_TRUE(as.opened);
    // Only 13 is missing. He sees 12 through group 3 and 14 through the entries of item 11.
    EXPECT_EQ(ids(as, "item_tree"), (std::vector<int>{10, 11, 12, 14, 15, 16, 20}));
    EXPECT_EQ(ids(as, "i_acls", "distinct item_id"), (std::vector<int>{10, 11, 12, 14, 15, 16, 20}));
    EXPECT_EQ(ids(as, "i_files"), std::vector<int>{21});
    EXPECT_EQ(ids(as, "i_file_vers"), std::vector<int>{31});
    EXPECT_EQ(ids(as, "i_storage"), std::vector<int>{41});
    EXPECT_EQ(ids(as, "c_attr_values"), std::vector<int>{51});
    EXPECT_EQ(ids(as, "i_exif_data", "item_id"), std::vector<int>{11});
    EXPECT_EQ(ids(as, "i_local_folder"), std::vector<int>{61});
    EXPECT_EQ(ids(as, "user_tab"), (std::vector<int>{1, 2, 3, 4})) << "every member reads the names";

    // A refusal takes two forms. An update or delete passes over rows it may not touch and reports
    // 0, while an insert of a row that the policy does not admit fails with an error, which
    // changed() turns into -1.
    struct Case {
        const char* what;
        std::string sql;
        int rows; // -1: refused
    };
    // The member's name as an SQL literal.
    const std::string self = "'" + member + "'";
    // The order matters, since each statement that gets through is committed. Item 16 is renamed,
    // then fails to move into 12, whose bits 0x7 lack Add Items (0x10), and is deleted last. Item
    // 12 can move to 20 because it has Move (0x4) and 20 has Add Items. Child 17 must be inserted
    // before its first entries, which pass without Edit Permissions on it. Setting ordering to
    // itself passes on item 11 with See Contents alone, so the refused rename there is judged by
    // what it changes.
    const std::vector<Case> cases = {
        {"rename without Modify", "update item_tree set name = 'renamed 11' where id = 11", 0},
        {"rename with Modify", "update item_tree set name = 'renamed' where id = 12", 1},
        {"rename of an item he cannot see", "update item_tree set name = 'renamed 13' where id = 13", 0},
        {"rename of an item inheriting See Contents", "update item_tree set name = 'renamed 14' where id = 14", 0},
        {"rename of a file another user reserved", "update item_tree set name = 'renamed 15' where id = 15", 0},
        {"rename of a file he reserved himself", "update item_tree set name = 'renamed 16' where id = 16", 1},
        {"a lock that changes nothing", "update item_tree set ordering = ordering where id = 11", 1},
        {"move without Move", "update item_tree set parentid = 12 where id = 11", 0},
        {"move into a folder without Add Items", "update item_tree set parentid = 12 where id = 16", 0},
        {"move with Move and Add Items", "update item_tree set parentid = 20 where id = 12", 1},
        {"delete without Delete", "delete from item_tree where id = 11", 0},
        {"delete with Delete", "delete from item_tree where id = 16", 1},
        {"entries without Edit Permissions", "insert into i_acls ( item_id, user_id, permissions ) values ( 11, 2, -1 )", -1},
        {"entries of an item he cannot see", "insert into i_acls ( item_id, user_id, permissions ) values ( 13, 2, -1 )", -1},
        {"entries changed without Edit Permissions", "update i_acls set permissions = -1 where item_id = 11", 0},
        {"entries removed without Edit Permissions", "delete from i_acls where item_id = 11", 0},
        {"a child below a folder with Add Items",
         "insert into item_tree ( id, parentid, copyid, permission_id, volume_id, item_type, name, createdby, createddate, "
         "modifieddate ) values ( 17, 10, 0, 0, 1, 2, 'new', 2, now(), now() )", 1},
        {"the new child's first entries", "insert into i_acls ( item_id, user_id, permissions ) values ( 17, 3, 1 )", 1},
        {"a child below an item without Add Items",
         "insert into item_tree ( id, parentid, copyid, permission_id, volume_id, item_type, name, createdby, createddate, "
         "modifieddate ) values ( 18, 11, 0, 0, 1, 2, 'new', 2, now(), now() )", -1},
        {"a child in another user's name",
         "insert into item_tree ( id, parentid, copyid, permission_id, volume_id, item_type, name, createdby, createddate, "
         "modifieddate ) values ( 19, 10, 0, 0, 1, 2, 'other', 1, now(), now() )", -1},
        {"a version of a file without Add Version",
         "insert into i_file_vers ( id, file_id, version, mime_type, filesize, createdby, createddate, modifieddate, "
         "filecreateddate, filemodifieddate, storage_id ) values ( 32, 21, 2, 'text/plain', 1, 2, now(), now(), now(), "
         "now(), 41 )", -1},
        {"every right for himself", "update user_tab set permissions = -1 where username = " + self, 0},
        {"every right for everybody", "update user_tab set permissions = -1", 0},
        {"his own password", "update user_tab set md5_passwd = 'x' where username = " + self, 1},
        {"another user's password", "update user_tab set md5_passwd = 'x' where id = 1", 0},
        {"a user", "insert into user_tab ( id, type, username, permissions ) values ( 9, 0, 'nine', -1 )", -1},
        {"a membership", "insert into u_member ( group_id, member_id ) values ( 3, 4 )", -1},
        {"a membership removed", "delete from u_member", 0},
        {"a group he is not in for his rights", "insert into u_rights ( user_id, group_id ) values ( 2, 7 )", -1},
        {"a group he is in for his rights", "insert into u_rights ( user_id, group_id ) values ( 2, 3 )", 1},
        {"a group another user is not in", "insert into u_rights ( user_id, group_id ) values ( 4, 3 )", -1},
        {"a group he is in, removed", "delete from u_rights where user_id = 2", 0},
        {"a configuration entry", "insert into config ( entry_name, int_value ) values ( 'indexStart', 1 )", -1},
        {"a configuration entry changed", "update config set int_value = 0", 0},
    };
    for (const Case& c : cases) {
        std::string refusal;
        EXPECT_EQ(as.changed(c.sql, &refusal), c.rows) << c.what << ": " << c.sql << " " << refusal;
        if (c.rows == -1) {
            // A typing error or a missing table grant would give -1 as well. Only this text shows
            // that a policy refused the row.
            EXPECT_NE(refusal.find("row-level security"), std::string::npos) << c.what << ": " << refusal;
        }
    }
    EXPECT_EQ(value("select name from item_tree where id = 11"), "item 11") << "the refused rename changed nothing";
    EXPECT_EQ(value("select name from item_tree where id = 12"), "renamed");
    EXPECT_EQ(value("select name from item_tree where id = 15"), "item 15") << "reserved by another user";
    // Both refused moves and the successful one are checked by the stored parent, which the row
    // count alone does not show.
    EXPECT_EQ(value("select parentid from item_tree where id = 11"), "10");
    EXPECT_EQ(value("select parentid from item_tree where id = 12"), "20");
    EXPECT_EQ(value("select count(*) from item_tree where id = 11"), "1");
    // Users 1 to 4 in order: the owner's -1, the member's 1, the group's 0 and the user
    // administrator's 1 | 4 = 5, as they were set up.
    EXPECT_EQ(value("select string_agg(permissions::text, ',' order by id) from user_tab"), "-1,1,0,5");
    // The one entry from the setup: the insert added none, and the update and delete found none
    // they could touch.
    EXPECT_EQ(value("select count(*) from i_acls where item_id = 11"), "1");
    EXPECT_EQ(value("select count(*) from config where entry_name = 'indexStart'"), "0");

    // A user administrator changes users, but not the administration bits.
    const MemberConnection administrator(database, userAdmin);
    ASSERT_TRUE(administrator.opened);
    // Bit 4 lets him change users and give or take Login Enabled. Permissions 5 would hand on his
    // own User Administration bit and -1 every bit, so both are turned away. A group's row is
    // outside his right, and so is the System Administrator's. User 9 has to be added before he
    // can be removed.
    const std::vector<Case> administration = {
        {"every right for a user", "update user_tab set permissions = -1 where id = 2", 0},
        {"User Administration for a user", "update user_tab set permissions = 5 where id = 2", 0},
        {"Login Enabled taken away", "update user_tab set permissions = 0 where id = 2", 1},
        {"a user's name", "update user_tab set lastname = 'Member' where id = 2", 1},
        {"a group's name", "update user_tab set lastname = 'Team' where id = 3", 0},
        {"a new user with every right",
         "insert into user_tab ( id, type, username, permissions ) values ( 8, 0, 'eight', -1 )", -1},
        {"a new user", "insert into user_tab ( id, type, username, permissions ) values ( 9, 0, 'nine', 1 )", 1},
        {"the System Administrator removed", "delete from user_tab where id = 1", 0},
        {"a user removed", "delete from user_tab where id = 9", 1},
    };
    for (const Case& c : administration) {
        std::string refusal;
        EXPECT_EQ(administrator.changed(c.sql, &refusal), c.rows) << c.what << ": " << c.sql << " " << refusal;
    }
    // Compared with the first check only user 2 differs, from 1 to 0. User 8 was refused and user
    // 9 is gone again.
    EXPECT_EQ(value("select string_agg(permissions::text, ',' order by id) from user_tab"), "-1,0,0,5");
}

// Attribute values and EXIF rows are an item's contents: a right on the item without
// See Contents shows its row, not them.
TEST_F(RowSecurity, AttributeValuesAndExifRowsAskSeeContents)
{
    const std::string member = roles.add(admin->db, "contents");
    addUser(1, 0, "owner", -1);
    addUser(2, 0, member, 1);
    const struct {
        int item;
        int bits;
        // Whether his bits include 0x1, and with it whether the value and the EXIF row must show.
        bool contents;
    } cases[] = {
        {11, 0x1, true},                 // See Contents
        {12, 0x2 | 0x8, false},          // Modify and Add Version, no See Contents
        {13, 0x1 | 0x2, true},
        {14, -1 & ~0x1, false},          // every other right
    };
    addItem(10, -1);
    grant(10, 2, 0x1);
    for (const auto& c : cases) {
        addItem(c.item, 10);
        grant(c.item, 2, c.bits);
        // The value's id is 50 plus the item's, so item 11 has value 61. Both rows exist for every
        // case, and a count of 0 can only come from the policy.
        run({("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr ) values ( " +
              std::to_string(50 + c.item) + ", " + std::to_string(c.item) + ", 0, 1, 0 )").c_str(),
             ("insert into i_exif_data ( item_id, version ) values ( " + std::to_string(c.item) + ", 1 )").c_str()});
    }
    const MemberConnection as(database, member);
    ASSERT_TRUE(as.opened);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string where = " where item_id = " + std::to_string(c.item);
        // A count is used because it always returns one row: hidden contents give {0}, where
        // selecting the ids would give an empty list.
        EXPECT_EQ(as.integers("select count(*) from item_tree where id = " + std::to_string(c.item)),
                  std::vector<int>{1}) << "he sees the item";
        const std::vector<int> expected{c.contents ? 1 : 0};
        EXPECT_EQ(as.integers("select count(*) from c_attr_values" + where), expected);
        EXPECT_EQ(as.integers("select count(*) from i_exif_data" + where), expected);
    }
}

// The repository writes an item's entries anew by removing them all first, and purges
// an item by removing its entries before its row: the rights the removal needed hold
// until the transaction ends, and no longer.
TEST_F(RowSecurity, RemovedEntriesKeepTheirRightsUntilTheTransactionEnds)
{
    const std::string member = roles.add(admin->db, "editor");
    addUser(1, 0, "owner", -1);
    addUser(2, 0, member, 1);
    addUser(3, 1, "team", 0);
    addItem(10, -1);
    grant(10, 2, 0x1 | 0x10);
    for (int item : {11, 12, 13}) {
        addItem(item, 10);
        grant(item, 2, 0x1 | 0x20 | 0x80); // See Contents, Edit Permissions, Delete
        // A second entry on each of the three items, so removing an item's entries must report 2.
        // It also shows that he may remove entries of others.
        grant(item, 1, -1);
    }
    addItem(14, 10); // Delete, no Edit Permissions
    grant(14, 2, 0x1 | 0x80);
    // Item 12 gets contents as well, because the purge has to delete these after the entries that
    // made them visible are gone.
    run({"insert into i_exif_data ( item_id, version ) values ( 12, 1 )",
         "insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr ) values ( 52, 12, 0, 1, 0 )"});
    const MemberConnection as(database, member);
    ASSERT_TRUE(as.opened);

    // New entries for item 11, the team's among them and his own without Delete.
    ASSERT_TRUE(as.db().transaction());
    // From here on item 11 has no entries at all. The two inserts pass only through the Edit
    // Permissions bit he had before this statement.
    EXPECT_EQ(as.changed("delete from i_acls where item_id = 11"), 2);
    EXPECT_EQ(as.changed("insert into i_acls ( item_id, user_id, permissions ) values ( 11, 3, 1 )"), 1);
    // 33 is 0x1 | 0x20, See Contents and Edit Permissions. The Delete bit he had before (0x80) is
    // left out, so the delete after the commit shows which of the two sets counts.
    EXPECT_EQ(as.changed("insert into i_acls ( item_id, user_id, permissions ) values ( 11, 2, 33 )"), 1);
    ASSERT_TRUE(as.db().commit());
    // Read after the commit: the two old entries are gone and the two new ones stand, the owner's
    // -1 among those removed.
    EXPECT_EQ(value("select string_agg(user_id || ':' || permissions, ',' order by user_id) from i_acls "
                    "where item_id = 11"),
              "2:33,3:1");
    EXPECT_EQ(as.changed("delete from item_tree where id = 11"), 0) << "the new entries hold, without Delete";
    ASSERT_TRUE(as.db().transaction());
    // Nothing is removed, so no rights are carried over either, and the insert that follows finds
    // him as he was.
    EXPECT_EQ(as.changed("delete from i_acls where item_id = 14"), 0) << "without Edit Permissions";
    EXPECT_EQ(as.changed("insert into i_acls ( item_id, user_id, permissions ) values ( 14, 2, -1 )"), -1);
    // The refused insert has aborted the transaction. PostgreSQL accepts nothing more in it until
    // it is rolled back.
    ASSERT_TRUE(as.db().rollback());

    // Item 12 purged as the repository purges it.
    ASSERT_TRUE(as.db().transaction());
    // The entries go first and the item's own row last, so the three later statements depend on
    // rights whose entries no longer exist.
    for (const char* purge : {"delete from i_acls where item_id = 12", "delete from i_exif_data where item_id = 12",
                              "delete from c_attr_values where item_id = 12", "delete from item_tree where id = 12"})
        EXPECT_NE(as.changed(purge), 0) << purge;
    ASSERT_TRUE(as.db().commit());
    // Four counts added up. None can be negative, so 0 proves that each table has lost its rows.
    EXPECT_EQ(value("select (select count(*) from item_tree where id = 12) + (select count(*) from i_acls where "
                    "item_id = 12) + (select count(*) from i_exif_data where item_id = 12) + (select count(*) from "
                    "c_attr_values where item_id = 12)"),
              "0");

    // Without a transaction around them each statement is one: the rights go with it.
    EXPECT_EQ(as.changed("delete from i_acls where item_id = 13"), 2);
    EXPECT_EQ(as.changed("insert into i_acls ( item_id, user_id, permissions ) values ( 13, 2, -1 )"), -1);
    EXPECT_EQ(value("select count(*) from i_acls where item_id = 13"), "0");
    // Nobody else writes the session's notes of removed entries.
    EXPECT_EQ(as.changed("insert into pg_temp.ledra_removed_entries values ( 13, -1 )"), -1);
}

// Runs two independent computations over the same random repository: the application's C++ code
// with the administrator's login, and the SQL functions with each member's login. Both lists hold
// the virtual root first and then items 1 to 40, so a difference can be traced to an item by its
// position.
TEST_F(RowSecurity, TheBitsAreThoseTheRepositoryComputes)
{
    // A generated repository: users 1 to 6 (1 a System Administrator), groups 7 to 11
    // that are members of each other (with a cycle) and departments, items 1 to 40
    // taking their entries from another item now and then, some reserved, and entries
    // of users and groups at random, the virtual root's too.
    std::mt19937 random(121);
    // Both bounds are included.
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<std::string> users;
    for (int id = 1; id <= 6; ++id) {
        users.push_back(roles.add(admin->db, "u" + std::to_string(id)));
        // User 1 gets 8 | 1, System Administration and Login Enabled, the others Login Enabled
        // alone. About one in three belongs to a department among groups 7 to 11.
        addUser(id, 0, users.back(), id == 1 ? 8 | 1 : 1, pick(0, 2) == 0 ? pick(7, 11) : 0);
    }
    // Entries for 12 are generated too and must have no effect on the users tested.
    addUser(12, 0, "nobody", 1); // a principal no session has
    for (int id = 7; id <= 11; ++id)
        addUser(id, 1, "group" + std::to_string(id), 0, id == 9 ? 10 : 0);
    // Pairs are group, then member. 7 and 8 contain each other, 8 is in 9, and 9 is in 99, which
    // has no row in user_tab. A walk from 7 therefore meets a cycle and ends at a group that does
    // not exist.
    std::set<std::pair<int, int>> members = {{8, 7}, {7, 8}, {9, 8}, {99, 9}};
    // The set ignores pairs drawn twice, so the loop runs until there are 14 different ones.
    while (members.size() < 14)
        members.insert({pick(7, 11), pick(2, 11)});
    members.insert({99, 3}); // a group without row: counted, not followed
    for (const auto& [group, member] : members)
        if (group != member)
            run("insert into u_member ( group_id, member_id ) values ( " + std::to_string(group) + ", " +
                std::to_string(member) + " )");
    std::map<int, std::pair<int, int>> items; // id: PERMISSION_ID, RESERVEDBY
    for (int id = 1; id <= 40; ++id) {
        const int kind = pick(0, 9);
        // Of ten draws, 0 takes the entries of a random item, 1 names the item itself, 2 names 77,
        // which does not exist as ids end at 40, and 3 to 9 leave the item with its own entries.
        const int permissionId = kind == 0 ? pick(1, 40) : kind == 1 ? id : kind == 2 ? 77 : 0;
        // About one item in five is reserved, by one of the six users.
        const int reservedBy = pick(0, 4) == 0 ? pick(1, 6) : 0;
        // Kept for the C++ side, which is handed both values. The map also keeps the ids in the
        // ascending order in which the results are compared.
        items[id] = {permissionId, reservedBy};
        // A parent always has a lower id than its child, so the tree has no cycle and item 1 is
        // its only root.
        addItem(id, id == 1 ? -1 : pick(1, id - 1), permissionId, reservedBy);
    }
    std::set<std::pair<int, int>> granted;
    for (int entry = 0; entry < 110; ++entry) {
        // About one entry in 13 goes to the virtual root.
        const int item = pick(0, 12) == 0 ? -1 : pick(1, 40);
        // One in four goes straight to a user. The rest go to groups 7 to 11 or to 12, so most
        // rights have to be found through memberships.
        const int principal = pick(0, 3) == 0 ? pick(1, 6) : pick(7, 12);
        // An item has at most one entry per principal, and a pair drawn again is dropped. One
        // entry in six has every bit. The others are drawn from 0 to 0x1ff, so an entry that
        // grants nothing can occur.
        if (granted.insert({item, principal}).second)
            grant(item, principal, pick(0, 5) == 0 ? -1 : pick(0, 0x1ff));
    }

    // The LEDRA alias logs in as the administrator, so the C++ computation reads all entries and
    // memberships, whichever user it computes for.
    qor::vcl::Database repository{"LEDRA", databaseName};
    repository.open();
    for (int user = 1; user <= 6; ++user) {
        const std::string& role = users[static_cast<std::size_t>(user - 1)];
        SCOPED_TRACE(role);
        // Rights of the previous user in the loop must not be found in the cache.
        qor::vcl::userCache.clear();
        qor::vcl::currentUser = qor::vcl::UserOrGroup();
        qor::vcl::loadUserByName(databaseName, role.c_str(), qor::vcl::currentUser);
        ASSERT_EQ(qor::vcl::currentUser.id, user);
        // Needs the user loaded before it, id included, and has to run before the first permission
        // is computed.
        qor::vcl::updateRights(databaseName, qor::vcl::currentUser, qor::vcl::currentUser);
        std::vector<int> expected;
        std::vector<int> visible;
        // The virtual root's bits come first, as they do in computed.
        expected.push_back(userPermissionsOn(-1, 0));
        for (const auto& [id, row] : items) {
            // The entries give the bits, and the reservation then changes them for a user who is
            // not the one who reserved.
            const int bits = THE_FILE::permissionsWhenReservedBy(userPermissionsOn(id, row.first), row.second);
            expected.push_back(bits);
            if (bits != 0 || id == 1) // the volume root's row, which every user reads
                visible.push_back(id);
        }

        const MemberConnection as(database, role);
        ASSERT_TRUE(as.opened);
        std::vector<int> computed = as.integers("select ledra_item_rights(-1, ledra_principals())");
        // Asks for all 40 numbers and not for rows of item_tree, so items hidden from him are
        // compared too, with 0 expected.
        for (int value : as.integers("select ledra_item_rights(i, ledra_principals()) from generate_series(1, 40) i "
                                     "order by i"))
            computed.push_back(value);
        EXPECT_EQ(computed, expected) << "the bits on the virtual root, then on items 1 to 40";
        EXPECT_EQ(ids(as, "item_tree"), visible) << "the rows he selects";
    }
    // The current user and the cache outlive the test in this process, so they are emptied for the
    // next one.
    qor::vcl::currentUser = qor::vcl::UserOrGroup();
    qor::vcl::userCache.clear();
}

TEST_F(RowSecurity, KeysAreDrawnPastRowsTheMemberCannotSee)
{
    const std::string member = roles.add(admin->db, "keys");
    addUser(1, 0, "owner", -1);
    addUser(2, 0, member, 1);
    addItem(10, -1);
    grant(10, 2, 0x1 | 0x10);
    // The highest id he can see is 10. A maximum taken through his policies would give 11 as the
    // next key, below an id that is already in use.
    addItem(500, 10); // hidden from him
    addMemberAlias("MEMBER", member);
    // Opened under a name of its own with the member's login, so that nextKey runs with his
    // rights.
    qor::vcl::Database asMember{"MEMBER", "memberDB"};
    asMember.open();
    // One past the hidden item 500.
    EXPECT_EQ(qor::vcl::nextKey("memberDB", "ITEM_TREE", "ID"), 501);
    // Numbers within one file: file 7 has no versions, so the first is 1.
    EXPECT_EQ(qor::vcl::nextKey("memberDB", "I_FILE_VERS", "VERSION", "FILE_ID", 7), 1);
}

TEST_F(RowSecurity, ASaveThatTheTriggerRefusesIsDeniedAndChangesNothing)
{
    // He logged in with System Administration, which another administrator took away
    // since: his client still grants him everything, the database no longer does.
    const std::string member = roles.add(admin->db, "saver");
    addUser(1, 0, "owner", -1);
    // 1 | 8 is Login Enabled and System Administration, which the client reads when it loads him.
    addUser(2, 0, member, 1 | 8);
    constexpr int folderKind = 0;
    addItem(10, -1, 0, 0, 0, folderKind);
    addItem(11, 10, 0, 0, 0, folderKind);
    addItem(12, 10, 0, 0, 0, folderKind);
    // Both items need See Contents, because he loads them after his administration is gone in the
    // database. The right does not cover a rename.
    grant(11, 2, 0x1); // See Contents
    grant(12, 2, 0x1);
    addMemberAlias("MEMBER", member);
    // The member's alias under the repository's usual database name, so the application code saves
    // with his login.
    qor::vcl::Database repository{"MEMBER", databaseName};
    repository.open();
    qor::vcl::userCache.clear();
    qor::vcl::currentUser = qor::vcl::UserOrGroup();
    qor::vcl::loadUserByName(databaseName, member.c_str(), qor::vcl::currentUser);
    ASSERT_EQ(qor::vcl::currentUser.id, 2);
    // Has to come after loadUserByName: currentUser keeps 9, while the database now holds 1.
    run("update user_tab set permissions = 1 where id = 2");

    const ItemPointer seen = reloadItem(11);
    const ItemPointer purged = reloadItem(12);
    ASSERT_TRUE(seen && purged);
    // The whole tree as one text, such as "10:item 10:-1,11:item 11:10,12:item 12:10", so a change
    // to any item's name or parent would show.
    const std::string before = value("select string_agg(id || ':' || name || ':' || parentid, ',' order by id) "
                                     "from item_tree");
    seen->setName("Renamed");
    // The client lets the save through, the update changes no row, and because the item still
    // exists this is reported as a denial.
    EXPECT_EQ(outcome([&] { seen->save(); }), "ItemError: Permission denied");
    EXPECT_EQ(value("select string_agg(id || ':' || name || ':' || parentid, ',' order by id) from item_tree"), before);
    // A row that is gone is told apart: its update finds nothing to refuse.
    run("delete from item_tree where id = 12");
    purged->setName("Late");
    EXPECT_EQ(outcome([&] { purged->save(); }), "ItemError: Error updating Late\nItem not found");

    releaseLoadedItems();
    qor::vcl::currentUser = qor::vcl::UserOrGroup();
    qor::vcl::userCache.clear();
}

// The own columns of a folder reference, a release and the test kinds, saved through
// the member's own connection: what the repository lets through the trigger stores,
// and what it refuses the trigger refuses too, also when a stale client asks nothing
// of him and saves (the refusal is reported). The rows hold NULL where an insert
// leaves it (OLD_NAME, OLD_PARENT, DESCRIPTION, ...), which a save without Modify
// must leave as it is.
TEST_F(RowSecurity, EachOwnColumnThatTheRepositoryLetsThroughTheTriggerStores)
{
    const std::string member = roles.add(admin->db, "columns");
    addUser(1, 0, "owner", -1);
    addUser(2, 0, member, 1);
    addItem(10, -1, 0, 0, 0, ItemKind::folder);
    grant(10, 2, 0x1);
    const struct {
        int id;
        int kind;
    } items[] = {{11, ItemKind::folderReference}, {12, ItemKind::release},      {13, ItemKind::testFolder},
                 {14, ItemKind::testStep},        {15, ItemKind::testProtocol}, {16, ItemKind::testProtocolStep}};
    // No entries yet: each case below writes the one that it tests.
    for (const auto& item : items)
        addItem(item.id, 10, 0, 0, 0, item.kind);
    addMemberAlias("MEMBER", member);
    qor::vcl::Database repository{"MEMBER", databaseName};
    repository.open();
    // The cleanup sits in a destructor because a failing ASSERT returns from the test at once.
    // Declared after repository, it runs before the database is closed.
    struct LoggedOut {
        ~LoggedOut()
        {
            releaseLoadedItems();
            qor::vcl::currentUser = qor::vcl::UserOrGroup();
            qor::vcl::userCache.clear();
        }
    } loggedOut;
    qor::vcl::userCache.clear();
    qor::vcl::currentUser = qor::vcl::UserOrGroup();
    qor::vcl::loadUserByName(databaseName, member.c_str(), qor::vcl::currentUser);
    ASSERT_EQ(qor::vcl::currentUser.id, 2);

    using Change = void (*)(THE_ITEM&);
    const Change created = [](THE_ITEM& i) { i.createdDate = itemDateOf({2010, 1, 2, 3, 4, 5, 0}); };
    // The cast to a reference throws std::bad_cast when the loaded item is not of the expected
    // class, so a wrong kind in the table shows at once.
    const Change major = [](THE_ITEM& i) { dynamic_cast<THE_RELEASE_FOLDER&>(i).majorRelease = 7; };
    const Change folderList = [](THE_ITEM& i) { dynamic_cast<THE_TEST_FOLDER&>(i).TASK_LIST = 9; };
    const Change expected = [](THE_ITEM& i) { dynamic_cast<THE_TEST_STEP&>(i).EXPECTED_RESULT = "after"; };
    const Change status = [](THE_ITEM& i) { dynamic_cast<THE_TEST_EXEC_FOLDER&>(i).TEST_STATUS = -1; };
    const Change protocolList = [](THE_ITEM& i) { dynamic_cast<THE_TEST_EXEC_FOLDER&>(i).TASK_LIST = 9; };
    const Change actual = [](THE_ITEM& i) { dynamic_cast<THE_TEST_EXEC_STEP&>(i).ACTUAL_RESULT = "red"; };
    const Change stepStatus = [](THE_ITEM& i) { dynamic_cast<THE_TEST_EXEC_STEP&>(i).TEST_STATUS = 1; };
    const int see = 0x1, modify = 0x2, addVersion = 0x8, deleteVersion = 0x40, complete = 0x100;
    const struct {
        const char* what;
        int id;
        Change change;
        // Column and value express the same change as the function, in SQL. They let the trigger
        // be asked without the client's own check before it.
        const char* column;
        const char* value; // the column set to it as the member, straight
        int bits;          // his entry on the item
        // Whether the save has to be stored. When it is false, all three ways of trying must be
        // refused.
        bool done;
    } cases[] = {
        {"a reference's created date, Add Version", 11, created, "createddate", "'2010-01-02 03:04:05'",
         see | addVersion, true},
        {"a reference's created date, Delete Version", 11, created, "createddate", "'2010-01-02 03:04:05'",
         see | deleteVersion, true},
        {"a reference's created date, Complete Task", 11, created, "createddate", "'2010-01-02 03:04:05'",
         see | complete, false},
        {"a release's number, Modify", 12, major, "major_release", "7", see | modify, true},
        {"a release's number, Complete Task", 12, major, "major_release", "7", see | complete, false},
        {"a test folder's task list, Modify", 13, folderList, "task_list", "9", see | modify, true},
        {"a test folder's task list, Complete Task", 13, folderList, "task_list", "9", see | complete, false},
        {"a step's expected result, Add Version", 14, expected, "expected_result", "'after'", see | addVersion,
         false},
        {"a protocol's status, Complete Task", 15, status, "test_status", "-1", see | complete, true},
        {"a protocol's status, Add Version", 15, status, "test_status", "-1", see | addVersion, false},
        {"a protocol's task list, Complete Task", 15, protocolList, "task_list", "9", see | complete, false},
        {"a protocol step's actual result, Complete Task", 16, actual, "actual_result", "'red'", see | complete, true},
        {"a protocol step's status, Modify", 16, stepStatus, "test_status", "1", see | modify, true},
        {"a protocol step's status, Delete Version", 16, stepStatus, "test_status", "1", see | deleteVersion, false},
    };
    const MemberConnection as(database, member);
    ASSERT_TRUE(as.opened);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(c.id);
        // Several cases share an item, so each starts from the same values. Without this the
        // release would still have number 7 from its Modify case, and the Complete Task case could
        // not show a change.
        run("update item_tree set createddate = '2001-02-03 04:05:06', major_release = 1, minor_release = 0, "
            "patch_release = 0, task_list = 0, "
            "expected_result = '', actual_result = '', test_status = 0 where id = " + id);
        // Leaves the bits of this case as his only entry on the item.
        run("delete from i_acls where item_id = " + id);
        grant(c.id, 2, c.bits);
        const std::string column = "select " + std::string(c.column) + " from item_tree where id = " + id;
        const std::string before = value(column);
        // Loaded after the entry was written, so that the client works with this case's rights and
        // the row as it was reset.
        const ItemPointer item = reloadItem(c.id);
        ASSERT_TRUE(item);
        c.change(*item);
        EXPECT_EQ(outcome([&] { item->save(); }), c.done ? "ok" : "ItemError: Permission denied");
        // Read by the administrator. The new value differs from the reset one in every case, so a
        // comparison with before is enough.
        EXPECT_EQ(value(column) != before, c.done) << "stored";
        if (c.done)
            continue;
        // Sent straight to the database. 0 and not -1 is expected, as the trigger leaves the row
        // out instead of raising an error.
        EXPECT_EQ(as.changed("update item_tree set " + std::string(c.column) + " = " + c.value + " where id = " + id), 0)
            << "the trigger refuses it too";
        // A client that still holds System Administration asks nothing: the trigger's
        // refusal is reported, and nothing of the save stays.
        const std::string row = value("select modifieddate || ':' || " + std::string(c.column) +
                                      " from item_tree where id = " + id);
        // Set in the client's copy alone. In the database he keeps permissions 1, so from here the
        // two disagree about his rights.
        qor::vcl::currentUser.permissions |= qor::vcl::systemAdministration;
        // Loaded again after the bit was set, so the item is not one that was read with the lesser
        // rights.
        const ItemPointer stale = reloadItem(c.id);
        ASSERT_TRUE(stale);
        c.change(*stale);
        EXPECT_EQ(outcome([&] { stale->save(); }), "ItemError: Permission denied") << "as a stale administrator";
        // The next case must start as an ordinary member again, or its first save would not be
        // stopped by the client.
        qor::vcl::currentUser.permissions &= ~qor::vcl::systemAdministration;
        EXPECT_EQ(value("select modifieddate || ':' || " + std::string(c.column) + " from item_tree where id = " + id),
                  row);
    }
}

TEST_F(RowSecurity, AnEmptyRepositoryTakesItsFirstUserFromHisOwnConnection)
{
    const std::string first = roles.add(admin->db, "first");
    const std::string second = roles.add(admin->db, "second");
    // Neither role has a row in user_tab. The logins work because the server knows the roles.
    const MemberConnection asFirst(database, first);
    const MemberConnection asSecond(database, second);
    // Tried while the table is still empty, so the name is the only reason left for the refusal.
    EXPECT_EQ(asSecond.changed("insert into user_tab ( id, type, username, permissions ) values ( 1, 0, 'someone', -1 )"),
              -1)
        << "only by his own name";
    EXPECT_EQ(asFirst.changed("insert into user_tab ( id, type, username, permissions ) values ( 1, 0, '" + first +
                              "', -1 )"),
              1);
    // The same kind of insert that just succeeded for the first role, now with a user already
    // there.
    EXPECT_EQ(asSecond.changed("insert into user_tab ( id, type, username, permissions ) values ( 2, 0, '" + second +
                               "', -1 )"),
              -1)
        << "once there is a user";
    EXPECT_EQ(value("select string_agg(username, ',') from user_tab"), first);
}

TEST_F(RowSecurity, TheSchemaCheckNamesWhatIsMissing)
{
    // The check must be silent on a complete schema, so that the lines found later come from the
    // drops that follow.
    EXPECT_EQ(ledraSchemaDifferences(admin->db), "") << "as createSchema made it";
    // No statement names i_storage_select. It goes through the cascade of ledra_storage_rights, on
    // which it depends, and the check must report it all the same.
    run({"drop policy item_tree_select on item_tree", "drop policy item_tree_update on item_tree",
         "drop policy item_tree_delete on item_tree", "drop view ledra_own_entries",
         "alter table config disable row level security",
         "drop trigger ledra_user_update on user_tab", "drop function ledra_storage_rights cascade"});
    const std::string differences = ledraSchemaDifferences(admin->db);
    // Each line is searched for by itself, so neither the order of the report nor further lines in
    // it, such as those for the update and delete policies, matter.
    for (const char* line : {"Missing policy item_tree_select on item_tree\n", "Missing row security on config\n",
                             "Missing trigger ledra_user_update on user_tab\n", "Missing function ledra_storage_rights\n",
                             "Missing policy i_storage_select on i_storage\n", "Missing view ledra_own_entries\n"})
        EXPECT_NE(differences.find(line), std::string::npos) << line << "in:\n" << differences;
}

// A category goes with its values as a whole or not at all: a value on an item whose
// contents the member may not see is one his delete would leave behind, and one he
// sees but may not delete (Modify, Add Version, Delete Version, Delete) would stay
// too. Either refuses the deletion before anything goes.
TEST_F(RowSecurity, ACategoryIsDeletedWithAllItsValuesOrNotAtAll)
{
    const std::string member = roles.add(admin->db, "categories");
    addUser(1, 0, "owner", -1);
    addUser(2, 0, member, 1);
    addItem(10, -1);
    grant(10, 2, 0x1);
    addItem(11, 10);
    // Modify lets him delete the value on this item, so the result of each case depends on the
    // second value's item alone.
    grant(11, 2, 0x1 | 0x2); // every category's first value lies here
    const struct {
        const char* what;
        int item; // of the second value
        int bits;
        bool deleted;
    } cases[] = {
        {"See Contents and Modify", 12, 0x1 | 0x2, true},
        {"See Contents and Delete", 13, 0x1 | 0x80, true},
        {"See Contents alone", 14, 0x1, false},
        {"every right but See Contents", 15, -1 & ~0x1, false},
        {"no entry", 16, 0, false},
        {"an item without a row", 99, 0, false},
    };
    // Everything is laid out before the first deletion. Case i uses category 100 + i, definition
    // 200 + i and values 300 + 2i and 301 + 2i. Case 2, for example, has category 102, definition
    // 202, value 304 on item 11 and value 305 on item 14.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Item 99 stays without a row, so its value hangs on an item that does not exist.
        if (c.item != 99)
            addItem(c.item, 10);
        // With no bits there is no entry at all, which is the case being tested, and not an entry
        // of 0.
        if (c.bits != 0)
            grant(c.item, 2, c.bits);
        const std::string category = std::to_string(100 + i);
        const std::string definition = std::to_string(200 + i);
        run({("insert into categories ( id, name, max_attr_id ) values ( " + category + ", 'c" + category + "', 1 )")
                 .c_str(),
             ("insert into c_attr_defs ( id, category_id, category_version, attr_id, name, type, order_nr, required, "
              "min_count, max_count ) values ( " + definition + ", " + category + ", 1, 1, 'Colour', 0, 0, 0, 1, 1 )")
                 .c_str(),
             ("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr ) values ( " +
              std::to_string(300 + 2 * i) + ", 11, 0, " + definition + ", 0 ), ( " + std::to_string(301 + 2 * i) +
              ", " + std::to_string(c.item) + ", 0, " + definition + ", 0 )")
                 .c_str()});
    }
    addMemberAlias("MEMBER", member);
    // Opened with the member's login, so deleteCategory meets the policies as his client would.
    qor::vcl::Database repository{"MEMBER", databaseName};
    repository.open();
    qor::vcl::userCache.clear();
    qor::vcl::currentUser = qor::vcl::UserOrGroup();
    qor::vcl::loadUserByName(databaseName, member.c_str(), qor::vcl::currentUser);
    ASSERT_EQ(qor::vcl::currentUser.id, 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const int32_t category = static_cast<int32_t>(100 + i);
        EXPECT_EQ(outcome([&] { CategoryEditor::deleteCategory(category); }),
                  c.deleted ? "ok" : "ItemError: Permission denied");
        // Counted by the administrator, because the member's own count would miss the values he
        // cannot see, such as the one on item 15.
        const std::string rows = value("select (select count(*) from categories where id = " +
                                       std::to_string(category) + ") || '/' || (select count(*) from c_attr_defs where "
                                       "category_id = " + std::to_string(category) + ") || '/' || (select count(*) "
                                       "from c_attr_values where attr_id = " + std::to_string(200 + i) + ")");
        // After a refusal both values are still there, also the one on item 11 that he could have
        // deleted by itself.
        EXPECT_EQ(rows, c.deleted ? "0/0/0" : "1/1/2") << "the category, its definition and its values";
    }
    qor::vcl::currentUser = qor::vcl::UserOrGroup();
    qor::vcl::userCache.clear();
}

} // namespace
