// The remote server window and the server list: the rows it stores (ids drawn, what a
// post refuses, two clients at once), the services it makes against the test service
// (one per server, the WSDL address, the login loop with the remembered login, Cancel,
// a server not listening), when a server counts as connected, the combo box of server
// names, and a worker's getService whose login shows on the GUI thread.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/remote/dialogs/remote_server_form.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/remote/remembered_logins.h"
#include "Source/Ledra/forms/data_set.h"
#include "qor/vcl/database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/query.h"
#include "tests/support/environment.h"
#include "tests/support/remote_server_rows.h"
#include "tests/support/remote_service.h"
#include "tests/support/repository_databases.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using remote_test::LoggedRequest;
using remote_test::ServiceOptions;
using remote_test::TestService;

// A service that asks for the login anna:secret.
ServiceOptions annasLogin()
{
    ServiceOptions options;
    // An entry is user and password joined by a colon. Tests whose TestService is built without
    // these options get their service with no scripted user and no dialog.
    options.logins = {"anna:secret"};
    return options;
}

// The rows go straight into the table through connection(), past the window, so a test adds them
// before it builds the form that is to list them. What a post stored is read back by a query of
// the fixture's own, not from the form's model.
class RemoteServerTest : public RepositoryTest {
protected:
    void addServer(int id, const std::string& name, const std::string& url)
    {
        addRemoteServer(connection(), id, name, url);
    }
    std::string rows() const
    {
        QSqlQuery query(connection());
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
        // string. The order by ID keeps the text comparable whatever order the engine delivers.
        EXPECT_TRUE(query.exec(QStringLiteral("select ID, REMOTE_SERVER_NAME from remote_server order by ID")));
        std::string all;
        while (query.next())
            all += query.value(0).toString().toStdString() + ":" + query.value(1).toString().toStdString() + " ";
        // A blank follows each row, the last one too: two rows give "1:main 2:second ", so an
        // expected text must end with that blank.
        return all;
    }
    // Types a new row into the window and posts it; "ok" or the refusal.
    static std::string postNewRow(TRemoteServerForm& form, const QString& name, const QString& url)
    {
        // The insert comes first because setField writes to the current row; without it the texts
        // would land in a row already stored.
        form.DataSourceRemoteServer->insert();
        form.DataSourceRemoteServer->setField("REMOTE_SERVER_NAME", name);
        form.DataSourceRemoteServer->setField("REMOTE_SERVER_URL", url);
        const std::string result = outcome([&] { form.DataSourceRemoteServer->post(); });
        // Drops the refused row, so that the next call starts with a fresh insert and not on top
        // of the pending one.
        if (result != "ok")
            form.DataSourceRemoteServer->cancel();
        return result;
    }
    // The WSDL requests the service received.
    static int wsdlRequests(const TestService& service)
    {
        int count = 0;
        // rfind with position 0 tests for a prefix, and the comparison adds 0 or 1. The leading
        // slash and the closing blank make the path exact: a request for /subservice.php?wsdl is
        // not counted.
        for (const std::string& raw : service.requests())
            count += LoggedRequest(raw).requestLine.rfind("GET /service.php?wsdl ", 0) == 0;
        return count;
    }

    // No Secret Service in these tests: the key file serves.
    ScopedEnvironment noSessionBus{"DBUS_SESSION_BUS_ADDRESS", ScopedEnvironment::Unset{}};
};

