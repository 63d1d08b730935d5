// The program's command "Ledra --create-database [alias]", run as an administrator runs
// it: the tables it makes in an empty database, on both engines, and what it refuses.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"
#include "tests/support/ledra_schema.h"
#include "tests/support/test_databases.h"

namespace {

using namespace qor_test;

// Runs the built program as a child process and judges it by its exit status, its two output
// streams and the database it leaves behind. A run is packed into one record whose status stays -1
// unless the process ended normally in time. For each engine the fixture registers the alias TEAM,
// and its helpers open connections of their own to read what the child made. The refusals need no
// engine: they write an alias file themselves and compare the messages word for word.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

Ran ledra(const QStringList& arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY")); // the command needs no display
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LEDRA_PROGRAM), arguments);
    Ran ran;
    // A crash or a run over two minutes returns the untouched record, so its -1 can't be mistaken
    // for the 0, 1 or 2 the tests expect.
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit)
        return ran;
    ran.status = program.exitCode();
    ran.out = program.readAllStandardOutput().toStdString();
    ran.err = program.readAllStandardError().toStdString();
    return ran;
}

class CreateDatabaseCommand : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::postgres)
            SKIP_WITHOUT_POSTGRES();
        connector = databases.add("TEAM", GetParam());
    }

    // The differences of the database's tables from the schema description.
    std::string differences()
    {
        qor::vcl::DatabaseSchema expected;
        readLedraSchema(expected);
        Connection opened(connector.connect(false));
        qor::vcl::DatabaseSchema live;
        live.readDatabase(opened.db);
        // Both sides are read into the same kind of description, and an empty text means that they
        // agree.
        return bytes(qor::vcl::DatabaseSchema::check(live, expected));
    }
    std::string rowsOf(const char* statement)
    {
        Connection opened(connector.connect(false));
        QSqlQuery query(opened.db);
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value; a
        // failed query then yields no rows.
        EXPECT_TRUE(query.exec(QString::fromUtf8(statement))) << statement;
        std::string rows;
        // Only the first column is taken and each row ends in a newline, so one row gives "8\n"
        // and a doubled one would give "8\n8\n".
        while (query.next())
            rows += query.value(0).toString().toStdString() + "\n";
        return rows;
    }

    TestDatabases databases;
    qor::vcl::DBconnector connector;
};

TEST_P(CreateDatabaseCommand, MakesTheTablesOfTheAliasOnceAndLeavesAMadeDatabaseAlone)
{
    const Ran made = ledra({QStringLiteral("--create-database"), QStringLiteral("TEAM")});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out.rfind("The tables of TEAM are made in ", 0), 0u) << made.out;
    EXPECT_EQ(differences(), "");
    EXPECT_EQ(rowsOf("select int_value from config where entry_name = 'dbVersion'"), "8\n");

    // Run again, it fails as a whole and the database stays as it was.
    const Ran again = ledra({QStringLiteral("--create-database"), QStringLiteral("TEAM")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err.rfind("Create failed: ", 0), 0u) << again.err;
    EXPECT_EQ(rowsOf("select int_value from config where entry_name = 'dbVersion'"), "8\n");
    EXPECT_EQ(differences(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, CreateDatabaseCommand, ::testing::Values(Engine::sqlite, Engine::postgres),
                         engineName);

TEST(CreateDatabaseCommandLine, RefusesWhatItCannotDo)
{
    AliasEnvironment environment;
    // TEAM is a valid alias here, so the second case can be refused only for its extra argument.
    environment.writeAliases("[TEAM]\ndriver=QSQLITE\ndatabase=" + environment.folder / "team.db" + "\n");
    const struct {
        QStringList arguments;
        int status;
        std::string message;
    } cases[] = {
        {{QStringLiteral("--create-database"), QStringLiteral("NOPE")}, 1, "Unknown Alias: NOPE\n"},
        {{QStringLiteral("--create-database"), QStringLiteral("TEAM"), QStringLiteral("LEDRA")},
         2,
         "Usage: Ledra --create-database [alias]\n"},
    };
    for (const auto& c : cases) {
        const Ran ran = ledra(c.arguments);
        EXPECT_EQ(ran.status, c.status) << c.message;
        EXPECT_EQ(ran.err, c.message);
        EXPECT_EQ(ran.out, "");
    }
    EXPECT_FALSE(onDisk(environment.folder / "team.db")) << "nothing was made";
}

} // namespace
