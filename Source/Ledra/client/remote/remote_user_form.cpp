/*
 * Shows the users of one server in a grid over an in-memory table and carries posted and deleted
 * rows to that server. Showing the window, choosing a server and refreshing all end in the same
 * path: the old table is closed, an empty one is made, and the fetched users are inserted and
 * posted into it. The data set's callbacks send the user's own changes before the table takes
 * them, and a failure leaves the callback as an exception. Tag tells rows being loaded from rows
 * being edited, and idWritable opens the ID column for just those two steps.
 */
#include "Source/Ledra/client/remote/remote_user_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QShowEvent>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "Source/Ledra/client/remote/server_combo_box.h"
#include "Source/Ledra/remote/field_rules.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/remote/remote_failures.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/data_set_cell_delegate.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "frond/dialogs.h"
#include "frond/modal_dialogs.h"
#include "qor/array.h"
#include "qor/exceptions.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/qt_text.h"

namespace {

constexpr int formWidth = 629;
constexpr int formHeight = 338;
constexpr const char* tableName = "user_table";
// The column names must match those in textFields, flagFields and the ID and IS_GROUP constants,
// by which the rows are filled and read.
constexpr const char* createTable =
    "create table user_table (ID integer primary key, VORNAME varchar(128), NACHNAME varchar(128), "
    "STRASSE varchar(255), POSTFACH varchar(255), LAND varchar(16), PLZ varchar(16), ORT varchar(64), "
    "EMAIL varchar(128), GUEST varchar(1), LOGINENABLED varchar(1), ADMINISTRATOR varchar(1), IS_GROUP varchar(1))";

constexpr const char* idColumn = "ID";
constexpr const char* isGroupColumn = "IS_GROUP";
constexpr const char* checkedFlag = "X";
constexpr const char* uncheckedFlag = "-";
constexpr const char* noServerText = "No remote server is defined.";

// The text fields in the table's order: column, size, display width, required, and the
// record's field.
struct TextField {
    const char* column;
    int size;
    int displayWidth;
    bool required;
    // The pointer to member lets loading and posting run through one loop: record.*field.text is
    // the record's field that belongs to the column.
    qor::STRING UserRecord_t::*text;
};
constexpr TextField textFields[] = {
    {"VORNAME", 128, 32, false, &UserRecord_t::vorname},   {"NACHNAME", 128, 32, false, &UserRecord_t::nachname},
    {"STRASSE", 255, 32, false, &UserRecord_t::strasse},   {"POSTFACH", 255, 16, false, &UserRecord_t::postfach},
    {"LAND", 16, 4, false, &UserRecord_t::land},           {"PLZ", 16, 6, false, &UserRecord_t::plz},
    {"ORT", 64, 32, false, &UserRecord_t::ort},            {"EMAIL", 128, 32, true, &UserRecord_t::email},
};

// The flags: column and the record's field; each shown by its check box.
struct FlagField {
    const char* column;
    qor::STRING UserRecord_t::*text;
};
constexpr FlagField flagFields[] = {
    {"GUEST", &UserRecord_t::guest},
    {"LOGINENABLED", &UserRecord_t::loginEnabled},
    {"ADMINISTRATOR", &UserRecord_t::administrator},
};

// A loaded flag: "X" when the record's text is not empty. A posted one: "X" when the
// field begins with X, else the empty text.
const char* loadedFlag(const qor::STRING& text) { return text.isEmpty() ? uncheckedFlag : checkedFlag; }
// The "-" exists only in the table: "X" goes out as "X", "-" as the empty text. It must not be
// sent as it is, because loadedFlag takes any text that is not empty as set.
qor::STRING postedFlag(const QString& text) { return text.startsWith(QLatin1Char('X')) ? checkedFlag : ""; }

// The users' table: its ID is written only while the window lets it (loading, posting).
class UserTable : public QSqlTableModel {
public:
    // The flag is held by reference, so a WritableId made after the table still takes effect. The
    // form owns the flag and deletes the table in its destructor, so the reference stays valid.
    UserTable(const QSqlDatabase& connection, const bool& idWritable)
        : QSqlTableModel(nullptr, connection), idWritable(idWritable)
    {
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override
    {
        if (index.column() == fieldIndex(QLatin1String(idColumn)) && !idWritable)
            return false;
        return QSqlTableModel::setData(index, value, role);
    }

    // Keeps the grid from opening an editor on the ID even while idWritable is true; setData above
    // stops writes made from code.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QSqlTableModel::flags(index);
        if (index.column() == fieldIndex(QLatin1String(idColumn)))
            flags &= ~Qt::ItemIsEditable;
        return flags;
    }

private:
    const bool& idWritable;
};

// Makes the ID writable for the scope.
class WritableId {
public:
    explicit WritableId(bool& writable) : writable(writable) { writable = true; }
    // Sets false, not the earlier value, so two of these must not be nested: the end of the inner
    // one would lock the ID for the rest of the outer one.
    ~WritableId() { writable = false; }
    WritableId(const WritableId&) = delete;
    WritableId& operator=(const WritableId&) = delete;

private:
    bool& writable;
};

} // namespace

