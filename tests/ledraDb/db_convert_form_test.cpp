// The database administration window over alias files of SQLite files: what it offers
// for the databases it finds, and each of its actions through its buttons, with the
// user scripted. A failing action is shown in the exception box and leaves the
// database and the button as they were.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/ledraDb/ledra_db_convert_form.h"
#include "qor/crypto/password_hash.h"
#include "qor/vcl/database.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/dataset.h"
#include "qor/vcl/login.h"
#include "qor/vcl/users.h"
#include "tests/support/schema_rows.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

// What an alias stands for in a case: no alias, an empty database, a database with a
// table but without CONFIG, or a repository database with that dbVersion.
constexpr int absent = -100;
// These marks are compared for equality and lie far below the versions used here. A plain "less
// than zero" test would not do, as one case gives a database the version -5.
constexpr int blank = -101;
constexpr int withoutConfig = -102;

// The order is that of the states in makeDatabases: main, old, backup. Both are read with the same
// index.
const char* const aliasNames[] = {"LEDRA", "LEDRA_OLD", "LEDRA_BACKUP"};

std::string schemaFolder() { return std::filesystem::path(ledraSchemaPath()).parent_path().string(); }

// The tests share one course: makeDatabases sets up the alias file and the databases, fill may add
// rows, showWindow lets the form look at what is there, and a click runs the action. The results
// are then read through fresh connections of their own, not through the form, so they show what
// was really stored.
class AdministrationWindow : public ::testing::Test {
protected:
    // Defines the three aliases as the states say; another alias keeps the alias file
    // there, so that LEDRA is not the default.
    void makeDatabases(int main, int old = absent, int backup = absent)
    {
        databases.add("OTHER", Engine::sqlite);
        const int states[] = {main, old, backup};
        for (int i = 0; i < 3; ++i) {
            if (states[i] == absent)
                continue;
            // A blank database gets its alias and nothing else, so it has no tables when the
            // window looks at it.
            const qor::vcl::DBconnector connector = databases.add(aliasNames[i], Engine::sqlite);
            if (states[i] == blank)
                continue;
            Connection opened(connector.connect(false));
            if (states[i] == withoutConfig) {
                execute(opened.db, {"CREATE TABLE SOMETHING (ID INTEGER)"});
                continue;
            }
            // The new repository already has its dbVersion row. setVersion only updates that row,
            // so it has to come after this call; before it there would be no CONFIG table to
            // change.
            qor_test::createLedraRepository(connector, TestDatabases::dialectOf(Engine::sqlite));
            setVersion(aliasNames[i], states[i]);
        }
    }

    // The window as the program shows it, with the description file of the source tree.
    void showWindow(const char* commandLine = "")
    {
        // Each call makes a new form that looks at the databases afresh, so a test can change them
        // and call this again. The command line must be set before FormShow, because the offers
        // depend on it. The schema folder is read later, at the click, and a test may still change
        // it after this method.
        form = std::make_unique<TLedraDbConvertForm>(config);
        form->schemaFolder = QString::fromStdString(schemaFolder());
        form->commandLine = QString::fromUtf8(commandLine);
        form->FormShow();
    }

    // The caller owns the connection. In open(alias)->db it lives to the end of that full
    // expression, which is enough for one execute; a query that is read step by step needs the
    // pointer kept in a variable for as long as the query is used.
    std::unique_ptr<Connection> open(const char* alias) const
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = alias;
        return std::make_unique<Connection>(connector.connect(false));
    }

    void setVersion(const char* alias, int version) const
    {
        // An UPDATE without a matching row succeeds and changes nothing, so the database must
        // already hold a dbVersion entry.
        const std::string update = "UPDATE CONFIG SET INT_VALUE = " + std::to_string(version) +
                                   " WHERE ENTRY_NAME = 'dbVersion'";
        execute(open(alias)->db, {update.c_str()});
    }

    int version(const char* alias) const
    {
        const std::unique_ptr<Connection> opened = open(alias);
        QSqlQuery query(opened->db);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT INT_VALUE FROM CONFIG WHERE ENTRY_NAME = 'dbVersion'")));
        // A CONFIG without the entry gives -1, which none of the expected versions equals. A
        // failed query is reported above and also ends here with -1.
        return query.next() ? query.value(0).toInt() : -1;
    }

    // Every row of every table of the database, by table.
    std::map<std::string, std::vector<std::string>> contents(const char* alias) const
    {
        const std::unique_ptr<Connection> opened = open(alias);
        std::map<std::string, std::vector<std::string>> rows;
        // The map is keyed by the table names as the driver spells them. Two databases of one
        // engine can be compared directly; SQLite against PostgreSQL needs logicalContents.
        for (const QString& table : opened->db.tables())
            rows[table.toStdString()] = tableRows(opened->db, table.toStdString());
        return rows;
    }

    // Three rows in every table of the repository.
    void fill(const char* alias) const
    {
        qor::vcl::DatabaseSchema expected;
        readLedraSchema(expected);
        const std::unique_ptr<Connection> opened = open(alias);
        // CONFIG is filled too, so it ends up with four rows: these three and its dbVersion. A
        // failed ASSERT leaves only this method, and the test that called it goes on, already
        // marked as failed.
        for (uint32_t t = 0; t < expected.tables.size(); ++t)
            for (int variant = 1; variant <= 3; ++variant)
                ASSERT_TRUE(insertRow(opened->db, expected.tables[t], rowValues(expected.tables[t], variant)))
                    << expected.tables[t].name.getText();
    }

    // The captions of the enabled buttons, in their order.
    std::string enabledButtons() const
    {
        // Captions are joined by single spaces, as in "Check Empty Unlock". The list follows this
        // order of buttons, and the expected strings of the offers rely on it.
        std::string names;
        for (const QPushButton* button : {form->ButtonCreate, form->ButtonCheck, form->UpgradeButton, form->EmptyButton,
                                          form->BackupButton, form->RestoreButton, form->SessionButton})
            if (button->isEnabled())
                names += (names.empty() ? "" : " ") + button->text().toStdString();
        return names;
    }

    std::string memo() const { return form->Memo->toPlainText().toStdString(); }

    // Members are destroyed in reverse order: the form goes before the config module it was built
    // on, and both go before the databases and the scripted user. Keep this order when adding
    // members.
    ScriptedUser user;
    TestDatabases databases;
    TConfigDataModule config;
    std::unique_ptr<TLedraDbConvertForm> form;
};

