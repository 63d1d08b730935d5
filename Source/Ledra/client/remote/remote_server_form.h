#pragma once
// TRemoteServerForm, "Remote Server": the window in which the user edits the remote
// repository servers of the table REMOTE_SERVER. It shows the server list
// (Source/Ledra/remote/remote_servers.h), which it loads again when it closes, so that
// every server connects and logs in afresh at its next use.

#include <QDialog>

class DataSet;
class QSqlTableModel;
class QTableView;
class RecordNavigator;
class RemoteServerList;

class TRemoteServerForm : public QDialog {
public:
    // The list outlives the window.
    explicit TRemoteServerForm(RemoteServerList& servers, QWidget* parent = nullptr);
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
    void closeTable();
    void showCurrentRow();

    RemoteServerList& servers;
};