// Works one window through stored, refused and changed rows, comparing the table after the steps
// that could alter it. The ids in the later texts depend on the earlier steps, so the order of the
// blocks matters.
TEST_P(RemoteServerTest, NewRowsTakeTheNextIdsAndARowWithoutNameOrUrlIsRefusedAtThePost)
{
    TRemoteServerForm form;
    form.FormShow();
    EXPECT_EQ(form.windowTitle().toStdString(), "Remote Server");
    EXPECT_EQ(form.size(), QSize(802, 330));
    EXPECT_TRUE(form.DBGridRemoteServer->isColumnHidden(form.TableRemoteServer->fieldIndex("ID")));
    EXPECT_EQ(form.TableRemoteServer->headerData(form.TableRemoteServer->fieldIndex("REMOTE_SERVER_NAME"), Qt::Horizontal)
                  .toString().toStdString(), "Server Name");
    EXPECT_EQ(form.TableRemoteServer->headerData(form.TableRemoteServer->fieldIndex("REMOTE_SERVER_URL"), Qt::Horizontal)
                  .toString().toStdString(), "Server URL");

    // The id is visible before the post, but drawing it reserves nothing: after the cancel the row
    // "main" is again given 1, and "second" gets 2.
    form.DataSourceRemoteServer->insert();
    EXPECT_EQ(form.DataSourceRemoteServer->field("ID").toInt(), 1) << "drawn as the row is inserted";
    form.DataSourceRemoteServer->cancel();
    EXPECT_EQ(postNewRow(form, "main", "http://main/"), "ok");
    EXPECT_EQ(postNewRow(form, "second", "http://second/"), "ok");
    EXPECT_EQ(rows(), "1:main 2:second ");

    // Each case breaks one rule and keeps the other field valid. The lengths are one past the
    // limit: 33 for 32 and 256 for 255.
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
        // Looks for the refusal anywhere in the text, so whatever outcome puts in front of the
        // message does not matter here.
        EXPECT_NE(result.find(c.refusal), std::string::npos) << result;
    }
    // Both fields at their exact limits, 32 and 255. The row gets id 3, which shows that the four
    // refused posts used up no ids.
    EXPECT_EQ(postNewRow(form, QString(32, 'n'), QString(255, 'u')), "ok") << "the longest that fit";
    EXPECT_EQ(rows(), "1:main 2:second 3:" + std::string(32, 'n') + " ");

    // A change is checked as a new row is.
    form.DataSourceRemoteServer->first();
    // Edits the stored row 1 in place. The refused post must leave "main" in the table, which the
    // comparison after the cancel confirms.
    form.DataSourceRemoteServer->setField("REMOTE_SERVER_NAME", "");
    EXPECT_NE(outcome([&] { form.DataSourceRemoteServer->post(); }).find("Field 'Server Name' must have a value"),
              std::string::npos);
    form.DataSourceRemoteServer->cancel();
    EXPECT_EQ(rows(), "1:main 2:second 3:" + std::string(32, 'n') + " ");
}

// The id drawn at the insert is provisional until the post. Here it is taken in between, and the
// post must draw another one instead of failing on the duplicate.
TEST_P(RemoteServerTest, ARowWhoseIdAnotherClientTookMeanwhileIsStoredUnderTheNext)
{
    TRemoteServerForm form;
    form.FormShow();
    form.DataSourceRemoteServer->insert();
    // ASSERT, because the other client below stores exactly id 1; with another id drawn here there
    // would be no collision to test.
    ASSERT_EQ(form.DataSourceRemoteServer->field("ID").toInt(), 1);
    // The other client, with a connection of its own, stores id 1 first.
    std::thread other([] {
        // Opened by database name inside the thread, and not through connection(): a Qt database
        // connection may only be used by the thread that created it.
        qor::vcl::Query insert(databaseName, "insert into remote_server (ID, REMOTE_SERVER_NAME, REMOTE_SERVER_URL) "
                                             "values (:ID, :REMOTE_SERVER_NAME, :REMOTE_SERVER_URL)");
        insert.setInteger("ID", 1);
        insert.setText("REMOTE_SERVER_NAME", "other");
        insert.setText("REMOTE_SERVER_URL", "http://other/");
        insert.execute();
    });
    // Joined before the post, so that row 1 is certainly stored when the window tries to use the
    // same id.
    other.join();
    form.DataSourceRemoteServer->setField("REMOTE_SERVER_NAME", "main");
    form.DataSourceRemoteServer->setField("REMOTE_SERVER_URL", "http://main/");
    // The window still holds id 1 at this point; the post ends with "ok" and the row is stored
    // under 2.
    EXPECT_EQ(outcome([&] { form.DataSourceRemoteServer->post(); }), "ok");
    EXPECT_EQ(rows(), "1:other 2:main ");
    EXPECT_EQ(form.DataSourceRemoteServer->field("REMOTE_SERVER_NAME").toString().toStdString(), "main")
        << "the posted row stays the current one";
}