// ---- What the window offers -----------------------------------------------------------

// Stands for the last line, which names the test's alias file.
const std::string lastLine = "<last line>";
// Each hint ends with an empty line, so the expected memo is a plain sum of hints. The sum must
// follow the window's order: create, check, upgrade, empty, backup and restore, unlock, and the
// last line.
const std::string checkMain = "Click on \"Check\" to test the schema of LEDRA database.\n\n";
const std::string checkBoth = "Click on \"Check\" to test the schema of LEDRA and LEDRA_BACKUP databases.\n\n";
const std::string upgrade = "Click on \"Upgrade\" to copy and convert your data from LEDRA_OLD to LEDRA databases.\n\n";
const std::string empty = "Click on \"Empty\" to remove all data from LEDRA database.\n\n";
// Two hints in one string, because the cases expect Backup and Restore to be offered together or
// not at all.
const std::string backupAndRestore = "Click on \"Backup\" to backup your data from LEDRA to LEDRA_BACKUP databases.\n\n"
                                     "Click on \"Restore\" to restore your data from LEDRA_BACKUP to LEDRA databases.\n\n";
const std::string unlock = "Click on \"Unlock\" to unlock your data from LEDRA database.\n\n";

// The three numbers are states for makeDatabases, either a version or one of the marks above. The
// name becomes part of the test's name, so it must be unique and consist of letters, digits and
// underscores.
struct Offer {
    const char* name;
    int main;
    int old;
    int backup;
    const char* commandLine;
    std::string memo;
    const char* enabled;
};

// The cases pin the conditions. Upgrade needs an old database below the main version (7 against
// 8), and one without CONFIG or at -5 counts as such; at 8 against 8 only the command line
// "upgrade" brings it. Backup and Restore need equal versions, so 8 and 8 or 0 and 0 pass but 8
// and 7 do not, and then Check names LEDRA alone as well. The strings added up here must be
// defined above this table, since initialization follows the order in the file.
const Offer offers[] = {
    {"NoAlias", absent, absent, absent, "", lastLine, ""},
    {"AnOlderOldDatabase", 8, 7, absent, "", checkMain + upgrade + empty + unlock + lastLine,
     "Check Upgrade Empty Unlock"},
    {"AnOldDatabaseOfTheSameVersion", 8, 8, absent, "", checkMain + empty + unlock + lastLine,
     "Check Empty Unlock"},
    {"TheInstallersCommandLine", 8, 8, absent, "upgrade", checkMain + upgrade + empty + unlock + lastLine,
     "Check Upgrade Empty Unlock"},
    {"ACommandLineEndingOtherwise", 8, 8, absent, "UPGRADE now", checkMain + empty + unlock + lastLine,
     "Check Empty Unlock"},
    {"AnOldDatabaseWithoutConfig", 8, withoutConfig, absent, "", checkMain + upgrade + empty + unlock + lastLine,
     "Check Upgrade Empty Unlock"},
    {"AnOldDatabaseAtANegativeVersion", 8, -5, absent, "", checkMain + upgrade + empty + unlock + lastLine,
     "Check Upgrade Empty Unlock"},
    {"AnEmptyMainDatabase", blank, absent, absent, "",
     "Click on \"Create\" to create the schema on LEDRA database.\n\n" + lastLine, "Create"},
    {"AnEmptyBackupDatabase", 8, absent, blank, "",
     "Click on \"Create\" to create the schema on LEDRA_BACKUP database.\n\n" + checkMain + empty + unlock + lastLine,
     "Create Check Empty Unlock"},
    {"BothEmpty", blank, absent, blank, "",
     "Click on \"Create\" to create the schema on LEDRA and LEDRA_BACKUP databases.\n\n" + lastLine, "Create"},
    {"ABackupOfTheSameVersion", 8, absent, 8, "", checkBoth + empty + backupAndRestore + unlock + lastLine,
     "Check Empty Backup Restore Unlock"},
    {"ABackupOfAnotherVersion", 8, absent, 7, "", checkBoth + empty + unlock + lastLine, "Check Empty Unlock"},
    {"BothAtVersionZero", 0, absent, 0, "", checkBoth + empty + backupAndRestore + unlock + lastLine,
     "Check Empty Backup Restore Unlock"},
    {"ABackupWithoutItsMainDatabase", absent, absent, 8, "", lastLine, ""},
};

