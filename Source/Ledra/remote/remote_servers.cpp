/*
 * Keeps the table of remote servers in memory and hands out one service object per server, made at
 * the first request. The constructor reads the rows; getService then finds the entry by id,
 * creates its service if there is none and runs the login dialog while the service asks for
 * authorisation. The list owns the services, so a pointer it handed out lasts only until the list
 * is reloaded or destroyed.
 */
#include "Source/Ledra/remote/remote_servers.h"

#include <QString>

#include <memory>

#include "Source/Ledra/remote/remembered_logins.h"
#include "Source/Ledra/remote/remote_server_statements.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/repository/repository_database.h"
#include "frond/dialogs.h"
#include "qor/net/http_errors.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

namespace {

constexpr int listGrowthStep = 32;
constexpr const char* wsdlPath = "service.php?wsdl";
constexpr const char* loginCaption = "Login to ";

} // namespace

RemoteServerList::RemoteServerList()
{
    servers.setGrowthStep(listGrowthStep);
    loadServerList();
}

RemoteServerList::~RemoteServerList() { clearServerList(); }

RemoteServer* RemoteServerList::findServer(int serverId)
{
    for (uint32_t i = 0; i < servers.size(); ++i)
        if (servers.elementAt(i).id == serverId)
            return &servers.elementAt(i);
    return nullptr;
}

const RemoteServer* RemoteServerList::findServer(int serverId) const
{
    for (uint32_t i = 0; i < servers.size(); ++i)
        if (servers[i].id == serverId)
            return &servers[i];
    return nullptr;
}

LedraService* RemoteServerList::getService(int serverId)
{
    RemoteServer* server = findServer(serverId);
    if (!server)
        return nullptr;
    // The service is built before it is assigned, so an exception from its constructor leaves the
    // pointer null and the next call tries again. The path is appended without a separator: a
    // stored URL ending in "/repo/" gives "/repo/service.php?wsdl".
    if (!server->service)
        server->service = std::make_unique<LedraService>(server->url + wsdlPath, "", "").release();
    if (server->service->needsAuthorisation)
        logIn(*server);
    return server->service;
}

void RemoteServerList::logIn(RemoteServer& server)
{
    LedraService& service = *server.service;
    const RemoteLogin remembered = offeredLogin(server.name, server.url);
    frond::Credentials typed{qor::vcl::toQString(remembered.userName), qor::vcl::toQString(remembered.password)};
    const QString caption = QString::fromLatin1(loginCaption) + qor::vcl::toQString(server.name);
    while (service.needsAuthorisation) {
        // The remembered login first; a refused one comes back with what was typed.
        typed.offered = true;
        // Cancelling leaves needsAuthorisation set: getService still returns the service, and the
        // next call for this server opens the dialog again.
        if (frond::loginDialog(caption, typed) != frond::mrOk)
            return;
        const RemoteLogin login{qor::vcl::fromQString(typed.userName), qor::vcl::fromQString(typed.password)};
        rememberLogin(server.name, server.url, login);
        try {
            service.loadWSDL(service.wsdlUrl, login.userName, login.password);
        } catch (const qor::net::NoAuthorisationError&) {
            // refused: needsAuthorisation stays set
        }
    }
}

bool RemoteServerList::isConnected(int serverId) const
{
    const RemoteServer* server = findServer(serverId);
    if (!server || !server->service)
        return false;
    // Judged from the cached response alone, so the question neither creates a service nor opens a
    // login dialog. A cached answer with another status, such as 401, counts as not connected.
    const qor::net::ResponseCache& cache = server->service->responseCache;
    const int entry = cache.findElement(qor::CI_STRING(server->service->url));
    return entry >= 0 && cache[static_cast<uint32_t>(entry)].status == 200;
}

qor::STRING RemoteServerList::getServerUrl(int serverId) const
{
    const RemoteServer* server = findServer(serverId);
    return server ? server->url : qor::STRING();
}

void RemoteServerList::loadServerList()
{
    clearServerList();
    qor::vcl::Query rows(repositoryDatabaseName, RemoteServerSql::selectServers);
    rows.open();
    while (rows.next()) {
        // Asking for the element at index size() appends one: the first row fills index 0, the
        // second index 1.
        RemoteServer& server = servers.elementAt(servers.size());
        server.id = rows.getInteger(0);
        server.name = rows.getText(1);
        server.url = rows.getText(2);
    }
}

void RemoteServerList::clearServerList()
{
    for (uint32_t i = 0; i < servers.size(); ++i) {
        // The entries hold raw pointers, so each service is deleted here before the array drops
        // them.
        delete servers.elementAt(i).service;
        servers.elementAt(i).service = nullptr;
    }
    servers.clear();
}
