#pragma once
// TRemoteUserForm, "Remote Users": the users of one remote repository server in an
// editable grid. The rows live only in a private in-memory table (nothing on disk),
// filled with sGetUserTable whenever the window shows, the server changes or Refresh
// is clicked (629 by 338, grown to what the grid's columns need); a posted row goes to the server with sUpdateUser and takes the id it
// answers, a deleted one with sDeleteUser, and either takes effect in the grid only
// when the server accepted it. A Fault is shown as "<faultstring>: <detail>", any
// other failure with its own text, and the row stays as it was (a post in editing).
//
// The flags show as check boxes ("X" checked, "-" not) and go to the server as "X" or
// the empty text. The record's is_group goes back as it was loaded (a new row sends
// it empty), so that editing a group keeps it one; the password goes empty, which
// the service takes as unchanged, and passwords it hands over are dropped as read.

#include <QDialog>

#include <memory>
#include <vector>

#include "qor/vcl/memory_database.h"

class DataSet;
class LedraService;
class QCheckBox;
class QComboBox;
class QSqlTableModel;
class QStandardItemModel;
class QTableView;
class QToolButton;
class RecordNavigator;
class RemoteServerList;

class TRemoteUserForm : public QDialog {
public:
    // The server list and connections come from servers, which outlives the window.
    explicit TRemoteUserForm(RemoteServerList& servers, QWidget* parent = nullptr);
    ~TRemoteUserForm() override;

    // The id of the server whose users are shown; 0 until one is chosen.
    int serverId = 0;
    // 1 while rows are loaded from the server (their posts are not sent), else 0.
    int Tag = 0;

    QComboBox* ComboBoxRemoteServer;
    // First, prior, next, last, insert, delete, edit, post and cancel.
    RecordNavigator* DBNavigator;
    QToolButton* SpeedButtonRefresh;
    QCheckBox* DBCheckBoxGuest;        // "Guest", GUEST
    QCheckBox* DBCheckBoxLoginEnabled; // "Login", LOGINENABLED
    QCheckBox* DBCheckBoxAdmin;        // "Admin", ADMINISTRATOR
    QTableView* DBGridUserTable;
    // The in-memory table of the users while it is open (null otherwise): ID (hidden,
    // written only while loading or posting), VORNAME, NACHNAME, STRASSE, POSTFACH,
    // LAND, PLZ, ORT, EMAIL (required), the three flags and IS_GROUP (hidden).
    QSqlTableModel* ClientDataSetUserTable = nullptr;
    // The table edited a row at a time, for the navigator, the grid and the boxes.
    DataSet* DataSourceUserTable;

    // File > Remote Users: the window, modally. Without a server in the list there is
    // nobody to show: a box says so and the window stays closed.
    void showModalForServers();

    void FormShow();
    void FormHide();
    void ComboBoxRemoteServerChange();
    void SpeedButtonRefreshClick();
    void ClientDataSetUserTableAfterOpen();
    void ClientDataSetUserTableAfterInsert();
    void ClientDataSetUserTableBeforePost();
    void ClientDataSetUserTableBeforeDelete();
    // Fills the table from the server; a failure leaves the rows read before it.
    void loadUsers();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Makes the table anew, empty, and opens it (which loads the users).
    void createDataSet();
    void closeDataSet();
    void showClosedColumns();
    // The text fields' columns of the grid's model, in the fields' order.
    void fitColumns(const std::vector<int>& columns);
    // The service of the shown server; IndexError "Array Index Range Error" when the
    // list has no such server.
    LedraService& service();
    void showFlags();

    RemoteServerList& servers;
    bool idWritable = false;
    QStandardItemModel* closedColumns; // what the grid shows while the table is closed
    std::unique_ptr<qor::vcl::MemoryDatabase> memory;
};
