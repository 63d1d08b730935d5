// The remote user window against the test service: the rows it loads with their flags,
// a new row's flags, what a post sends and takes back, a refused post or delete, a
// stopped server, the change of server, no servers and an answer without a list, and
// the menu's opening with and without a server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "Source/Ledra/client/remote/remote_user_form.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "tests/support/environment.h"
#include "tests/support/remote_server_rows.h"
#include "tests/support/remote_service.h"
#include "tests/support/repository_databases.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using remote_test::LoggedRequest;
using remote_test::requestElement;
using remote_test::TestService;

// Drives the remote user window against a local TestService and compares both ends: the rows the
// form holds and the requests the service logged. addUser puts users into the service through a
// client of its own, and addServer stores the service's address where the form finds its servers.
// Both have to happen before FormShow, which picks the first server and loads its users. From then
// on the tests edit through the data source or the window's buttons, while ScriptedUser records
// the message boxes that appear.
class RemoteUsers : public RepositoryTest {
protected:
    void addServer(int id, const std::string& name, const std::string& url)
    {
        addRemoteServer(connection(), id, name, url);
    }
    // A user of the service (its first is "admin", administrator, login enabled).
    void addUser(TestService& on, const char* email, const char* guest, const char* isGroup)
    {
        // This call lands in the same request log as the form's, so lastRequest tells something
        // about the form only after the form has made a request itself.
        LedraService client(on.wsdlUrl().c_str(), "", "");
        UserRecord_t user;
        user.nachname = "N";
        user.email = email;
        user.password = "pw";
        user.guest = guest;
        user.loginEnabled = "X";
        user.is_group = isGroup;
        // No id is set here; the service numbers the users itself, 2 and 3 after its own admin
        // with 1.
        client.sUpdateUser(user);
    }
    // The rows of the grid: EMAIL and the three flags, and IS_GROUP.
    static std::string rows(const TRemoteUserForm& form)
    {
        // There is no data set until a first load, and "(closed)" keeps that apart from "", an
        // open set without rows.
        if (!form.ClientDataSetUserTable)
            return "(closed)";
        std::string all;
        for (int row = 0; row < form.ClientDataSetUserTable->rowCount(); ++row) {
            const QSqlRecord record = form.ClientDataSetUserTable->record(row);
            // Each value is followed by a comma and each row by a space: "1,admin,-,X,X,, " is id
            // 1, no guest, login enabled, administrator, and an empty IS_GROUP.
            for (const char* column : {"ID", "EMAIL", "GUEST", "LOGINENABLED", "ADMINISTRATOR", "IS_GROUP"})
                all += record.value(QString::fromLatin1(column)).toString().toStdString() + ",";
            all += " ";
        }
        return all;
    }
    static std::string lastRequest(const TestService& on)
    {
        const std::vector<std::string> requests = on.requests();
        // Calling back() on an empty vector is undefined, hence the "(none)" when nothing was
        // received.
        return requests.empty() ? "(none)" : requestElement(LoggedRequest(requests.back()));
    }

    ScopedEnvironment noSessionBus{"DBUS_SESSION_BUS_ADDRESS", ScopedEnvironment::Unset{}};
    ScriptedUser user;
};