// The fixture is already a gtest Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Offers : public AdministrationWindow, public ::testing::WithParamInterface<Offer> {};

TEST_P(Offers, FollowTheDatabasesFound)
{
    const Offer& offer = GetParam();
    makeDatabases(offer.main, offer.old, offer.backup);
    showWindow(offer.commandLine);
    std::string expected = offer.memo;
    // The path of the alias file is known only while the test runs, so the table holds a
    // placeholder. Every offer must contain it: without it find gives npos and replace throws
    // out_of_range.
    expected.replace(expected.find(lastLine), lastLine.size(),
                     "Check in " + databases.environment.aliasFile() +
                         " that the aliases LEDRA, LEDRA_OLD and LEDRA_BACKUP name the required databases.");
    EXPECT_EQ(memo(), expected);
    EXPECT_EQ(enabledButtons(), offer.enabled);
    // Looking at databases that are missing, empty or without CONFIG must not bring up a box or a
    // question.
    EXPECT_EQ(user.seen, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Databases, Offers, ::testing::ValuesIn(offers),
                         [](const ::testing::TestParamInfo<Offer>& info) { return std::string(info.param.name); });


// ---- Create ----------------------------------------------------------------------------

// The files in the private folder for temporary files.
std::set<std::string> privateFiles(const AliasEnvironment& environment)
{
    std::set<std::string> names;
    // With an error code a folder that does not exist yields an empty set instead of an exception,
    // so "no files written" holds whether or not the folder was ever made.
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(environment.scriptFolder(), missing))
        names.insert(entry.path().filename().string());
    return names;
}

TEST_F(AdministrationWindow, CreateMakesBothSchemasWithTheirVersion)
{
    makeDatabases(blank, absent, blank);
    showWindow();
    form->ButtonCreate->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    for (const char* alias : {"LEDRA", "LEDRA_BACKUP"}) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(ledraSchemaDifferences(open(alias)->db), "");
        // Nothing here sets a version, so the 8 comes from the Create action itself.
        EXPECT_EQ(version(alias), 8);
    }
    // The scripts nothing runs stay for a person to read; the create scripts ran.
    EXPECT_EQ(privateFiles(databases.environment), (std::set<std::string>{"LEDRA_BACKUP_drop.sql", "LEDRA_BACKUP_synonym.sql",
                                                                          "LEDRA_drop.sql", "LEDRA_synonym.sql"}));
    EXPECT_EQ(form->ButtonCreate->text().toStdString(), "Finish");
    EXPECT_FALSE(form->ButtonCreate->isEnabled());
}

// A box beginning with the text, and nothing else shown.
void expectOneBox(const ScriptedUser& user, const std::string& beginning)
{
    // The size is checked first because the lines below index the first entry. This ASSERT returns
    // from the helper only, not from the test that called it.
    ASSERT_EQ(user.seen.size(), 1u);
    // The 5 is the length of "box: ". For "Create failed: ", 15 characters long, the first 20 of
    // the entry are compared, and whatever detail follows is left open.
    EXPECT_EQ(user.seen[0].substr(0, 5 + beginning.size()), "box: " + beginning) << user.seen[0];
    EXPECT_EQ(user.forms[0].second, frond::BoxIcon::error);
}

TEST_F(AdministrationWindow, CreateThatFailsShowsWhyMakesNothingAndStaysOffered)
{
    makeDatabases(blank);
    // The table is one the schema also creates, so the script runs into it. The database has no
    // CONFIG and is still offered Create: a click on a disabled button would do nothing, and no
    // box would appear.
    execute(open("LEDRA")->db, {"CREATE TABLE ITEM_TREE (X INTEGER)"});
    showWindow();
    form->ButtonCreate->click();
    expectOneBox(user, "Create failed: ");
    // Only the table made by the test may remain. Any other name would be left over from a
    // creation that stopped halfway.
    EXPECT_EQ(open("LEDRA")->db.tables(), QStringList{QStringLiteral("ITEM_TREE")});
    EXPECT_EQ(form->ButtonCreate->text().toStdString(), "Create");
    EXPECT_TRUE(form->ButtonCreate->isEnabled());
}