// Runs the tests of RemoteServerTest once for each of the two engines. The suite derived from it
// below is not covered by this line and has an instantiation of its own.
INSTANTIATE_TEST_SUITE_P(Engines, RemoteServerTest, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// The services need no second engine.
class RemoteServices : public RemoteServerTest {};

TEST_P(RemoteServices, OneServicePerServerUntilTheWindowCloses)
{
    TestService service;
    addServer(4, "main", service.base());
    TRemoteServerForm form;
    // An id without a row is no error: the service is null, the address empty and the server not
    // connected.
    EXPECT_EQ(form.getService(5), nullptr);
    EXPECT_EQ(form.getServerUrl(5).getText(), std::string());
    EXPECT_FALSE(form.isConnected(5));
    EXPECT_EQ(form.getServerUrl(4).getText(), service.base());

    LedraService* first = form.getService(4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->wsdlUrl.getText(), service.wsdlUrl());
    // The second call hands out the same object without asking the server again, so the count of
    // WSDL requests stays at 1.
    EXPECT_EQ(form.getService(4), first);
    EXPECT_EQ(wsdlRequests(service), 1);

    form.FormShow();
    form.accept(); // closed without a change
    ASSERT_NE(form.getService(4), nullptr);
    // Counts requests instead of comparing pointers, since a new service may happen to lie at the
    // address of the dropped one.
    EXPECT_EQ(wsdlRequests(service), 2) << "the description fetched again after the window closed";
}

TEST_P(RemoteServices, AUrlWithoutSlashIsJoinedAsItStands)
{
    TestService service;
    // The base address ends with a slash, so "sub" becomes the start of the last path part: joined
    // with "service.php?wsdl" it asks for /subservice.php.
    addServer(1, "main", service.base() + "sub");
    TRemoteServerForm form;
    EXPECT_EQ(outcome([&] { form.getService(1); }).rfind("HTTPstatusError: ", 0), 0u);
    const std::vector<std::string> requests = service.requests();
    // Exactly one request: the error status is reported at once, with no second try under another
    // address. ASSERT guards the access to requests[0].
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(LoggedRequest(requests[0]).requestLine.rfind("GET /subservice.php?wsdl ", 0), 0u);
}

TEST_P(RemoteServices, ALoginIsAskedUntilTheServerTakesItOfferingWhatWasRememberedAndTyped)
{
    TestService service(annasLogin());
    addServer(1, "main", service.base());
    // Stored under the server's name and address, the same pair that offeredLogin reads at the
    // end. The password is out of date, so the first dialog offers a login the server refuses.
    rememberLogin("main", service.base().c_str(), {"anna", "old"});
    ScriptedUser user;
    // One pair answers one dialog. The first offers the remembered anna:old and gets anna:wrong;
    // the second offers anna:wrong and gets anna:secret, which ends the loop.
    user.logins = {std::pair<std::string, std::string>{"anna", "wrong"},
                   std::pair<std::string, std::string>{"anna", "secret"}};
    TRemoteServerForm form;
    LedraService* ready = form.getService(1);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(user.seen, (std::vector<std::string>{"login dialog [Login to main] offering anna:old",
                                                   "login dialog [Login to main] offering anna:wrong"}));
    EXPECT_FALSE(ready->needsAuthorisation);
    EXPECT_EQ(outcome([&] { ready->sGetUserTable(); }), "ok");
    EXPECT_EQ(form.getService(1), ready);
    EXPECT_EQ(user.seen.size(), 2u) << "no dialog once logged in";
    // The accepted login has replaced the remembered one: anna:old went in, anna:secret comes out.
    const RemoteLogin remembered = offeredLogin("main", service.base().c_str());
    EXPECT_EQ(std::string(remembered.userName.getText()) + ":" + remembered.password.getText(), "anna:secret");
}

TEST_P(RemoteServices, CancelGivesAServiceWhoseOperationsNeedTheLogin)
{
    TestService service(annasLogin());
    addServer(1, "main", service.base());
    ScriptedUser user; // cancels
    TRemoteServerForm form;
    LedraService* refused = form.getService(1);
    // Cancel does not give null, so a caller has to look at needsAuthorisation as well as at the
    // pointer.
    ASSERT_NE(refused, nullptr);
    // Nothing is remembered for this server, so user name and password are both empty and just the
    // colon between them is left.
    EXPECT_EQ(user.seen, (std::vector<std::string>{"login dialog [Login to main] offering :"}));
    EXPECT_TRUE(refused->needsAuthorisation);
    EXPECT_EQ(outcome([&] { refused->sGetUserTable(); }), "NoAuthorisationError: No Authorisation: " + service.wsdlUrl());
    EXPECT_FALSE(form.isConnected(1));
}

TEST_P(RemoteServices, AServerNotListeningKeepsNoServiceAndIsTriedAgain)
{
    std::string base;
    {
        // Lives for this block alone. Its address is copied out first, and afterwards nothing
        // listens there.
        TestService gone;
        base = gone.base();
    }
    addServer(1, "main", base);
    TRemoteServerForm form;
    // The second round shows that the failure is not kept: getService tries to connect again and
    // raises the same error, while the list entry still has no service.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(outcome([&] { form.getService(1); }),
                  "NoConnectionError: No Connection To Server: " + base + "service.php?wsdl");
        EXPECT_EQ(form.serverList().elementAt(0).service, nullptr);
    }
}

