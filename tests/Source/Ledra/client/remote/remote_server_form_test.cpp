// The remote server window: the rows it stores (ids drawn, what a post refuses, two
// clients at once), the services of the list it shows dropped when it closes, and the
// combo box of server names.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>

#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/client/remote/remote_server_form.h"
#include "Source/Ledra/client/remote/server_combo_box.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/forms/data_set.h"
#include "qor/vcl/database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/query.h"
#include "tests/support/environment.h"
#include "tests/support/remote_server_rows.h"
#include "tests/support/remote_service.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;
using remote_test::LoggedRequest;
using remote_test::TestService;

// Runs the remote server window against a real database and checks what ends up in its table. Rows
// get there in two ways: addServer writes them directly, while postNewRow types them through the
// form's data source, so the form's own id drawing and checks apply. rows() reads the table back
// by SQL, so an expectation sees what was stored and not what the grid shows. The storage tests
// run on both engines; the derived RemoteServerWindow runs on SQLite alone and counts the requests
// that reach a TestService.
class RemoteServerTest : public RepositoryTest {
protected:
    void addServer(int id, const std::string& name, const std::string& url)
    {
        addRemoteServer(connection(), id, name, url);
    }
    // Gives "ID:NAME " for each stored row, with a space after the last one too, as in "1:main
    // 2:second ".
    std::string rows() const
    {
        QSqlQuery query(connection());
        // The order by is needed because the rows are compared as one string and SQL promises no
        // order without it.
        EXPECT_TRUE(query.exec(QStringLiteral("select ID, REMOTE_SERVER_NAME from remote_server order by ID")));
        std::string all;
        while (query.next())
            all += query.value(0).toString().toStdString() + ":" + query.value(1).toString().toStdString() + " ";
        return all;
    }
    // Types a new row into the window and posts it; "ok" or the refusal.
    static std::string postNewRow(TRemoteServerForm& form, const QString& name, const QString& url)
    {
        form.DataSourceRemoteServer->insert();
        form.DataSourceRemoteServer->setField("REMOTE_SERVER_NAME", name);
        form.DataSourceRemoteServer->setField("REMOTE_SERVER_URL", url);
        // outcome turns an exception into text of the form "RowRefusedError: message", so a
        // refusal can be compared like any other value.
        const std::string result = outcome([&] { form.DataSourceRemoteServer->post(); });
        // A refused row is still pending in the data source; cancelling it lets the next call
        // start from a fresh insert.
        if (result != "ok")
            form.DataSourceRemoteServer->cancel();
        return result;
    }
    // The WSDL requests the service received.
    static int wsdlRequests(const TestService& service)
    {
        int count = 0;
        for (const std::string& raw : service.requests())
            count += LoggedRequest(raw).requestLine.rfind("GET /service.php?wsdl ", 0) == 0;
        return count;
    }

    // No Secret Service in these tests: the key file serves.
    ScopedEnvironment noSessionBus{"DBUS_SESSION_BUS_ADDRESS", ScopedEnvironment::Unset{}};
};

