// The server list against the test service: one service per server, the WSDL
// address, the login loop with the remembered login, Cancel, a server not listening,
// when a server counts as connected, and a worker's getService whose login shows on
// the GUI thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/remote/remembered_logins.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "frond/dialogs.h"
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
    // Options with a login make getService ask for one; the tests that pass none need no scripted
    // user.
    options.logins = {"anna:secret"};
    return options;
}

// The services need no second engine.
class RemoteServices : public RepositoryTest {
protected:
    void addServer(int id, const std::string& name, const std::string& url)
    {
        addRemoteServer(connection(), id, name, url);
    }
    // The WSDL requests the service received.
    static int wsdlRequests(const TestService& service)
    {
        int count = 0;
        // Adds 1 for a request line that starts with exactly this path. The blank after "wsdl"
        // closes it, and /subservice.php does not match.
        for (const std::string& raw : service.requests())
            count += LoggedRequest(raw).requestLine.rfind("GET /service.php?wsdl ", 0) == 0;
        return count;
    }

    // No Secret Service in these tests: the key file serves.
    ScopedEnvironment noSessionBus{"DBUS_SESSION_BUS_ADDRESS", ScopedEnvironment::Unset{}};
};

// Covers the life of a service: made at the first getService, reused by the next, dropped by
// loadServerList. The list is built after the row is stored.
TEST_P(RemoteServices, OneServicePerServerUntilTheListIsLoadedAgain)
{
    TestService service;
    addServer(4, "main", service.base());
    RemoteServerList servers;
    // An unknown id is answered with null, an empty address and "not connected", without an
    // exception.
    EXPECT_EQ(servers.getService(5), nullptr);
    EXPECT_EQ(servers.getServerUrl(5).getText(), std::string());
    EXPECT_FALSE(servers.isConnected(5));
    EXPECT_EQ(servers.getServerUrl(4).getText(), service.base());

    LedraService* first = servers.getService(4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->wsdlUrl.getText(), service.wsdlUrl());
    // The same pointer and still one WSDL request: the second call did not go to the server.
    EXPECT_EQ(servers.getService(4), first);
    EXPECT_EQ(wsdlRequests(service), 1);

    servers.loadServerList();
    // Reloading empties the entry but keeps the row, so the next getService makes a new service.
    // The old pointer in first must not be used from here on.
    EXPECT_EQ(servers.serverList().elementAt(0).service, nullptr) << "every service dropped";
    ASSERT_NE(servers.getService(4), nullptr);
    EXPECT_EQ(wsdlRequests(service), 2) << "the description fetched again after the list was loaded again";
}

TEST_P(RemoteServices, AUrlWithoutSlashIsJoinedAsItStands)
{
    TestService service;
    // No slash is put between address and file name: "sub" and "service.php?wsdl" run together
    // into /subservice.php?wsdl.
    addServer(1, "main", service.base() + "sub");
    RemoteServerList servers;
    EXPECT_EQ(outcome([&] { servers.getService(1); }).rfind("HTTPstatusError: ", 0), 0u);
    const std::vector<std::string> requests = service.requests();
    // Stops the test if the list is empty, as requests[0] is read next; it also shows that the
    // failed request was not repeated.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(LoggedRequest(requests[0]).requestLine.rfind("GET /subservice.php?wsdl ", 0), 0u);
}

// Follows the login through three states: the remembered one is offered, a wrong one typed and
// offered back, and the accepted one stored for the next time.
TEST_P(RemoteServices, ALoginIsAskedUntilTheServerTakesItOfferingWhatWasRememberedAndTyped)
{
    TestService service(annasLogin());
    addServer(1, "main", service.base());
    // Name and address together are the key, and offeredLogin below must use the same two.
    rememberLogin("main", service.base().c_str(), {"anna", "old"});
    ScriptedUser user;
    // Used up in order, one pair for one dialog: anna:wrong is refused and leads to the second
    // dialog, anna:secret is taken.
    user.logins = {std::pair<std::string, std::string>{"anna", "wrong"},
                   std::pair<std::string, std::string>{"anna", "secret"}};
    RemoteServerList servers;
    LedraService* ready = servers.getService(1);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(user.seen, (std::vector<std::string>{"login dialog [Login to main] offering anna:old",
                                                   "login dialog [Login to main] offering anna:wrong"}));
    EXPECT_FALSE(ready->needsAuthorisation);
    EXPECT_EQ(outcome([&] { ready->sGetUserTable(); }), "ok");
    // Asking again gives the logged-in service, so the number of dialogs stays at 2.
    EXPECT_EQ(servers.getService(1), ready);
    EXPECT_EQ(user.seen.size(), 2u) << "no dialog once logged in";
    const RemoteLogin remembered = offeredLogin("main", service.base().c_str());
    EXPECT_EQ(std::string(remembered.userName.getText()) + ":" + remembered.password.getText(), "anna:secret");
}