TEST_F(AdministrationWindow, CreateWithoutTheDescriptionFileSaysSoAndMakesNothing)
{
    makeDatabases(blank);
    showWindow();
    TempFolder elsewhere;
    // The folder is changed after the window was shown and holds no description file, so the
    // failure belongs to the click. It comes before any work: neither a table nor a script file is
    // found afterwards.
    form->schemaFolder = QString::fromStdString(elsewhere.root);
    form->ButtonCreate->click();
    expectOneBox(user, "File Open For Read Failed: " + elsewhere.root + "/LEDRA.XML");
    EXPECT_EQ(open("LEDRA")->db.tables(), QStringList{});
    EXPECT_EQ(privateFiles(databases.environment), std::set<std::string>{});
    EXPECT_EQ(form->ButtonCreate->text().toStdString(), "Create");
    EXPECT_TRUE(form->ButtonCreate->isEnabled());
}

// ---- Check -----------------------------------------------------------------------------

TEST_F(AdministrationWindow, CheckOfIdenticalDatabasesFindsNoErrors)
{
    makeDatabases(8, absent, 8);
    showWindow();
    form->ButtonCheck->click();
    EXPECT_EQ(memo(), "LEDRA:\nNo errors\n\nLEDRA_BACKUP:\nNo errors");
    EXPECT_TRUE(form->ButtonCheck->isEnabled());
    EXPECT_EQ(form->ButtonCheck->text().toStdString(), "Check");
    // The live schema is written to a file only when it differs from the description, so two
    // matching databases leave nothing behind.
    EXPECT_EQ(privateFiles(databases.environment), std::set<std::string>{});

    // Without an equal backup only the main database is looked at.
    setVersion("LEDRA_BACKUP", 7);
    // The window has to be shown again to see the changed version; with 8 and 7 the backup drops
    // out of the check.
    showWindow();
    form->ButtonCheck->click();
    EXPECT_EQ(memo(), "LEDRA:\nNo errors");
}

// The name of the unique index on user_tab's user names.
QString userNameIndex(const QSqlDatabase& db)
{
    // The index is looked up by its table and a part of its name, so the tests need not know the
    // full name. SQLite's LIKE ignores the case of ASCII letters, so the index may be spelled
    // either way, while the table's name is compared exactly.
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'user_tab' AND name LIKE '%USERNAME%'")));
    EXPECT_TRUE(query.next());
    return query.value(0).toString();
}

TEST_F(AdministrationWindow, CheckShowsADroppedIndexAndLeavesTheLiveSchemaToRead)
{
    makeDatabases(8);
    {
        // The block ends the connection before the window opens its own.
        const std::unique_ptr<Connection> opened = open("LEDRA");
        execute(opened->db, {("DROP INDEX " + userNameIndex(opened->db).toStdString()).c_str()});
    }
    showWindow();
    form->ButtonCheck->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    EXPECT_EQ(memo().substr(0, 7), "LEDRA:\n");
    EXPECT_NE(memo().find("user_tab"), std::string::npos) << memo();
    EXPECT_EQ(memo().find("No errors"), std::string::npos);

    ASSERT_EQ(privateFiles(databases.environment), std::set<std::string>{"LEDRA.xml"});
    qor::vcl::DatabaseSchema written;
    written.readFile((databases.environment.scriptFolder() + "/LEDRA.xml").c_str());
    qor::vcl::DatabaseSchema expected;
    readLedraSchema(expected);
    // A dropped index takes no table with it, so the counts agree. The difference reported by the
    // next check then shows that the file describes the database as it was found, not the schema
    // it should have.
    EXPECT_EQ(written.tables.size(), expected.tables.size());
    EXPECT_NE(qor::vcl::DatabaseSchema::check(written, expected).getText(), std::string());
}

// The tables but CONFIG, which holds the version.
std::map<std::string, std::vector<std::string>> exceptConfig(std::map<std::string, std::vector<std::string>> rows)
{
    // erase returns the entry after the removed one, so the loop must not advance a second time.
    // The name is compared without regard to case because the keys are spelled as the driver gives
    // them.
    for (auto it = rows.begin(); it != rows.end();)
        it = QString::fromStdString(it->first).compare(QStringLiteral("CONFIG"), Qt::CaseInsensitive) == 0 ? rows.erase(it)
                                                                                                             : std::next(it);
    return rows;
}

// ---- Empty -----------------------------------------------------------------------------

TEST_F(AdministrationWindow, EmptyAnsweredNoChangesNothing)
{
    // The scripted user answers no here, since answerYes is not set; a test that wants the action
    // carried out sets it before the click.
    makeDatabases(8);
    fill("LEDRA");
    const auto before = contents("LEDRA");
    showWindow();
    form->EmptyButton->click();
    ASSERT_EQ(user.seen.size(), 1u);
    // The entry need only begin with this text; what follows the bracket is not compared.
    EXPECT_EQ(user.seen[0].rfind("question: Do you really want to empty your main database? [", 0), 0u) << user.seen[0];
    EXPECT_EQ(contents("LEDRA"), before);
    EXPECT_EQ(form->EmptyButton->text().toStdString(), "Empty");
}