TRemoteUserForm::TRemoteUserForm(RemoteServerList& servers, QWidget* parent)
    : QDialog(parent), ComboBoxRemoteServer(new QComboBox), DBNavigator(new RecordNavigator),
      SpeedButtonRefresh(new QToolButton), DBCheckBoxGuest(new QCheckBox(QStringLiteral("Guest"))),
      DBCheckBoxLoginEnabled(new QCheckBox(QStringLiteral("Login"))), DBCheckBoxAdmin(new QCheckBox(QStringLiteral("Admin"))),
      DBGridUserTable(new QTableView), DataSourceUserTable(new DataSet(this)), servers(servers)
{
    setWindowTitle(QStringLiteral("Remote Users"));
    resize(formWidth, formHeight);
    DBNavigator->setDataSet(DataSourceUserTable);
    DBNavigator->ButtonRefresh->hide(); // the window's own refresh reads the server
    SpeedButtonRefresh->setText(QStringLiteral("Refresh"));
    SpeedButtonRefresh->setToolTip(QStringLiteral("Refresh"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(DBNavigator);
    bar->addWidget(SpeedButtonRefresh);
    for (QCheckBox* box : {DBCheckBoxGuest, DBCheckBoxLoginEnabled, DBCheckBoxAdmin})
        bar->addWidget(box);
    bar->addStretch();

    std::vector<DataSetCellDelegate::Column> edited;
    for (const TextField& field : textFields)
        edited.push_back({field.column, field.size});
    DBGridUserTable->setItemDelegate(new DataSetCellDelegate(*DataSourceUserTable, edited, DBGridUserTable));
    DBGridUserTable->setSelectionMode(QAbstractItemView::SingleSelection);
    DataSourceUserTable->bindGrid(DBGridUserTable);
    // While the table is closed the grid shows its columns without rows.
    closedColumns = new QStandardItemModel(0, static_cast<int>(std::size(textFields)), this);
    for (std::size_t i = 0; i < std::size(textFields); ++i)
        closedColumns->setHeaderData(static_cast<int>(i), Qt::Horizontal, QString::fromLatin1(textFields[i].column));

    auto* whole = new QVBoxLayout(this);
    whole->addWidget(ComboBoxRemoteServer);
    whole->addLayout(bar);
    whole->addWidget(DBGridUserTable, 1);
    // Wide enough for the columns before it first shows, so that no login dialog
    // that its first load shows comes before the window's own size.
    showClosedColumns();

    // Qt sends activated only for a choice by the user, so filling the box in FormShow loads
    // nothing; FormShow calls the change handler itself.
    connect(ComboBoxRemoteServer, &QComboBox::activated, this,
            [this] { showingFailure([this] { ComboBoxRemoteServerChange(); }); });
    connect(SpeedButtonRefresh, &QToolButton::clicked, this,
            [this] { showingFailure([this] { SpeedButtonRefreshClick(); }); });
    QCheckBox* boxes[] = {DBCheckBoxGuest, DBCheckBoxLoginEnabled, DBCheckBoxAdmin};
    // Box i belongs to flagFields[i], so both lists must keep the same order, here and in
    // showFlags. Qt does not send clicked for setChecked, so showFlags can set the boxes without
    // writing to the row.
    for (std::size_t i = 0; i < std::size(flagFields); ++i)
        connect(boxes[i], &QCheckBox::clicked, this, [this, i](bool checked) {
            showingFailure(
                [&] { DataSourceUserTable->setField(flagFields[i].column, checked ? checkedFlag : uncheckedFlag); });
            // The click has already changed the box; when setField failed, this puts it back to
            // what the row holds.
            showFlags();
        });
    DataSourceUserTable->afterInsert = [this] { ClientDataSetUserTableAfterInsert(); };
    DataSourceUserTable->beforePost = [this] { ClientDataSetUserTableBeforePost(); };
    DataSourceUserTable->beforeDelete = [this] { ClientDataSetUserTableBeforeDelete(); };
    DataSourceUserTable->afterScroll = [this] {
        const int row = DataSourceUserTable->row();
        // The grid follows the data set here. The column is at least 1 because column 0 is the
        // hidden ID; without a current cell, -1 becomes 1, VORNAME.
        if (ClientDataSetUserTable && row >= 0 && row != DBGridUserTable->currentIndex().row())
            DBGridUserTable->setCurrentIndex(
                ClientDataSetUserTable->index(row, std::max(DBGridUserTable->currentIndex().column(), 1)));
    };
    DataSourceUserTable->changed = [this] {
        DBNavigator->updateButtons();
        showFlags();
    };
    showFlags();
}

// The users' table has no parent to delete it, and it must go before the in-memory database, a
// member that is destroyed after this body.
TRemoteUserForm::~TRemoteUserForm() { closeDataSet(); }

void TRemoteUserForm::showModalForServers()
{
    // Tested before the window shows, because FormShow uses the box's index to look up a server,
    // and an empty box has index -1.
    if (servers.serverList().size() == 0) {
        frond::messageBox({QString::fromLatin1(noServerText), QStringLiteral("Ledra"), frond::buttonOk,
                           frond::BoxIcon::information});
        return;
    }
    frond::showModal(*this);
}

void TRemoteUserForm::FormShow()
{
    fillServerComboBox(ComboBoxRemoteServer, servers, 0);
    ComboBoxRemoteServerChange();
}

void TRemoteUserForm::FormHide() { closeDataSet(); }

void TRemoteUserForm::ComboBoxRemoteServerChange()
{
    // The old rows go before serverId changes, so that no open row of the former server is left
    // when service() begins to answer for the new one.
    closeDataSet();
    serverId = servers.serverList().elementAt(static_cast<uint32_t>(ComboBoxRemoteServer->currentIndex())).id;
    createDataSet();
}

void TRemoteUserForm::SpeedButtonRefreshClick()
{
    closeDataSet();
    createDataSet();
}

void TRemoteUserForm::ClientDataSetUserTableAfterOpen() { loadUsers(); }

void TRemoteUserForm::ClientDataSetUserTableAfterInsert()
{
    // Defaults for a row the user adds: login allowed, no guest, no administrator, no group.
    // loadUsers writes these four fields itself, so they do not affect loaded users.
    DataSourceUserTable->setField("GUEST", uncheckedFlag);
    DataSourceUserTable->setField("LOGINENABLED", checkedFlag);
    DataSourceUserTable->setField("ADMINISTRATOR", uncheckedFlag);
    DataSourceUserTable->setField(isGroupColumn, "");
}

void TRemoteUserForm::loadUsers()
{
    const WritableId writable(idWritable);
    // Set before the first insert: ClientDataSetUserTableBeforePost returns at once while it is 1,
    // otherwise each user just read would be sent back to the server.
    Tag = 1;
    try {
        qor::Array<UserRecord_t> records;
        LedraService& remote = service();
        // The whole answer is read into records before the first row is made. A failure up to here
        // leaves the table empty; one in the loop leaves the rows posted so far.
        LedraService::readUserRecords(records, remote.sGetUserTable());
        for (uint32_t i = 0; i < records.size(); ++i) {
            UserRecord_t& record = records.elementAt(i);
            record.password = qor::STRING(); // never kept
            DataSourceUserTable->insert();
            DataSourceUserTable->setField(idColumn, record.id);
            for (const TextField& field : textFields)
                DataSourceUserTable->setField(field.column, qor::vcl::toQString(record.*field.text));
            for (const FlagField& flag : flagFields)
                DataSourceUserTable->setField(flag.column, loadedFlag(record.*flag.text));
            DataSourceUserTable->setField(isGroupColumn, qor::vcl::toQString(record.is_group));
            DataSourceUserTable->post();
        }
    } catch (...) {
        // Tag has no guard object, so it is reset on both ways out. Left at 1, later edits would
        // be posted in the grid without reaching the server.
        Tag = 0;
        rethrowRemoteFailure();
    }
    Tag = 0;
    DataSourceUserTable->first();
}

void TRemoteUserForm::ClientDataSetUserTableBeforePost()
{
    // This return must stay ahead of the WritableId below. loadUsers holds one of its own, and the
    // end of a second one would lock the ID for the users still to be loaded.
    if (Tag != 0)
        return;
    const WritableId writable(idWritable);
    UserRecord_t user;
    // Nothing has written the ID of a row the user added, so toInt gives 0 for it; a loaded user
    // keeps the server's id.
    user.id = DataSourceUserTable->field(idColumn).toInt();
    for (const TextField& field : textFields) {
        const QString text = DataSourceUserTable->field(field.column).toString();
        // All text fields are checked before the server is called, so a refused row is not sent.
        // The message names the column as the grid's title does; EMAIL is the one field marked as
        // required.
        if (const QString refusal = fieldRefusal(field.column, text, field.size, field.required); !refusal.isEmpty())
            throw qor::vcl::DatabaseError(refusal.toUtf8().constData(), "");
        user.*field.text = qor::vcl::fromQString(text);
    }
    for (const FlagField& flag : flagFields)
        user.*flag.text = postedFlag(DataSourceUserTable->field(flag.column).toString());
    user.is_group = qor::vcl::fromQString(DataSourceUserTable->field(isGroupColumn).toString());
    try {
        // Writing the answered id needs the WritableId above; without it the table's setData
        // refuses the ID column.
        DataSourceUserTable->setField(idColumn, service().sUpdateUser(user));
    } catch (...) {
        rethrowRemoteFailure();
    }
}

void TRemoteUserForm::ClientDataSetUserTableBeforeDelete()
{
    try {
        // Runs while the row is still current, so its ID can be read; an exception from the server
        // leaves before the row is removed.
        service().sDeleteUser(DataSourceUserTable->field(idColumn).toInt());
    } catch (...) {
        rethrowRemoteFailure();
    }
}

// Looks the service up on each call instead of keeping a pointer, because loading the server list
// again drops the services.
LedraService& TRemoteUserForm::service()
{
    LedraService* found = servers.getService(serverId);
    if (!found)
        throw qor::IndexError();
    return *found;
}

void TRemoteUserForm::createDataSet()
{
    closeDataSet();
    memory = std::make_unique<qor::vcl::MemoryDatabase>(std::initializer_list<const char*>{createTable});
    ClientDataSetUserTable = new UserTable(memory->connection(), idWritable);
    ClientDataSetUserTable->setTable(QString::fromLatin1(tableName));
    ClientDataSetUserTable->setEditStrategy(QSqlTableModel::OnManualSubmit);
    DataSourceUserTable->setTable(ClientDataSetUserTable);
    // The grid has shown closedColumns until now. Its selection model is fetched first, since
    // setModel replaces it without deleting it.
    QItemSelectionModel* closedSelection = DBGridUserTable->selectionModel();
    DBGridUserTable->setModel(ClientDataSetUserTable);
    delete closedSelection;
    // All columns are hidden first and fitColumns shows the text fields again, which leaves ID,
    // the three flags and IS_GROUP hidden.
    for (int column = 0; column < ClientDataSetUserTable->columnCount(); ++column)
        DBGridUserTable->setColumnHidden(column, true);
    std::vector<int> shown;
    for (const TextField& field : textFields)
        shown.push_back(ClientDataSetUserTable->fieldIndex(QLatin1String(field.column)));
    fitColumns(shown);
    connect(DBGridUserTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Equal rows mean that the data set moved first and the grid only followed it
                // through afterScroll.
                if (current.row() == DataSourceUserTable->row())
                    return;
                showingFailure([&] { DataSourceUserTable->moveTo(current.row()); });
            });
    DataSourceUserTable->open();
    // Called directly once the data set is open, as loadUsers inserts its rows through it.
    ClientDataSetUserTableAfterOpen();
}

// Undoes createDataSet: the data set and the grid let go of the table before it is deleted. It
// returns at once when no table is open, so createDataSet can call it again after its callers
// have.
void TRemoteUserForm::closeDataSet()
{
    if (!ClientDataSetUserTable)
        return;
    DataSourceUserTable->close();
    DataSourceUserTable->setTable(nullptr);
    QItemSelectionModel* selection = DBGridUserTable->selectionModel();
    showClosedColumns();
    delete selection;
    delete ClientDataSetUserTable;
    ClientDataSetUserTable = nullptr;
    // The table uses this database's connection, so the database goes only after the table is
    // deleted.
    memory.reset();
    showFlags();
}

void TRemoteUserForm::showClosedColumns()
{
    DBGridUserTable->setModel(closedColumns);
    std::vector<int> shown;
    for (int column = 0; column < closedColumns->columnCount(); ++column)
        shown.push_back(column);
    fitColumns(shown);
}

void TRemoteUserForm::fitColumns(const std::vector<int>& columns)
{
    // The fields' display widths, but never narrower than a column's title; the grid
    // at least as wide as its columns, the window grown (not shrunk) to it.
    const int characterWidth = DBGridUserTable->fontMetrics().averageCharWidth();
    int columnsWidth = DBGridUserTable->verticalHeader()->sizeHint().width() + 2 * DBGridUserTable->frameWidth() +
                       DBGridUserTable->verticalScrollBar()->sizeHint().width();
    // columns[i] is the grid's column for textFields[i], and its number depends on the model:
    // LAND, i = 4, is column 4 of closedColumns but column 5 of the users' table, where the ID
    // comes first.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        DBGridUserTable->setColumnHidden(columns[i], false);
        // With characters 7 pixels wide, LAND asks for 4 * 7 = 28 and gets its title's width if
        // that is more; VORNAME asks for 32 * 7 = 224.
        DBGridUserTable->setColumnWidth(columns[i],
                                        std::max(textFields[i].displayWidth * characterWidth,
                                                 DBGridUserTable->horizontalHeader()->sectionSizeHint(columns[i])));
        // The width is read back from the grid, because the header can hold a column to its own
        // limits.
        columnsWidth += DBGridUserTable->columnWidth(columns[i]);
    }
    DBGridUserTable->setMinimumWidth(columnsWidth);
    // expandedTo takes the larger value in each direction: a window of 629 by 338 with a hint of
    // 900 by 300 becomes 900 by 338.
    resize(size().expandedTo(sizeHint()));
}