TEST_P(RemoteServices, CancelGivesAServiceWhoseOperationsNeedTheLogin)
{
    TestService service(annasLogin());
    addServer(1, "main", service.base());
    ScriptedUser user; // cancels
    RemoteServerList servers;
    LedraService* refused = servers.getService(1);
    // A cancelled login still yields an object. Its operations fail with NoAuthorisationError, and
    // needsAuthorisation is how a caller can tell beforehand.
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(user.seen, (std::vector<std::string>{"login dialog [Login to main] offering :"}));
    EXPECT_TRUE(refused->needsAuthorisation);
    EXPECT_EQ(outcome([&] { refused->sGetUserTable(); }), "NoAuthorisationError: No Authorisation: " + service.wsdlUrl());
    EXPECT_FALSE(servers.isConnected(1));
}

TEST_P(RemoteServices, AServerNotListeningKeepsNoServiceAndIsTriedAgain)
{
    std::string base;
    {
        // Started just to obtain an address; at the end of the block the server is gone and
        // connections to that address fail.
        TestService gone;
        base = gone.base();
    }
    addServer(1, "main", base);
    RemoteServerList servers;
    // Twice, because a failed attempt must leave the entry empty; a service kept from the first
    // round would change the result of the second.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(outcome([&] { servers.getService(1); }),
                  "NoConnectionError: No Connection To Server: " + base + "service.php?wsdl");
        EXPECT_EQ(servers.serverList().elementAt(0).service, nullptr);
    }
}

TEST_P(RemoteServices, AServerIsConnectedWhileItsLastRequestWasAnswered200)
{
    // A pointer, so that reset can stop the server further down while the list keeps its service.
    auto service = std::make_unique<TestService>(annasLogin());
    addServer(1, "main", service->base());
    ScriptedUser user;
    user.logins = {std::pair<std::string, std::string>{"anna", "secret"}};
    RemoteServerList servers;
    // Asking for the state makes no service and shows no dialog; it is false until an operation
    // has been answered.
    EXPECT_FALSE(servers.isConnected(1)) << "no service yet";
    LedraService* remote = servers.getService(1);
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(servers.isConnected(1)) << "right after the login";
    remote->sGetUserTable();
    EXPECT_TRUE(servers.isConnected(1));
    // Applies to the next call of this operation; the one after it is answered normally and the
    // server counts as connected again.
    service->script("sGetUserTable", "fault", ",\"faultstring\": \"denied\"");
    EXPECT_THROW(remote->sGetUserTable(), qor::net::SoapRequest::SoapException);
    EXPECT_FALSE(servers.isConnected(1)) << "after a Fault with status 500";
    remote->sGetUserTable();
    EXPECT_TRUE(servers.isConnected(1));
    service.reset();
    // The kind of error is left open; what counts is that the failed call turns the state back to
    // false.
    EXPECT_NE(outcome([&] { remote->sGetUserTable(); }), "ok");
    EXPECT_FALSE(servers.isConnected(1)) << "after a call to a stopped server";
}

TEST_P(RemoteServices, AWorkersLoginShowsOnTheGuiThread)
{
    TestService service(annasLogin());
    addServer(1, "main", service.base());
    RemoteServerList servers;
    std::vector<bool> onGuiThread;
    // Takes the place of the dialog as long as it exists, and records the thread that called it.
    const frond::LoginDialogInstaller login([&](const QString&, frond::Credentials& typed) {
        onGuiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        typed = {QStringLiteral("anna"), QStringLiteral("secret")};
        return frond::mrOk;
    });
    LedraService* ready = nullptr;
    std::string failure = "ok";
    QEventLoop loop;
    std::thread worker([&] {
        // Blocks until the login has been answered on the main thread, which is why loop.exec runs
        // before the join.
        failure = outcome([&] { ready = servers.getService(1); });
        // A queued call is delivered by the loop itself, so it works even when the worker finishes
        // before exec begins.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Upper limit of 20 seconds for the loop, should the worker's quit not arrive.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // The join comes before the checks, so that failure, ready and onGuiThread are read after the
    // worker has finished with them.
    worker.join();
    EXPECT_EQ(failure, "ok");
    ASSERT_NE(ready, nullptr);
    EXPECT_FALSE(ready->needsAuthorisation);
    EXPECT_EQ(onGuiThread, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteServices, ::testing::Values(Engine::sqlite), engineName);

} // namespace