TEST_P(RemoteUsers, TheUsersLoadWithTheirFlagsAndAPostSendsTheRowAsLoaded)
{
    TestService service;
    // The guest flag is given as "yes" to show that the load turns it into X, as the rows expected
    // below have it.
    addUser(service, "guest@x", "yes", "");
    addUser(service, "group@x", "", "X");
    addServer(1, "main", service.base());
    RemoteServerList servers;
    TRemoteUserForm form(servers);
    EXPECT_EQ(form.windowTitle().toStdString(), "Remote Users");
    EXPECT_EQ(form.height(), 338);
    EXPECT_GE(form.width(), 629) << "grown to the columns";
    EXPECT_GE(form.DBGridUserTable->minimumWidth(), 8 * 32) << "the columns' display widths";
    form.FormShow();
    EXPECT_EQ(form.serverId, 1);
    EXPECT_EQ(form.Tag, 0);
    // The three flags are loaded as X or "-", while IS_GROUP keeps the service's value, so it is
    // empty for the first two users.
    EXPECT_EQ(rows(form), "1,admin,-,X,X,, 2,guest@x,X,X,-,, 3,group@x,-,X,-,X, ");
    // Filling the data set goes through the same rows a user edits; had that triggered a post, the
    // last request would be sUpdateUser.
    EXPECT_EQ(lastRequest(service), "sGetUserTable{xmlns=urn:LedraService}") << "the loaded rows were not sent back";
    EXPECT_EQ(form.ComboBoxRemoteServer->currentText().toStdString(), "main");
    EXPECT_TRUE(form.DBGridUserTable->isColumnHidden(form.ClientDataSetUserTable->fieldIndex("ID")));
    EXPECT_TRUE(form.DBGridUserTable->isColumnHidden(form.ClientDataSetUserTable->fieldIndex("IS_GROUP")));
    EXPECT_FALSE(form.DBNavigator->ButtonRefresh->isVisible() && form.isVisible());
    EXPECT_TRUE(form.DBCheckBoxAdmin->isChecked()) << "on the first row, admin";

    // The group's e-mail changed and posted: everything as loaded, the password empty.
    form.DataSourceUserTable->moveTo(2);
    EXPECT_FALSE(form.DBCheckBoxGuest->isChecked());
    // The click goes through the bound check box, which writes X into the field; no setField is
    // needed for GUEST.
    form.DBCheckBoxGuest->click();
    EXPECT_EQ(form.DataSourceUserTable->field("GUEST").toString().toStdString(), "X");
    form.DataSourceUserTable->setField("EMAIL", "team@x");
    EXPECT_EQ(outcome([&] { form.DataSourceUserTable->post(); }), "ok");
    // An element without parentheses is empty. The "-" of ADMINISTRATOR is thus sent as an empty
    // value, not as a dash, and the hidden IS_GROUP goes along with its X, so that the group stays
    // a group.
    EXPECT_EQ(lastRequest(service),
              "sUpdateUser{xmlns=urn:LedraService}(theUser(id(\"3\"),nachname(\"N\"),vorname,strasse,postfach,land,plz,"
              "ort,email(\"team@x\"),password,guest(\"X\"),loginEnabled(\"X\"),administrator,is_group(\"X\")))");
    EXPECT_EQ(rows(form), "1,admin,-,X,X,, 2,guest@x,X,X,-,, 3,team@x,X,X,-,X, ");
    EXPECT_NE(service.state().find("\"password\": \"pw\""), std::string::npos) << "the password kept on the server";

    // A new row starts as a user with login, and takes the id the service answers.
    form.DataSourceUserTable->insert();
    // GUEST, LOGINENABLED and ADMINISTRATOR in this order: only the login is on.
    EXPECT_EQ(form.DataSourceUserTable->field("GUEST").toString().toStdString() +
                  form.DataSourceUserTable->field("LOGINENABLED").toString().toStdString() +
                  form.DataSourceUserTable->field("ADMINISTRATOR").toString().toStdString(),
              "-X-");
    EXPECT_FALSE(form.DBCheckBoxGuest->isChecked());
    EXPECT_TRUE(form.DBCheckBoxLoginEnabled->isChecked());
    form.DataSourceUserTable->setField("EMAIL", "new@x");
    EXPECT_EQ(outcome([&] { form.DataSourceUserTable->post(); }), "ok");
    // Id 0 marks a row the service has not numbered yet; its untouched "-" flags go out empty like
    // those of a loaded row.
    EXPECT_EQ(lastRequest(service),
              "sUpdateUser{xmlns=urn:LedraService}(theUser(id(\"0\"),nachname,vorname,strasse,postfach,land,plz,ort,"
              "email(\"new@x\"),password,guest,loginEnabled(\"X\"),administrator,is_group))");
    // The service's answer, the next number after 3, has replaced the 0 in the row.
    EXPECT_EQ(form.DataSourceUserTable->field("ID").toInt(), 4);

    // The ID is not written outside a load or a post.
    form.DataSourceUserTable->setField("ID", 99);
    EXPECT_EQ(form.DataSourceUserTable->field("ID").toInt(), 4);
    form.DataSourceUserTable->cancel();

    // Without an e-mail nothing is sent.
    const std::size_t sent = service.requests().size();
    form.DataSourceUserTable->insert();
    EXPECT_NE(outcome([&] { form.DataSourceUserTable->post(); }).find("Field 'EMAIL' must have a value"),
              std::string::npos);
    EXPECT_EQ(service.requests().size(), sent);
    form.DataSourceUserTable->cancel();
}