void TRemoteUserForm::showFlags()
{
    QCheckBox* boxes[] = {DBCheckBoxGuest, DBCheckBoxLoginEnabled, DBCheckBoxAdmin};
    // Without a table or a current row the boxes are disabled and unchecked, and the && below
    // keeps the fields from being read.
    const bool onRow = ClientDataSetUserTable && DataSourceUserTable->row() >= 0;
    for (std::size_t i = 0; i < std::size(flagFields); ++i) {
        boxes[i]->setEnabled(onRow);
        boxes[i]->setChecked(onRow &&
                             DataSourceUserTable->field(flagFields[i].column).toString().startsWith(QLatin1Char('X')));
    }
}

void TRemoteUserForm::showEvent(QShowEvent* event)
{
    // Only a show made by the program loads the users; restoring a minimised window keeps the rows
    // and any edit in progress.
    if (!event->spontaneous()) {
        centreOnMainWindow(*this);
        showingFailure([this] { FormShow(); });
    }
    QDialog::showEvent(event);
}

void TRemoteUserForm::hideEvent(QHideEvent* event)
{
    // The counterpart of showEvent: a hide that comes from the window system, such as minimising,
    // leaves the table open, because the matching show would not load it again.
    if (!event->spontaneous())
        FormHide();
    QDialog::hideEvent(event);
}