TEST_F(AdministrationWindow, EmptyAnsweredYesKeepsOnlyTheVersion)
{
    makeDatabases(8);
    fill("LEDRA");
    showWindow();
    user.answerYes = true;
    form->EmptyButton->click();
    ASSERT_EQ(user.seen.size(), 1u);
    for (const auto& [table, rows] : exceptConfig(contents("LEDRA")))
        EXPECT_EQ(rows, std::vector<std::string>{}) << table;
    const std::unique_ptr<Connection> opened = open("LEDRA");
    QSqlQuery config(opened->db);
    // Before the click CONFIG held four rows, three from fill and dbVersion. The two next() calls
    // prove that one is left and that no second one follows.
    ASSERT_TRUE(config.exec(QStringLiteral("SELECT ENTRY_NAME, INT_VALUE FROM CONFIG")));
    ASSERT_TRUE(config.next());
    EXPECT_EQ(config.value(0).toString().toStdString() + " " + config.value(1).toString().toStdString(), "dbVersion 8");
    EXPECT_FALSE(config.next());
    EXPECT_EQ(form->EmptyButton->text().toStdString(), "Finish");
    // After success this button stays enabled under its new caption, as Backup and Restore do,
    // while Create, Upgrade and Unlock end up disabled.
    EXPECT_TRUE(form->EmptyButton->isEnabled());
}

TEST_F(AdministrationWindow, EmptyThatFailsLeavesEveryRow)
{
    makeDatabases(8);
    fill("LEDRA");
    // user_tab comes late in the order: the tables before it are emptied first.
    execute(open("LEDRA")->db, {"CREATE TRIGGER keep_users BEFORE DELETE ON user_tab BEGIN SELECT RAISE(ABORT, 'users kept'); END"});
    const auto before = contents("LEDRA");
    showWindow();
    user.answerYes = true;
    form->EmptyButton->click();
    // The first entry is the question and the second the error box, so the box is read at index 1.
    ASSERT_EQ(user.seen.size(), 2u);
    EXPECT_NE(user.seen[1].find("users kept"), std::string::npos) << user.seen[1];
    // SQLite's ABORT undoes only the statement that failed. The rows of the tables emptied before
    // it can come back only if all the deletes belong to one transaction that is rolled back.
    EXPECT_EQ(contents("LEDRA"), before);
    EXPECT_EQ(form->EmptyButton->text().toStdString(), "Empty");
}

// ---- Backup and Restore ----------------------------------------------------------------

// What the status windows show while it lives, each text once.
class StatusWatch {
public:
    // A timer of interval 0 fires whenever events are processed. The click returns only when the
    // copy is over, so texts are caught only because the copy lets events through while it runs.
    // Hidden windows are among the top-level widgets too, hence the test for visibility.
    StatusWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* status = dynamic_cast<TStatusForm*>(window); status && status->isVisible())
                    texts.insert(status->StatusLabel->text().toStdString());
        });
        timer.start(0);
    }
    // Only the beginning is compared, since the counts behind the table's name depend on the
    // moment of the sample.
    bool sawBeginning(const std::string& beginning) const
    {
        for (const std::string& text : texts)
            if (text.rfind(beginning, 0) == 0)
                return true;
        return false;
    }

    // Declared before the timer and so destroyed after it: the timer is gone before the set its
    // callback writes to.
    std::set<std::string> texts;

private:
    QTimer timer;
};

