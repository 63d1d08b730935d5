/*
 * Follows a database alias from its name to an open connection. findAlias() takes the program's
 * own alias if one is defined, else the group in the alias file, and without a file it knows LEDRA
 * alone; DBconnector::connect() then opens what the alias describes. Further tests write and
 * delete groups through writeAlias() and deleteAlias() and read the file back. Failures are
 * compared as text, with "ok" from outcome() for success. Most tests start with an
 * AliasEnvironment, which has to exist before the first lookup because it provides the place of
 * the alias file.
 */
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "qor/file.h"
#include "qor/vcl/alias.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/errors.h"
#include "vcl_support.h"

namespace {

using namespace qor_test;
using qor::STRING;
using qor::vcl::Alias;
using qor::vcl::DBconnector;

// Joins the fields with bars so that a table can hold an alias as one string. A group with just a
// driver and a database gives "QSQLITE|/srv/ledra.db||-1|": no host, -1 for a port that is not
// set, and no user.
std::string describe(const Alias& alias)
{
    return std::string(alias.driver.getText()) + "|" + alias.database.getText() + "|" + alias.host.getText() + "|" +
           std::to_string(alias.port) + "|" + alias.user.getText();
}

// The alias, described, or the failure's text.
std::string lookUp(const char* name)
{
    // The result is filled in only if findAlias() returns, so a failed lookup yields the failure's
    // text and a table needs one column for both outcomes.
    std::string result;
    std::string failure = outcome([&] { result = describe(qor::vcl::findAlias(name)); });
    return failure == "ok" ? result : failure;
}

// Sets nothing but the alias name, so the user comes from the alias unless a test sets userName
// itself.
DBconnector connectorFor(const char* alias)
{
    DBconnector connector;
    connector.aliasName = alias;
    return connector;
}

// Writes a row and reads it back through the connection.
void roundTrip(const QSqlDatabase& connection)
{
    // The table stays in the database with its one row, and callers build on that through a second
    // connection. A failed ASSERT below leaves this function but not the calling test.
    execute(connection, {"CREATE TABLE T (A INTEGER)", "INSERT INTO T (A) VALUES (42)"});
    QSqlQuery query(connection);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT A FROM T")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 42);
}

TEST(Alias, GroupsOfTheAliasFileNameDriverAndDatabase)
{
    AliasEnvironment environment;
    environment.writeAliases("[LITE]\ndriver=QSQLITE\ndatabase=/srv/ledra.db\n"
                             "[SERVER]\ndriver=QPSQL\ndatabase=ledra\nhost=db.example.org\nport=5433\nuser=alice\n"
                             "password=never read\n"
                             "[MINIMAL]\ndriver=QPSQL\ndatabase=ledra\n"
                             "[NODRIVER]\ndatabase=x\n"
                             "[MYSQL]\ndriver=QMYSQL\ndatabase=x\n"
                             "[lower]\ndriver=qsqlite\ndatabase=x\n"
                             "[NODB]\ndriver=QSQLITE\n"
                             "[BADPORT]\ndriver=QPSQL\ndatabase=x\nport=54a\n"
                             "[BIGPORT]\ndriver=QPSQL\ndatabase=x\nport=70000\n"
                             "[COMMA]\ndriver=QSQLITE\ndatabase=/srv/a, b.db\n"
                             "[QUOTED]\ndriver=QSQLITE\ndatabase=\"/srv/a, b.db\"\n");
    // Names of groups and drivers must match in case: "lite" is unknown and "qsqlite" is refused.
    // A port must be a whole number in range, so 54a and 70000 both fail, and the message repeats
    // the value as it was written. The reader would split an unquoted value at its comma, which is
    // why COMMA is refused while QUOTED gives the full path.
    struct Case {
        const char* alias;
        const char* result;
    } cases[] = {
        {"LITE", "QSQLITE|/srv/ledra.db||-1|"},
        {"SERVER", "QPSQL|ledra|db.example.org|5433|alice"},
        {"MINIMAL", "QPSQL|ledra||-1|"},
        {"NODRIVER", "DatabaseError: Bad Alias: NODRIVER: driver"},
        {"MYSQL", "DatabaseError: Bad Alias: MYSQL: driver QMYSQL"},
        {"lower", "DatabaseError: Bad Alias: lower: driver qsqlite"},
        {"NODB", "DatabaseError: Bad Alias: NODB: no database"},
        {"BADPORT", "DatabaseError: Bad Alias: BADPORT: port 54a"},
        {"BIGPORT", "DatabaseError: Bad Alias: BIGPORT: port 70000"},
        {"COMMA", "DatabaseError: Bad Alias: COMMA: database: quote a value that holds a ','"},
        {"QUOTED", "QSQLITE|/srv/a, b.db||-1|"},
        {"NOPE", "DatabaseError: Unknown Alias: NOPE"},
        {"lite", "DatabaseError: Unknown Alias: lite"},
        // The file is authoritative: it knows no LEDRA.
        {"LEDRA", "DatabaseError: Unknown Alias: LEDRA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookUp(c.alias), c.result) << c.alias;
}

TEST(Alias, WithoutAFileLedraIsSqliteInThePrivateDataFolder)
{
    // No aliases are written here, so the lookup finds no file and falls back to the built-in
    // LEDRA. The lookup itself makes the folder, before any connection is opened.
    AliasEnvironment environment;
    const std::string folder = environment.data + "/ledra";
    EXPECT_EQ(lookUp("LEDRA"), "QSQLITE|" + folder + "/ledra.db||-1|");
    struct stat info;
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so the folder
    // must be open to its owner and nobody else.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // The fallback covers LEDRA alone; other names stay unknown without a file.
    EXPECT_EQ(lookUp("OTHER"), "DatabaseError: Unknown Alias: OTHER");

    // An existing folder is used as it is.
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    EXPECT_EQ(lookUp("LEDRA"), "QSQLITE|" + folder + "/ledra.db||-1|");
}

TEST(Alias, TheFileLiesInTheConfigurationFolder)
{
    TempFolder home;
    // HOME stays set for both blocks, but matters in the second one alone: an absolute
    // XDG_CONFIG_HOME wins, and a relative one gives way to .config under HOME.
    ScopedEnvironment homeVariable("HOME", home.root);
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", "/etc/xdg-test");
        EXPECT_EQ(std::string(qor::vcl::aliasFilePath().getText()), "/etc/xdg-test/qor/aliases.conf");
    }
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", "relative/config"); // invalid: ignored
        EXPECT_EQ(std::string(qor::vcl::aliasFilePath().getText()), home.root + "/.config/qor/aliases.conf");
    }
}

TEST(Alias, AnAliasFileThatIsNoIniFileIsRefused)
{
    AliasEnvironment environment;
    // The bracket of the group is not closed. A file that is there but cannot be read as INI is an
    // error even for LEDRA; falling back to the default would quietly open a different database.
    environment.writeAliases("[LEDRA\ndriver=QSQLITE\n");
    EXPECT_EQ(lookUp("LEDRA"), "DatabaseError: Bad Alias File: " + environment.aliasFile());
}

// The installer's writes: an alias written reads back as it was, values that the INI
// reader would split or unescape included; the other groups and lines stay byte for
// byte.
TEST(AliasFile, AWrittenAliasReadsBackAndTheRestOfTheFileStays)
{
    AliasEnvironment environment;
    // The comment line belongs to the text that must survive, so it is not enough for a write to
    // keep just the groups and their keys.
    const std::string kept = "; the team's server\n[SERVER]\ndriver=QPSQL\ndatabase=ledra\nhost=db\n";
    environment.writeAliases("[LEDRA]\ndriver=QSQLITE\ndatabase=/old/ledra.db\n" + kept);
    EXPECT_TRUE(qor::vcl::aliasInFile("LEDRA"));
    // LEDRA is in the file and is the beginning of this name, so the group must be matched by its
    // whole name.
    EXPECT_FALSE(qor::vcl::aliasInFile("LEDRA_BACKUP"));

    struct Case {
        const char* name;
        const char* database;
    } cases[] = {
        {"LEDRA", "/new/ledra.db"},                          // replaces the group
        {"LEDRA_BACKUP", "/a, b; c/\"quoted\" back\\slash/ledra.db"}, // a new group
        {"UMLAUT", "/d\xc3\xa4ten/ledra.db"},
    };
    for (const Case& c : cases) {
        Alias alias;
        alias.name = c.name;
        alias.driver = "QSQLITE";
        // The path goes in as the system's bytes and is compared as such further down through
        // systemName(), so the umlaut and the backslash must survive both the conversion and the
        // file.
        alias.database = qor::nameFromSystem(std::string(c.database));
        ASSERT_EQ(outcome([&] { qor::vcl::writeAlias(alias); }), "ok") << c.name;
    }
    // The names' bytes, as the system gets them.
    const auto databaseOf = [](const char* name) { return qor::systemName(qor::vcl::findAlias(name).database); };
    for (const Case& c : cases)
        EXPECT_EQ(databaseOf(c.name), c.database) << c.name;
    EXPECT_EQ(lookUp("SERVER"), "QPSQL|ledra|db|-1|");
    const std::string text = readBytes(environment.aliasFile());
    // The kept lines are searched as one piece: they must still stand together, in order and
    // unchanged, after three writes.
    EXPECT_NE(text.find(kept), std::string::npos) << text;
    // The old group has to be replaced in place of being followed by a second one of the same
    // name.
    EXPECT_EQ(text.find("/old/ledra.db"), std::string::npos) << text;

    ASSERT_EQ(outcome([] { qor::vcl::deleteAlias("LEDRA_BACKUP"); }), "ok");
    EXPECT_FALSE(qor::vcl::aliasInFile("LEDRA_BACKUP"));
    EXPECT_EQ(lookUp("LEDRA_BACKUP"), "DatabaseError: Unknown Alias: LEDRA_BACKUP");
    // UMLAUT was written after the deleted group, so this shows that the deletion stops at the
    // next group.
    EXPECT_EQ(databaseOf("UMLAUT"), cases[2].database);
    // Deleting what the file lacks changes nothing.
    const std::string before = readBytes(environment.aliasFile());
    ASSERT_EQ(outcome([] { qor::vcl::deleteAlias("NOPE"); }), "ok");
    EXPECT_EQ(readBytes(environment.aliasFile()), before);
}

TEST(AliasFile, TheFirstAliasMakesTheFileAndItsFolder)
{
    // The environment starts without an alias file, so writeAlias() cannot rely on one to change.
    // The alias sets host, port and user too, which the SQLite aliases above leave out.
    AliasEnvironment environment;
    Alias alias;
    alias.name = "LEDRA";
    alias.driver = "QPSQL";
    alias.database = "ledra";
    alias.host = "db.example.org";
    alias.port = 5433;
    alias.user = "anna";
    ASSERT_EQ(outcome([&] { qor::vcl::writeAlias(alias); }), "ok");
    EXPECT_EQ(lookUp("LEDRA"), "QPSQL|ledra|db.example.org|5433|anna");
}

TEST(AliasFile, NamesAndValuesTheFileCannotHoldAreRefused)
{
    AliasEnvironment environment;
    // A bracket or line break in a name would break the group's header line. A line break in a
    // value would end the entry early: the rest of LINE's database would be read as a group of its
    // own.
    struct Case {
        const char* name;
        const char* database;
        const char* result;
    } cases[] = {
        {"", "/x.db", "DatabaseError: Bad Alias: a name the alias file cannot hold"},
        {"A]B", "/x.db", "DatabaseError: Bad Alias: A]B: a name the alias file cannot hold"},
        {"A[B", "/x.db", "DatabaseError: Bad Alias: A[B: a name the alias file cannot hold"},
        {"A\nB", "/x.db", "DatabaseError: Bad Alias: A\nB: a name the alias file cannot hold"},
        {"LINE", "/x\n[EVIL]\ndriver=QSQLITE", "DatabaseError: Bad Alias: LINE: a line break in a value"},
    };
    for (const Case& c : cases) {
        Alias alias;
        alias.name = c.name;
        alias.driver = "QSQLITE";
        alias.database = c.database;
        EXPECT_EQ(outcome([&] { qor::vcl::writeAlias(alias); }), c.result) << c.name;
    }
    // Each refusal comes before anything is written, so not even an empty file is left, which
    // would switch off the built-in LEDRA.
    EXPECT_FALSE(std::filesystem::exists(environment.aliasFile()));
}

// The folder of the database, which only a SQLite alias has.
TEST(AliasFile, ThePhysicalPathIsTheFolderOfASqliteDatabase)
{
    AliasEnvironment environment;
    environment.writeAliases("[LITE]\ndriver=QSQLITE\ndatabase=/srv/data/ledra.db\n"
                             "[ROOT]\ndriver=QSQLITE\ndatabase=/ledra.db\n"
                             "[BARE]\ndriver=QSQLITE\ndatabase=ledra.db\n"
                             "[SERVER]\ndriver=QPSQL\ndatabase=ledra\n");
    // The path is cut at the last slash, except that a file directly under the root gives "/" and
    // not an empty string. A bare file name, a server alias and an unknown alias all give an empty
    // path, the last without an error.
    struct Case {
        const char* alias;
        const char* path;
    } cases[] = {{"LITE", "/srv/data"}, {"ROOT", "/"}, {"BARE", ""}, {"SERVER", ""}, {"NOPE", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(std::string(qor::vcl::aliasPhysicalPath(c.alias).getText()), c.path) << c.alias;

    // With a broken file, aliasInFile() throws rather than answer false, so a caller cannot
    // mistake an unreadable file for a missing alias.
    environment.writeAliases("[LITE\n");
    EXPECT_EQ(outcome([] { qor::vcl::aliasInFile("LITE"); }),
              "DatabaseError: Bad Alias File: " + environment.aliasFile());
}

TEST(Alias, TheProgramsOwnAliasComesBeforeTheFileWhileItIsDefined)
{
    AliasEnvironment environment;
    environment.writeAliases("[LEDRA]\ndriver=QPSQL\ndatabase=ledra\n");
    Alias own;
    own.name = "LEDRA";
    own.driver = "QSQLITE";
    own.database = "/tmp/new.db";
    {
        // The object's lifetime bounds the definition: the file's alias is hidden inside this
        // block and is found again after it.
        qor::vcl::ProgramAlias defined(own);
        EXPECT_EQ(lookUp("LEDRA"), "QSQLITE|/tmp/new.db||-1|");
        std::string onAnotherThread;
        // The definition holds for the whole process and not just for the defining thread. The
        // join comes before the comparison, so the string is complete when it is read.
        std::thread([&] { onAnotherThread = lookUp("LEDRA"); }).join();
        EXPECT_EQ(onAnotherThread, "QSQLITE|/tmp/new.db||-1|");
    }
    EXPECT_EQ(lookUp("LEDRA"), "QPSQL|ledra||-1|");
}

TEST(DBconnector, ASqliteAliasConnectsUnderANameOfItsOwn)
{
    AliasEnvironment environment;
    environment.writeAliases("[LITE]\ndriver=QSQLITE\ndatabase=" + environment.folder / "lite.db" + "\n");
    const DBconnector connector = connectorFor("LITE");
    Connection first(connector.connect(false));
    Connection second(connector.connect(false));
    EXPECT_TRUE(first.db.isOpen());
    EXPECT_TRUE(second.db.isOpen());
    // The number sign is followed by a part that differs for each connection. Qt replaces an
    // existing connection when another is added under the same name, so a shared name would cut
    // off the first one.
    EXPECT_TRUE(first.db.connectionName().startsWith(QStringLiteral("LITEtheDatabase#")));
    EXPECT_NE(first.db.connectionName(), second.db.connectionName());
    roundTrip(first.db);
    // The one row written through the first connection shows that both have the same file open.
    QSqlQuery query(second.db);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM T")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
}

TEST(DBconnector, WithoutAnAliasFileLedraOpensTheDefaultDatabase)
{
    AliasEnvironment environment;
    Connection ledra(connectorFor("LEDRA").connect(false));
    roundTrip(ledra.db);
    // SQLite makes the database file itself, but it needs the folder, which the lookup of LEDRA
    // has made.
    EXPECT_TRUE(onDisk(environment.data + "/ledra/ledra.db"));
}

TEST(DBconnector, AFailureNamesTheAliasAndLeavesNoConnection)
{
    AliasEnvironment environment;
    // SQLite creates a missing file but not a missing folder, so this alias is found and fails
    // only when it is opened.
    environment.writeAliases("[NOWHERE]\ndriver=QSQLITE\ndatabase=" + environment.folder / "missing/x.db" + "\n");
    const QStringList before = QSqlDatabase::connectionNames();
    EXPECT_EQ(outcome([] { connectorFor("NOPE").connect(false); }), "DatabaseError: Unknown Alias: NOPE");
    const std::string failure = outcome([] { connectorFor("NOWHERE").connect(false); });
    // rfind() from position 0 tests for a prefix; the driver's own message follows it and is not
    // compared.
    EXPECT_EQ(failure.rfind("DatabaseError: Database Open Failed: NOWHERE: ", 0), 0u) << failure;
    // Neither failure may leave a name registered with Qt, though the second one got as far as
    // opening a connection.
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

TEST(DBconnector, AnExclusiveSqliteConnectionKeepsOthersOut)
{
    AliasEnvironment environment;
    environment.writeAliases("[LITE]\ndriver=QSQLITE\ndatabase=" + environment.folder / "lite.db" + "\n");
    const DBconnector connector = connectorFor("LITE");
    {
        // The table is made in a scope of its own so that this connection is closed before the
        // exclusive one asks for its lock.
        Connection setup(connector.connect(false));
        execute(setup.db, {"CREATE TABLE T (A INTEGER)"});
    }
    const QStringList before = QSqlDatabase::connectionNames();
    // Held by pointer so that the connection can be closed in the middle of the test.
    auto exclusive = std::make_unique<Connection>(connector.connect(true));
    {
        Connection other(connector.connect(false));
        // Without this, SQLite would wait for the lock until the driver's timeout runs out before
        // each statement fails.
        execute(other.db, {"PRAGMA busy_timeout=0"});
        QSqlQuery query(other.db);
        EXPECT_FALSE(query.exec(QStringLiteral("INSERT INTO T (A) VALUES (1)")));
        // The lock keeps out readers as well as writers.
        EXPECT_FALSE(query.exec(QStringLiteral("SELECT count(*) FROM T")));
        // A second exclusive connection cannot take the lock and is not left open.
        const std::string failure = outcome([&] { connector.connect(true); });
        EXPECT_EQ(failure.rfind("DatabaseError: Database Open Failed: LITE: ", 0), 0u) << failure;
    }
    // The exclusive connection itself works, and the lock goes with it.
    execute(exclusive->db, {"INSERT INTO T (A) VALUES (1)"});
    exclusive.reset();
    // The list matches the one from before the exclusive connection, so the refused second attempt
    // has left nothing behind either.
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
    Connection after(connector.connect(false));
    // The insert succeeds at once, with no waiting allowed, which shows that the lock is gone.
    execute(after.db, {"PRAGMA busy_timeout=0", "INSERT INTO T (A) VALUES (2)"});
}

TEST(DBconnector, APostgresAliasConnectsAndExclusiveChangesNothing)
{
    SKIP_WITHOUT_POSTGRES();
    AliasEnvironment environment;
    PostgresDatabase database;
    environment.writeAliases(database.aliasGroup("SERVER") + "[ELSEWHERE]\ndriver=QPSQL\ndatabase=" + database.name +
                             "_missing\nhost=127.0.0.1\nport=" + postgresPort() + "\nuser=postgres\n");
    const DBconnector connector = connectorFor("SERVER");
    {
        // Two connections asking for exclusive use are open together here, unlike with SQLite, and
        // the second writes to the table that the first has made.
        Connection first(connector.connect(true));
        Connection second(connector.connect(true));
        roundTrip(first.db);
        execute(second.db, {"INSERT INTO T (A) VALUES (43)"});
    }
    EXPECT_EQ(outcome([] { connectorFor("ELSEWHERE").connect(false); }).rfind("DatabaseError: Database Open Failed: ELSEWHERE: ", 0), 0u);
    // The login name given replaces the alias's user.
    DBconnector stranger = connectorFor("SERVER");
    stranger.userName = "no_such_role";
    stranger.password = "whatever";
    const std::string failure = outcome([&] { stranger.connect(false); });
    // The role appears in the server's message, which shows that userName was used in place of the
    // user in the alias.
    EXPECT_NE(failure.find("no_such_role"), std::string::npos) << failure;
}

} // namespace