TEST_P(RemoteServices, AServerIsConnectedWhileItsLastRequestWasAnswered200)
{
    // Held by pointer so that the server can be stopped in mid-test while the form and its service
    // live on.
    auto service = std::make_unique<TestService>(annasLogin());
    addServer(1, "main", service->base());
    ScriptedUser user;
    user.logins = {std::pair<std::string, std::string>{"anna", "secret"}};
    TRemoteServerForm form;
    EXPECT_FALSE(form.isConnected(1)) << "no service yet";
    LedraService* remote = form.getService(1);
    ASSERT_NE(remote, nullptr);
    // Having a service and an accepted login is not enough; the state turns true with the
    // operation that follows.
    EXPECT_FALSE(form.isConnected(1)) << "right after the login";
    remote->sGetUserTable();
    EXPECT_TRUE(form.isConnected(1));
    // The scripted fault serves one call: the next sGetUserTable succeeds again and brings the
    // state back to connected.
    service->script("sGetUserTable", "fault", ",\"faultstring\": \"denied\"");
    EXPECT_THROW(remote->sGetUserTable(), qor::net::SoapRequest::SoapException);
    EXPECT_FALSE(form.isConnected(1)) << "after a Fault with status 500";
    remote->sGetUserTable();
    EXPECT_TRUE(form.isConnected(1));
    // The form still owns the service object, so remote stays valid and its call fails on the
    // connection.
    service.reset();
    EXPECT_NE(outcome([&] { remote->sGetUserTable(); }), "ok");
    EXPECT_FALSE(form.isConnected(1)) << "after a call to a stopped server";
}

TEST_P(RemoteServices, TheComboBoxListsTheServersWithTheChosenOneSelected)
{
    // Built before any row exists, so its list is empty and the box has no current item.
    TRemoteServerForm empty;
    QComboBox box;
    empty.fillServerComboBox(&box, 0);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);

    addServer(3, "first", "http://first/");
    addServer(7, "second", "http://second/");
    addServer(9, "third", "http://third/");
    TRemoteServerForm form;
    // The ids 3, 7 and 9 sit at the indexes 0, 1 and 2. An id that is not in the list, 0 or the 8
    // between two servers, selects the first entry.
    const struct {
        int selectedId;
        int index;
    } cases[] = {{0, 0}, {7, 1}, {9, 2}, {8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selectedId);
        form.fillServerComboBox(&box, c.selectedId);
        // The same box is filled four times; a count of 3 after each round shows that the old
        // entries are removed first.
        ASSERT_EQ(box.count(), 3);
        EXPECT_EQ(box.itemText(0).toStdString() + box.itemText(1).toStdString() + box.itemText(2).toStdString(),
                  "firstsecondthird");
        EXPECT_EQ(box.currentIndex(), c.index);
    }
}

TEST_P(RemoteServices, AWorkersLoginShowsOnTheGuiThread)
{
    TestService service(annasLogin());
    addServer(1, "main", service.base());
    TRemoteServerForm form;
    std::vector<bool> onGuiThread;
    // Answers the login in place of a real dialog while this object lives, so it has to outlast
    // the worker. It notes on which thread it was called.
    const frond::LoginDialogInstaller login([&](const QString&, frond::Credentials& typed) {
        onGuiThread.push_back(QThread::currentThread() == qApp->thread());
        typed = {QStringLiteral("anna"), QStringLiteral("secret")};
        return frond::mrOk;
    });
    // The worker writes these two through references; they are read after the join, when its
    // writes are complete.
    LedraService* ready = nullptr;
    std::string failure = "ok";
    QEventLoop loop;
    std::thread worker([&] {
        // The worker waits here until the GUI thread has handled the login, so the main thread
        // must run its event loop and cannot simply join.
        failure = outcome([&] { ready = form.getService(1); });
        // Queued, so that quit runs in the loop's own thread. Posted before exec has started, it
        // waits in the queue and is not lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Leaves the loop after 20000 ms even if the worker has not posted its quit.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_EQ(failure, "ok");
    ASSERT_NE(ready, nullptr);
    EXPECT_FALSE(ready->needsAuthorisation);
    // One entry that is true: the login was asked once, and on the GUI thread.
    EXPECT_EQ(onGuiThread, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteServices, ::testing::Values(Engine::sqlite), engineName);

} // namespace
