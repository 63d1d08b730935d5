#pragma once
// TRemoteServerForm, "Remote Server": the window in which the user edits the remote
// repository servers of the table REMOTE_SERVER, and the one door to every remote
// server: the in-memory server list made from the table, with one LedraService per
// server made on its first use and logged in through the login dialog, the login
// remembered per server (remembered_logins.h). Whenever the list is loaded again
// (the window made, the window closed) every service is dropped, so that every server
// connects and logs in afresh at its next use.
//
// Threads: a service is used by one thread at a time: a job's thread while the job
// runs (the GUI thread then shows only the modal progress window, so nobody edits the
// list), else the GUI thread. getService on a job's thread shows the login dialog and
// reaches the keychain on the GUI thread, which it waits for; the list itself changes
// only on the GUI thread.

#include <QDialog>

#include <cstdint>

#include "qor/array.h"
#include "qor/string.h"

class DataSet;
class LedraService;
class QComboBox;
class QSqlTableModel;
class QTableView;
class RecordNavigator;

// One entry of the server list. The service belongs to the window, which deletes it
// when the list is loaded again; a copy of the entry only shares the pointer.
struct RemoteServer {
    int32_t id = 0;
    qor::STRING name;
    qor::STRING url;
    LedraService* service = nullptr; // null until first requested
};

class TRemoteServerForm : public QDialog {
public:
    // FormCreate: the server list from the table.
    explicit TRemoteServerForm(QWidget* parent = nullptr);
    ~TRemoteServerForm() override;

    // The table REMOTE_SERVER on the GUI thread's connection to the repository
    // database, while the window shows (null otherwise): "Server Name" (32 characters)
    // and "Server URL" (255), both required, the ID hidden.
    QSqlTableModel* TableRemoteServer = nullptr;
    // The table edited a row at a time, for the navigator and the grid.
    DataSet* DataSourceRemoteServer;
    QWidget* Panel1;
    RecordNavigator* DBNavigatorRemoteServer;
    QTableView* DBGridRemoteServer;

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
    // The names of the servers in list order into the combo box, the one of the id
    // selected (the first when no entry has it; none in an empty list).
    void fillServerComboBox(QComboBox* comboBox, int selectedId);
    // clearServerList, then one entry per row of the table, without service.
    // DatabaseError when the table cannot be read.
    void loadServerList();
    // Deletes every service and empties the list.
    void clearServerList();
    // The list, in the table's order.
    qor::Array<RemoteServer>& serverList() { return servers; }

    // Opens the table in the grid for editing.
    void FormShow();
    // The list loaded again (every service dropped), the table closed.
    void FormClose();
    // A new row's ID: the highest stored plus 1 (1 for an empty table). The post draws
    // it again when another client took it meanwhile.
    void TableRemoteServerAfterInsert();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    RemoteServer* findServer(int serverId);
    const RemoteServer* findServer(int serverId) const;
    void logIn(RemoteServer& server);
    void closeTable();
    void showCurrentRow();

    qor::Array<RemoteServer> servers;
};