TEST_P(RemoteUsers, ARefusedPostOrDeleteKeepsTheRowAndShowsTheFault)
{
    // Held by pointer so that the test can stop the service halfway while the form stays open.
    auto service = std::make_unique<TestService>();
    addServer(1, "main", service->base());
    RemoteServerList servers;
    TRemoteUserForm form(servers);
    form.FormShow();
    ASSERT_EQ(rows(form), "1,admin,-,X,X,, ");

    // The scripted fault answers the next sUpdateUser; its faultstring and detail reach the user
    // joined as "denied: x".
    service->script("sUpdateUser", "fault", ",\"faultstring\": \"denied\", \"detail\": \"x\"");
    form.DataSourceUserTable->setField("EMAIL", "boss@x");
    // Posted through the navigator's button, where the error ends in a message box; the calls
    // wrapped in outcome get the exception itself.
    form.DBNavigator->ButtonPost->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: denied: x [Error]"});
    // The row stays in edit with the typed value, so the user can correct it or post again without
    // retyping.
    EXPECT_EQ(form.DataSourceUserTable->state(), DataSet::editing);
    EXPECT_EQ(form.DataSourceUserTable->field("EMAIL").toString().toStdString(), "boss@x");
    // Drops the refused edit, so the delete below starts from the row as it was loaded.
    form.DataSourceUserTable->cancel();

    service->script("sDeleteUser", "fault", ",\"faultstring\": \"last admin\"");
    // Without a detail the message is the faultstring alone. The row leaves the grid only once the
    // service has accepted the delete, so admin is still there.
    EXPECT_EQ(outcome([&] { form.DataSourceUserTable->remove(); }), "DatabaseError: last admin");
    EXPECT_EQ(rows(form), "1,admin,-,X,X,, ");
    EXPECT_EQ(lastRequest(*service), "sDeleteUser{xmlns=urn:LedraService}(theUserID(\"1\"))");

    // Read before the reset, because the expected message needs the address and the service object
    // is gone afterwards.
    const std::string wsdl = service->wsdlUrl();
    service.reset();
    // The box of the first fault is still recorded and would otherwise be compared along with the
    // new one.
    user.seen.clear();
    form.DataSourceUserTable->setField("EMAIL", "boss@x");
    form.DBNavigator->ButtonPost->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: No Answer from SOAP-Server: " + wsdl + ": socket: Connect failed Connection refused [Error]"});
    EXPECT_EQ(form.DataSourceUserTable->state(), DataSet::editing);
}

TEST_P(RemoteUsers, DeleteSendsTheRowsIdAndDropsTheRowOnceAccepted)
{
    TestService service;
    addUser(service, "guest@x", "X", "");
    addServer(1, "main", service.base());
    RemoteServerList servers;
    TRemoteUserForm form(servers);
    form.FormShow();
    // The last row is guest@x with id 2, which the request below has to carry rather than the
    // first row's id.
    form.DataSourceUserTable->last();
    EXPECT_EQ(outcome([&] { form.DataSourceUserTable->remove(); }), "ok");
    EXPECT_EQ(lastRequest(service), "sDeleteUser{xmlns=urn:LedraService}(theUserID(\"2\"))");
    EXPECT_EQ(rows(form), "1,admin,-,X,X,, ");
    // Checked on the service as well, since the grid alone would not show whether the user was
    // really deleted there.
    EXPECT_EQ(service.state().find("guest@x"), std::string::npos);
}