TEST_P(RemoteServerTest, NewRowsTakeTheNextIdsAndARowWithoutNameOrUrlIsRefusedAtThePost)
{
    // Declared before the form, so it is destroyed after it.
    RemoteServerList servers;
    TRemoteServerForm form(servers);
    form.FormShow();
    EXPECT_EQ(form.windowTitle().toStdString(), "Remote Server");
    EXPECT_EQ(form.size(), QSize(802, 330));
    EXPECT_TRUE(form.DBGridRemoteServer->isColumnHidden(form.TableRemoteServer->fieldIndex("ID")));
    EXPECT_EQ(form.TableRemoteServer->headerData(form.TableRemoteServer->fieldIndex("REMOTE_SERVER_NAME"), Qt::Horizontal)
                  .toString().toStdString(), "Server Name");
    EXPECT_EQ(form.TableRemoteServer->headerData(form.TableRemoteServer->fieldIndex("REMOTE_SERVER_URL"), Qt::Horizontal)
                  .toString().toStdString(), "Server URL");

    form.DataSourceRemoteServer->insert();
    EXPECT_EQ(form.DataSourceRemoteServer->field("ID").toInt(), 1) << "drawn as the row is inserted";
    // The cancelled row does not use up its id: the first row posted below is stored as 1 again.
    form.DataSourceRemoteServer->cancel();
    EXPECT_EQ(postNewRow(form, "main", "http://main/"), "ok");
    EXPECT_EQ(postNewRow(form, "second", "http://second/"), "ok");
    EXPECT_EQ(rows(), "1:main 2:second ");

    // Each case breaks one rule and keeps the other field valid; the two length cases are one
    // character over the limits of 32 and 255.
    const struct {
        const char* name;
        QString serverName;
        QString url;
        const char* refusal;
    } cases[] = {
        {"empty name", "", "http://x/", "Field 'Server Name' must have a value"},
        {"33 characters", QString(33, 'n'), "http://x/", "Field 'Server Name' is longer than 32 characters"},
        {"empty URL", "x", "", "Field 'Server URL' must have a value"},
        {"256 characters", "x", QString(256, 'u'), "Field 'Server URL' is longer than 255 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = postNewRow(form, c.serverName, c.url);
        EXPECT_EQ(result, std::string("RowRefusedError: ") + c.refusal) << "the rule's words alone";
    }
    // The row gets id 3, directly after 2, so the four refused posts above left no gap.
    EXPECT_EQ(postNewRow(form, QString(32, 'n'), QString(255, 'u')), "ok") << "the longest that fit";
    EXPECT_EQ(rows(), "1:main 2:second 3:" + std::string(32, 'n') + " ");

    // A change is checked as a new row is.
    form.DataSourceRemoteServer->first();
    // The cursor is on row 1, "main"; emptying its name makes this an edit of a stored row, not an
    // insert.
    form.DataSourceRemoteServer->setField("REMOTE_SERVER_NAME", "");
    EXPECT_NE(outcome([&] { form.DataSourceRemoteServer->post(); }).find("Field 'Server Name' must have a value"),
              std::string::npos);
    form.DataSourceRemoteServer->cancel();
    EXPECT_EQ(rows(), "1:main 2:second 3:" + std::string(32, 'n') + " ");
}

TEST_P(RemoteServerTest, ARowWhoseIdAnotherClientTookMeanwhileIsStoredUnderTheNext)
{
    RemoteServerList servers;
    TRemoteServerForm form(servers);
    form.FormShow();
    form.DataSourceRemoteServer->insert();
    // The collision needs the form to hold id 1 before the other client stores it, so the test
    // stops here if it does not.
    ASSERT_EQ(form.DataSourceRemoteServer->field("ID").toInt(), 1);
    // The other client, with a connection of its own, stores id 1 first.
    std::thread other([] {
        qor::vcl::Query insert(databaseName, "insert into remote_server (ID, REMOTE_SERVER_NAME, REMOTE_SERVER_URL) "
                                             "values (:ID, :REMOTE_SERVER_NAME, :REMOTE_SERVER_URL)");
        insert.setInteger("ID", 1);
        insert.setText("REMOTE_SERVER_NAME", "other");
        insert.setText("REMOTE_SERVER_URL", "http://other/");
        insert.execute();
    });
    // Joining before the post fixes the order: id 1 is already in the table when the form tries to
    // store its own row.
    other.join();
    form.DataSourceRemoteServer->setField("REMOTE_SERVER_NAME", "main");
    form.DataSourceRemoteServer->setField("REMOTE_SERVER_URL", "http://main/");
    EXPECT_EQ(outcome([&] { form.DataSourceRemoteServer->post(); }), "ok");
    // The form's row moved from its drawn id 1 to 2, and the other client's row was not
    // overwritten.
    EXPECT_EQ(rows(), "1:other 2:main ");
    EXPECT_EQ(form.DataSourceRemoteServer->field("REMOTE_SERVER_NAME").toString().toStdString(), "main")
        << "the posted row stays the current one";
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteServerTest, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// The services need no second engine.
class RemoteServerWindow : public RemoteServerTest {};

TEST_P(RemoteServerWindow, TheServicesAreDroppedWhenTheWindowCloses)
{
    TestService service;
    addServer(4, "main", service.base());
    RemoteServerList servers;
    TRemoteServerForm form(servers);
    LedraService* first = servers.getService(4);
    ASSERT_NE(first, nullptr);
    // The list keeps the service it made: a second call returns the same object, so two calls cost
    // one WSDL request.
    EXPECT_EQ(servers.getService(4), first);
    EXPECT_EQ(wsdlRequests(service), 1);

    form.FormShow();
    form.accept(); // closed without a change
    ASSERT_NE(servers.getService(4), nullptr);
    // The request count shows the drop, where a pointer comparison could not: a new service may be
    // placed at the old one's address.
    EXPECT_EQ(wsdlRequests(service), 2) << "the description fetched again after the window closed";
}

TEST_P(RemoteServerWindow, TheComboBoxListsTheServersWithTheChosenOneSelected)
{
    const RemoteServerList empty;
    QComboBox box;
    fillServerComboBox(&box, empty, 0);
    EXPECT_EQ(box.count(), 0);
    // Qt reports -1 as the current index when a combo box has no selected entry.
    EXPECT_EQ(box.currentIndex(), -1);

    addServer(3, "first", "http://first/");
    addServer(7, "second", "http://second/");
    addServer(9, "third", "http://third/");
    // A list made after the rows were added, unlike the empty one above.
    const RemoteServerList servers;
    // Ids 7 and 9 select their own entries at index 1 and 2. Neither 0 nor 8 is the id of a
    // server, and both fall back to the first entry.
    const struct {
        int selectedId;
        int index;
    } cases[] = {{0, 0}, {7, 1}, {9, 2}, {8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selectedId);
        fillServerComboBox(&box, servers, c.selectedId);
        // The same box is filled on each pass, so a count of 3 also shows that the old entries are
        // cleared first; appending would give 6 on the second pass.
        ASSERT_EQ(box.count(), 3);
        EXPECT_EQ(box.itemText(0).toStdString() + box.itemText(1).toStdString() + box.itemText(2).toStdString(),
                  "firstsecondthird");
        EXPECT_EQ(box.currentIndex(), c.index);
    }
}

// A TEST_P body runs only through an instantiation, so even a single engine has to be named here.
INSTANTIATE_TEST_SUITE_P(Engines, RemoteServerWindow, ::testing::Values(Engine::sqlite), engineName);

} // namespace
