// The report viewer on the private PostgreSQL cluster: the login of the command line
// is the session's role, a role the server does not know is refused in the driver's
// words, and a session the server ends between two Starts is opened again, or fails
// in the driver's words while the window stays usable.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <string>
#include <unistd.h>

#include "tests/Source/qvrViewer/viewer_support.h"

namespace {

using namespace qvr_test;

// Runs the statement on the cluster's database postgres as postgres.
void administer(const std::string& statement)
{
    qor_test::asClusterAdministrator(QStringLiteral("qvr-test-admin"), [&](QSqlDatabase& admin) {
        QSqlQuery query(admin);
        EXPECT_TRUE(query.exec(QString::fromStdString(statement))) << statement << ": "
                                                                    << query.lastError().text().toStdString();
    });
}

// A login role of the cluster for the test's lifetime, allowed to read the items.
class ReportRole {
public:
    ReportRole() : name("qvr_reader_" + std::to_string(::getpid())) { administer("CREATE ROLE " + name + " LOGIN"); }
    ~ReportRole() { administer("DROP ROLE IF EXISTS " + name); }
    // On the database under LEDRA.
    void mayRead() const
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        qor_test::Connection opened(connector.connect(false));
        qor_test::execute(opened.db, {("GRANT SELECT ON items TO " + name).c_str()});
    }
    std::string name;
};

TEST(ReportViewerOnPostgres, LoginOfTheCommandLineIsTheSessionsRole)
{
    SKIP_WITHOUT_POSTGRES();
    const ReportRole role;
    {
        ReportFixture fixture(Engine::postgres);
        role.mayRead();
        const std::string login = role.name + "/p@LEDRA";
        const auto form = fixture.openReport(
            "<sql_report><query><sql>SELECT session_user AS who, COUNT(*) AS n FROM items</sql></query></sql_report>",
            login.c_str());
        EXPECT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
        EXPECT_EQ(rowsOf(*form->QueryMain), std::vector<std::string>{role.name + "|6"});
        form->close();
    }
}

TEST(ReportViewerOnPostgres, UnknownRoleShowsTheDriversErrorWhenTheQueryOpens)
{
    SKIP_WITHOUT_POSTGRES();
    ReportFixture fixture(Engine::postgres);
    const auto form = fixture.openReport(
        reportWith("SELECT name FROM items WHERE id = :id", "<param name=\"id\" type=\"int\" value=\"1\"/>"),
        "nobody_here/x@LEDRA");
    EXPECT_TRUE(fixture.boxes.empty()) << "the connection opens with the first query";
    form->ButtonStart->click();
    ASSERT_EQ(fixture.boxes.size(), 1u);
    EXPECT_NE(fixture.boxes[0].text.find("Database Open Failed: LEDRA: "), std::string::npos) << fixture.boxes[0].text;
    EXPECT_NE(fixture.boxes[0].text.find("role \"nobody_here\" does not exist"), std::string::npos)
        << fixture.boxes[0].text;
    EXPECT_EQ(form->QueryMain->rowCount(), 0);
}

TEST(ReportViewerOnPostgres, SessionTheServerEndsBetweenTwoStartsIsOpenedAgainOrFailsInTheDriversWords)
{
    SKIP_WITHOUT_POSTGRES();
    const ReportRole role;
    {
        ReportFixture fixture(Engine::postgres);
        role.mayRead();
        const std::string login = role.name + "@LEDRA";
        const auto form = fixture.openReport(
            reportWith("SELECT name FROM items WHERE id = :id", "<param name=\"id\" type=\"int\" value=\"2\"/>"),
            login.c_str());
        const std::string endSessions =
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + role.name + "'";
        form->ButtonStart->click();
        ASSERT_EQ(rowsOf(*form->QueryMain), std::vector<std::string>{"pear"});
        // The server ends the session and refuses a new one.
        administer("ALTER ROLE " + role.name + " NOLOGIN");
        administer(endSessions);
        form->ButtonStart->click();
        ASSERT_EQ(fixture.boxes.size(), 1u);
        EXPECT_NE(fixture.boxes[0].text.find("Database Query Failed: theDatabase: "), std::string::npos)
            << fixture.boxes[0].text;
        EXPECT_NE(fixture.boxes[0].text.find("is not permitted to log in"), std::string::npos) << fixture.boxes[0].text;
        EXPECT_EQ(form->QueryMain->rowCount(), 0);
        EXPECT_TRUE(form->ButtonStart->isEnabled());
        // Once the server takes the login again, the next Start runs.
        administer("ALTER ROLE " + role.name + " LOGIN");
        form->paramGuis[0].editControl->setText(QStringLiteral("3"));
        form->ButtonStart->click();
        EXPECT_EQ(fixture.boxes.size(), 1u) << fixture.boxes.back().text;
        EXPECT_EQ(rowsOf(*form->QueryMain), std::vector<std::string>{"plum"});
        // And so after a session ended alone.
        administer(endSessions);
        form->ButtonStart->click();
        EXPECT_EQ(fixture.boxes.size(), 1u) << fixture.boxes.back().text;
        EXPECT_EQ(rowsOf(*form->QueryMain), std::vector<std::string>{"plum"});
        form->close();
    }
}

} // namespace