TEST_P(RemoteUsers, AnotherServerEmptiesTheGridBeforeItsUsersLoad)
{
    TestService service;
    std::string gone;
    {
        // Started only to obtain an address: the service ends with this block, and nothing answers
        // there when the form tries it.
        TestService stopped;
        gone = stopped.base();
    }
    addServer(1, "main", service.base());
    addServer(2, "stopped", gone);
    RemoteServerList servers;
    TRemoteUserForm form(servers);
    form.FormShow();
    ASSERT_EQ(rows(form), "1,admin,-,X,X,, ");
    form.ComboBoxRemoteServer->setCurrentIndex(1);
    // The handler is called directly, so its exception reaches outcome and can be compared.
    EXPECT_EQ(outcome([&] { form.ComboBoxRemoteServerChange(); }),
              "NoConnectionError: No Connection To Server: " + gone + "service.php?wsdl");
    // The change of server stands although the connection failed, and the grid is open but empty.
    // Server 1's users therefore never appear under the name of server 2, where an edit would go
    // to the wrong server.
    EXPECT_EQ(form.serverId, 2);
    EXPECT_EQ(rows(form), "");

    // Refresh of the first again, through the window's own button.
    form.ComboBoxRemoteServer->setCurrentIndex(0);
    form.ComboBoxRemoteServerChange();
    // The script holds for one request: the first click gets the answer without a list, the second
    // the real users again.
    service.script("sGetUserTable", "empty-answer");
    form.SpeedButtonRefresh->click();
    EXPECT_EQ(rows(form), "") << "an answer without a list: no rows, no error";
    EXPECT_TRUE(user.seen.empty());
    form.SpeedButtonRefresh->click();
    EXPECT_EQ(rows(form), "1,admin,-,X,X,, ");
}

TEST_P(RemoteUsers, WithoutServersNothingLoads)
{
    RemoteServerList servers;
    TRemoteUserForm form(servers);
    // With no server there is no first entry to choose, and FormShow raises an error. Callers that
    // may meet an empty list go through showModalForServers, which checks first.
    EXPECT_EQ(outcome([&] { form.FormShow(); }), "IndexError: Array Index Range Error");
    EXPECT_EQ(form.ComboBoxRemoteServer->count(), 0);
    EXPECT_EQ(rows(form), "(closed)");
}

// From the menu: without a server a box says so and the window does not open; with
// one it opens and loads.
TEST_P(RemoteUsers, TheMenuOpensTheWindowOnlyWhenAServerIsDefined)
{
    // The pass without a server has to come first, because the row added in the second pass stays
    // in the table.
    for (const bool defined : {false, true}) {
        SCOPED_TRACE(defined ? "a server" : "no server");
        TestService service;
        if (defined)
            addServer(1, "main", service.base());
        RemoteServerList servers;
        TRemoteUserForm form(servers);
        user.seen.clear();
        std::string shown = "(not shown)";
        // The modal call blocks until the window closes, so the check is queued beforehand and
        // runs inside the window's own event loop.
        QTimer::singleShot(0, &form, [&] {
            // In the pass without a server no window is modal when the timer fires, and shown
            // keeps its initial text.
            if (QApplication::activeModalWidget() == &form) {
                shown = rows(form);
                // Ends the modal loop; without it showModalForServers would not return.
                form.reject();
            }
        });
        form.showModalForServers();
        // Lets a timer that is still pending fire now, while the variables it captured by
        // reference exist, so that "(not shown)" is a checked result.
        QCoreApplication::processEvents();
        if (defined) {
            EXPECT_EQ(shown, "1,admin,-,X,X,, ");
            EXPECT_TRUE(user.seen.empty());
        } else {
            EXPECT_EQ(shown, "(not shown)");
            EXPECT_EQ(user.seen, std::vector<std::string>{"box: No remote server is defined. [Ledra]"});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteUsers, ::testing::Values(Engine::sqlite), engineName);

} // namespace