std::vector<std::string> linesOf(const std::string& text)
{
    // A final line feed adds no empty line: "a\nb\n" gives "a" and "b". So back() is the last line
    // with text in a log that ends in a single line feed.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(AdministrationWindow, BackupThenRestoreCarryEveryRowAndLogTheCopy)
{
    makeDatabases(8, absent, 8);
    fill("LEDRA");
    const auto original = contents("LEDRA");
    showWindow();
    {
        // The watch lives for this one click; its timer stops at the end of the block.
        StatusWatch watch;
        form->BackupButton->click();
        EXPECT_TRUE(watch.sawBeginning("Copy ITEM_TREE (")) << ::testing::PrintToString(watch.texts);
    }
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    // CONFIG is compared as well, with its version and its three filled rows. The two databases
    // must be alike, unlike after an upgrade.
    EXPECT_EQ(contents("LEDRA_BACKUP"), original);
    EXPECT_EQ(form->BackupButton->text().toStdString(), "Finish");
    EXPECT_TRUE(form->BackupButton->isEnabled());

    const std::vector<std::string> lines = linesOf(memo());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Copying tables");
    EXPECT_EQ(lines[1], "Source");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Destination"), lines.end());
    int copied = 0;
    for (const std::string& line : lines) {
        // The comparison adds 1 for each line that reports a table; the sum must equal the number
        // of tables, CONFIG included.
        copied += line.rfind("Copy table ", 0) == 0;
        // The log tells of the source and the destination, and no line of it may begin with the
        // password entry of a connection.
        EXPECT_EQ(line.rfind("PASSWORD", 0), std::string::npos) << line;
    }
    EXPECT_EQ(copied, static_cast<int>(original.size()));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Copy table ITEM_TREE 3 record(s)"), lines.end());
    // Three rows in every table and the version in CONFIG.
    EXPECT_EQ(lines.back(), std::to_string(3 * original.size() + 1) + " records copied");

    // Rows are removed from two tables so that Restore has something to bring back; otherwise the
    // comparison below would hold even if it did nothing. The same window goes on, so a finished
    // Backup must leave Restore usable.
    execute(open("LEDRA")->db, {"DELETE FROM ITEM_TREE", "DELETE FROM user_tab"});
    form->RestoreButton->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    EXPECT_EQ(contents("LEDRA"), original);
    EXPECT_EQ(form->RestoreButton->text().toStdString(), "Finish");
    EXPECT_TRUE(form->RestoreButton->isEnabled());
}

TEST_F(AdministrationWindow, BackupIntoTheMainDatabasesOwnFileFailsAndKeepsEveryRow)
{
    makeDatabases(8);
    fill("LEDRA");
    // Both aliases are made to name the file that makeDatabases created for LEDRA. They then show
    // the same version, which is why Backup is offered at all and the refusal has to come from the
    // click.
    const std::string file = databases.environment.folder / "LEDRA.db";
    databases.environment.writeAliases("[LEDRA]\ndriver=QSQLITE\ndatabase=" + file + "\n[LEDRA_BACKUP]\ndriver=QSQLITE\ndatabase=" +
                                       file + "\n");
    const auto original = contents("LEDRA");
    showWindow();
    const std::string hints = memo();
    ASSERT_TRUE(form->BackupButton->isEnabled());
    form->BackupButton->click();
    expectOneBox(user, "Database Open Failed: LEDRA_BACKUP");
    // A copy replaces what its destination holds; here that would be the source itself, so the
    // refusal must come before the first row is deleted.
    EXPECT_EQ(contents("LEDRA"), original);
    // The hints are still in the memo, so the failure came before the copy's log took their place.
    EXPECT_EQ(memo(), hints);
    EXPECT_EQ(form->BackupButton->text().toStdString(), "Backup");
}

// ---- Upgrade ---------------------------------------------------------------------------

TEST_F(AdministrationWindow, UpgradeCopiesTheOldDataAndKeepsTheMainVersion)
{
    makeDatabases(8, 7);
    fill("LEDRA_OLD");
    showWindow();
    form->UpgradeButton->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    // CONFIG is left out because it must differ: the main database keeps its version 8 and the old
    // one its 7, as the next lines check.
    EXPECT_EQ(exceptConfig(contents("LEDRA")), exceptConfig(contents("LEDRA_OLD")));
    EXPECT_EQ(version("LEDRA"), 8);
    EXPECT_EQ(version("LEDRA_OLD"), 7);
    EXPECT_EQ(form->UpgradeButton->text().toStdString(), "Finish");
    EXPECT_FALSE(form->UpgradeButton->isEnabled());
}

TEST_F(AdministrationWindow, UpgradeThatFailsLeavesTheMainDatabaseAsItWas)
{
    makeDatabases(8, 7);
    // The main database has rows of its own, so the test can tell a restored database from one
    // that was merely left empty.
    fill("LEDRA");
    const auto before = contents("LEDRA");
    {
        // Two old users of one name, which the main database's unique key refuses.
        const std::unique_ptr<Connection> old = open("LEDRA_OLD");
        // Without its unique index the old database accepts the same user name twice; the main
        // database still has the index and refuses the second row in the middle of the copy.
        execute(old->db, {("DROP INDEX " + userNameIndex(old->db).toStdString()).c_str()});
        execute(old->db, {"INSERT INTO user_tab (ID, TYPE, USERNAME, PERMISSIONS) VALUES (1, 0, 'anna', 0)",
                          "INSERT INTO user_tab (ID, TYPE, USERNAME, PERMISSIONS) VALUES (2, 0, 'anna', 0)"});
    }
    showWindow();
    form->UpgradeButton->click();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_NE(user.seen[0].find("UNIQUE"), std::string::npos) << user.seen[0];
    EXPECT_EQ(contents("LEDRA"), before);
    EXPECT_EQ(version("LEDRA"), 8);
    // The button ends as it does after success, with the caption "Finish" and disabled, whereas
    // Create, Empty and Backup keep their captions when they fail.
    EXPECT_EQ(form->UpgradeButton->text().toStdString(), "Finish");
    EXPECT_FALSE(form->UpgradeButton->isEnabled());
}

// Every row of every table but CONFIG by the live schema's logical types, so that a
// SQLite file and a PostgreSQL database compare: the tables by their names in upper
// case, time stamps as the wall-clock text the copy reads.
std::map<std::string, std::vector<std::string>> logicalContents(const char* alias)
{
    qor::vcl::DBconnector connector;
    connector.aliasName = alias;
    Connection opened(connector.connect(false));
    qor::vcl::DatabaseSchema live;
    live.readDatabase(opened.db);
    std::map<std::string, std::vector<std::string>> contents;
    for (uint32_t t = 0; t < live.tables.size(); ++t) {
        const qor::vcl::TableSchema& table = live.tables[t];
        // PostgreSQL folds unquoted names to lower case and SQLite keeps them as written, so the
        // keys are brought to one case.
        const QString name = QString::fromStdString(table.name.utf8Bytes()).toUpper();
        if (name == QStringLiteral("CONFIG"))
            continue;
        // Taking the reference creates the entry, so a table without rows still counts and its
        // absence on the other side is noticed.
        std::vector<std::string>& rows = contents[name.toStdString()];
        qor::vcl::Dataset dataset(opened.db, table);
        dataset.open();
        while (dataset.next()) {
            std::string row;
            for (uint32_t i = 0; i < table.fields.size(); ++i) {
                const int at = static_cast<int>(i);
                // Columns are joined by a bar. A row with the number 1, a NULL and a binary blob
                // of the one byte 0x0A becomes "1|NULL|0a".
                row += i ? "|" : "";
                // NULL gets a word of its own, because as text it would look the same as an empty
                // string and a copy that mixed up the two would pass.
                if (dataset.isNull(at))
                    row += "NULL";
                else if (table.fields[i].type == qor::vcl::fieldTypeBlob && table.fields[i].subType == qor::vcl::blobSubTypeBinary)
                    row += dataset.value(at).toByteArray().toHex().toStdString();
                else
                    row += dataset.value(at).toString().toStdString();
            }
            rows.push_back(row);
        }
        // The engines may return rows in different orders, so they are sorted before they are
        // compared.
        std::sort(rows.begin(), rows.end());
    }
    return contents;
}

// The move from the embedded file to a server: an old SQLite repository of 10,000
// items upgraded into an empty repository database of PostgreSQL, after which a
// client logs in on the server.
TEST_F(AdministrationWindow, UpgradeMovesTenThousandItemsFromSQLiteToPostgreSQLWhereAClientLogsIn)
{
    SKIP_WITHOUT_POSTGRES();
    // makeDatabases puts every alias on SQLite, so the three are set up by hand here. The versions
    // 8 and 7 make the window offer Upgrade.
    databases.add("OTHER", Engine::sqlite);
    createLedraRepository(databases.add("LEDRA", Engine::postgres), TestDatabases::dialectOf(Engine::postgres));
    setVersion("LEDRA", 8);
    createLedraRepository(databases.add("LEDRA_OLD", Engine::sqlite), TestDatabases::dialectOf(Engine::sqlite));
    setVersion("LEDRA_OLD", 7);
    constexpr int items = 10000;
    {
        const std::unique_ptr<Connection> old = open("LEDRA_OLD");
        // One transaction holds all the inserts; otherwise SQLite would commit each of the 10,000
        // rows on its own, which is very slow.
        ASSERT_TRUE(old->db.transaction());
        QSqlQuery insert(old->db);
        // The fixed creation time lies one millisecond before 1970, where a time counted from that
        // year turns negative. The values below are bound by position: ID, PARENTID, NAME,
        // DESCRIPTION, MODIFIEDDATE and REMINDERDATE.
        ASSERT_TRUE(insert.prepare(QStringLiteral(
            "INSERT INTO ITEM_TREE (ID, PARENTID, COPYID, ORIGINAL_ID, PERMISSION_ID, VOLUME_ID, ITEM_TYPE, NAME, "
            "DESCRIPTION, CREATEDBY, CREATEDDATE, MODIFIEDDATE, REMINDERDATE) VALUES (?, ?, 0, 0, 0, 1, 1, ?, ?, 1, "
            "'1969-12-31T23:59:59.999', ?, ?)")));
        for (int id = 1; id <= items; ++id) {
            insert.addBindValue(id);
            // The integer division builds a tree of ten children to a node: item 9876 hangs under
            // 987, and that under 98. Item 1 gets -1, and items 2 to 9 get 0.
            insert.addBindValue(id == 1 ? -1 : id / 10);
            // The name mixes letters outside ASCII, a tab and a backslash, which a copy through
            // escaped or wrongly encoded text would change.
            insert.addBindValue(QStringLiteral("Ördner %1 – 東京\t\\").arg(id));
            // Every third item has a NULL description; the others carry a line feed inside the
            // text.
            insert.addBindValue(id % 3 ? QVariant(QStringLiteral("line one\nline two %1").arg(id)) : QVariant());
            // The milliseconds are padded to three digits: item 7 gives .007 and item 1234 gives
            // .234. The day is a leap day, beyond the range of a signed 32-bit count of seconds
            // since 1970.
            insert.addBindValue(QStringLiteral("2040-02-29T12:00:00.%1").arg(id % 1000, 3, 10, QLatin1Char('0')));
            // Even items get NULL. Odd ones get a number too large for a signed 32-bit integer
            // from the first item on: 1 gives 4,000,000,000 and 9999 gives 39,996,000,000,000.
            insert.addBindValue(id % 2 ? QVariant(qlonglong{id} * 4000000000LL) : QVariant());
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        }
        // The hash is stored in the old database, so the login at the end succeeds only if the
        // upgrade carried it over unchanged.
        const std::string password = bytes(qor::hashPassword("Geheim 1"));
        ASSERT_TRUE(insert.prepare(QStringLiteral("INSERT INTO user_tab (ID, TYPE, USERNAME, MD5_PASSWD, PERMISSIONS) "
                                                  "VALUES (1, 0, 'anna', ?, ?)")));
        insert.addBindValue(QString::fromStdString(password));
        insert.addBindValue(qor::vcl::loginEnabled);
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        // The commit must come before the connection goes away, or the rows would be rolled back
        // and the comparison below would find none.
        ASSERT_TRUE(old->db.commit());
    }
    const auto source = logicalContents("LEDRA_OLD");
    ASSERT_EQ(source.at("ITEM_TREE").size(), static_cast<std::size_t>(items));

    showWindow();
    ASSERT_TRUE(form->UpgradeButton->isEnabled());
    form->UpgradeButton->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    EXPECT_EQ(logicalContents("LEDRA"), source);
    EXPECT_EQ(version("LEDRA"), 8);
    // The two records besides the items are the user and the dbVersion row of the old CONFIG, so
    // the log must speak of 10002.
    EXPECT_NE(linesOf(memo()).back().find(std::to_string(items + 2) + " records copied"), std::string::npos) << memo();

    // The window is destroyed first, so the login rests on the connection opened here. login finds
    // the database by the name "ledraDB", so the server object must stay alive through both calls.
    form.reset();
    qor::vcl::Database server("LEDRA", "ledraDB");
    server.open();
    qor::vcl::UserOrGroup anna;
    qor::vcl::login("ledraDB", "anna", "Geheim 1", anna);
    EXPECT_EQ(anna.id, 1);
    // A fresh object is used, so an id left from the first login cannot pass for a result. A wrong
    // password throws nothing and leaves the id at 0.
    qor::vcl::UserOrGroup stranger;
    qor::vcl::login("ledraDB", "anna", "wrong", stranger);
    EXPECT_EQ(stranger.id, 0);
}

// ---- Unlock ----------------------------------------------------------------------------

TEST_F(AdministrationWindow, UnlockDeletesExactlyTheSessionAndLockEntries)
{
    makeDatabases(8);
    // Names that begin with "session" or "lock" are to go. "my session" and "unlock" hold the same
    // words further in and must stay, as must the unrelated storagePath.
    execute(open("LEDRA")->db, {"INSERT INTO CONFIG (ENTRY_NAME, INT_VALUE) VALUES ('session_anna', 1)",
                                "INSERT INTO CONFIG (ENTRY_NAME, INT_VALUE) VALUES ('sessions', 1)",
                                "INSERT INTO CONFIG (ENTRY_NAME, INT_VALUE) VALUES ('lock17', 1)",
                                "INSERT INTO CONFIG (ENTRY_NAME, INT_VALUE) VALUES ('my session', 1)",
                                "INSERT INTO CONFIG (ENTRY_NAME, INT_VALUE) VALUES ('unlock', 1)",
                                "INSERT INTO CONFIG (ENTRY_NAME, STRING_VALUE) VALUES ('storagePath', '/srv')"});
    showWindow();
    const std::string shown = memo();
    form->SessionButton->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    // The report is added below the hints and lists the names alphabetically, not in the order
    // they were inserted.
    EXPECT_EQ(memo(), shown + "\nRemoved from LEDRA database: lock17, session_anna, sessions.");
    const std::unique_ptr<Connection> opened = open("LEDRA");
    QSqlQuery query(opened->db);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT ENTRY_NAME FROM CONFIG ORDER BY ENTRY_NAME")));
    std::vector<std::string> names;
    while (query.next())
        names.push_back(query.value(0).toString().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"dbVersion", "my session", "storagePath", "unlock"}));
    EXPECT_EQ(form->SessionButton->text().toStdString(), "Finish");
    EXPECT_FALSE(form->SessionButton->isEnabled());

    // Once more, with nothing left to remove.
    showWindow();
    const std::string again = memo();
    form->SessionButton->click();
    EXPECT_EQ(memo(), again + "\nNo login or lock entries were in LEDRA database.");
}

} // namespace
