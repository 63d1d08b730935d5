#pragma once
// The one door to every remote server: the in-memory list made from the table
// REMOTE_SERVER, with one LedraService per server made on its first use and logged in
// through the login dialog (frond/dialogs.h), the login remembered per server
// (remembered_logins.h). Whenever the list is loaded again (the remote server window
// closed) every service is dropped, so that every server connects and logs in afresh
// at its next use.
//
// Threads: a service is used by one thread at a time: a job's thread while the job
// runs (the GUI thread then shows only the modal progress window, so nobody edits the
// list), else the GUI thread. getService on a job's thread shows the login dialog and
// reaches the keychain on the GUI thread, which it waits for; the list itself changes
// only on the GUI thread.

#include <cstdint>

#include "qor/array.h"
#include "qor/string.h"

class LedraService;

// One entry of the server list. The service belongs to the list, which deletes it
// when it is loaded again; a copy of the entry only shares the pointer.
struct RemoteServer {
    int32_t id = 0;
    qor::STRING name;
    qor::STRING url;
    LedraService* service = nullptr; // null until first requested
};

class RemoteServerList {
public:
    // The list from the table. DatabaseError when the table cannot be read.
    RemoteServerList();
    ~RemoteServerList();
    RemoteServerList(const RemoteServerList&) = delete;
    RemoteServerList& operator=(const RemoteServerList&) = delete;

    // The service of the server, made and logged in on first use: its description is
    // loaded from the URL followed by "service.php?wsdl"; while the server demands a
    // login, the login dialog "Login to <name>" comes, offering the remembered login,
    // and what is typed is remembered before it is tried. Cancel returns the service
    // still needing authorisation (its operations fail with NoAuthorisationError).
    // Null for an id no entry has. The failures of the description's load other than
    // the refused login reach the caller, and no service is kept.
    LedraService* getService(int serverId);
    // Whether the server's service had its last request answered with 200.
    bool isConnected(int serverId) const;
    // The server's URL; empty for an id no entry has.
    qor::STRING getServerUrl(int serverId) const;
    // clearServerList, then one entry per row of the table, without service.
    // DatabaseError when the table cannot be read.
    void loadServerList();
    // Deletes every service and empties the list.
    void clearServerList();
    // The list, in the table's order.
    qor::Array<RemoteServer>& serverList() { return servers; }
    const qor::Array<RemoteServer>& serverList() const { return servers; }

private:
    RemoteServer* findServer(int serverId);
    const RemoteServer* findServer(int serverId) const;
    void logIn(RemoteServer& server);

    qor::Array<RemoteServer> servers;
};
