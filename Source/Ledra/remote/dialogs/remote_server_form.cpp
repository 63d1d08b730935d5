/*
 * Keeps two views of one table: a list in memory, which hands out a service per server, and an
 * editable model that exists only from FormShow to closeTable. Edits pass from the grid through
 * the data set to the model, which checks a row before writing it; the list learns of them when
 * FormClose loads it again. Grid and data set follow each other's current row, and comparisons of
 * the row numbers stop the echo. getService makes a service on demand and repeats the login dialog
 * while the server refuses.
 */
#include "Source/Ledra/remote/dialogs/remote_server_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QShowEvent>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "Source/Ledra/remote/field_rules.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/remote/remembered_logins.h"
#include "Source/Ledra/remote/remote_server_statements.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/data_set_cell_delegate.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/repository_database.h"
#include "frond/dialogs.h"
#include "qor/exceptions.h"
#include "qor/net/http_errors.h"
#include "qor/vcl/database.h"
#include "qor/vcl/models.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

namespace {

constexpr int formWidth = 802;
constexpr int formHeight = 330;
constexpr int panelHeight = 41;
constexpr int listGrowthStep = 32;
// Appended to the stored URL as it stands, with no slash put between: "repo/" gives
// "repo/service.php?wsdl", but "repo" gives "reposervice.php?wsdl".
constexpr const char* wsdlPath = "service.php?wsdl";
constexpr const char* loginCaption = "Login to ";
constexpr const char* serverTable = "REMOTE_SERVER";
constexpr const char* idColumn = "ID";

// The shown fields: column, label, size in characters (also their display width).
struct FieldDefinition {
    // Used as the table's column name and also as the parameter name of the insert statement, so
    // the two must agree.
    const char* column;
    const char* label;
    int size;
};
// The order matters: the first entry is the cell in which a new row starts editing.
constexpr FieldDefinition fields[] = {
    {"REMOTE_SERVER_NAME", "Server Name", 32},
    {"REMOTE_SERVER_URL", "Server URL", 255},
};
// The URL's column is shown narrower than it may hold.
constexpr int urlDisplayWidth = 80;

// REMOTE_SERVER as the window edits it: every row checked before it is written, a
// new one inserted under a key drawn again when another client took the row's own.
class RemoteServerTable : public qor::vcl::TableModel {
public:
    explicit RemoteServerTable(const QSqlDatabase& connection) : TableModel(nullptr, connection) {}

protected:
    // Replaces Qt's generated insert. Only the two shown columns are bound from the row; the ID
    // comes from insertWithNewKey and is handed back through setInsertedKey, as it may differ from
    // the one the row was given in the grid. A library exception becomes an error text and false,
    // the way Qt's submit expects a failure.
    bool insertRowIntoTable(const QSqlRecord& values) override
    {
        if (!accepted(values, true))
            return false;
        try {
            qor::vcl::Query insert(repositoryDatabaseName, RemoteServerSql::insertServer);
            for (const FieldDefinition& field : fields)
                insert.setText(field.column,
                               qor::vcl::fromQString(values.value(QString::fromLatin1(field.column)).toString()));
            setInsertedKey(qor::vcl::insertWithNewKey(insert, qor::vcl::NewKey(idColumn, serverTable, idColumn)));
        } catch (const qor::LibraryException& e) {
            setStatementError(e.what());
            return false;
        }
        return true;
    }

    bool updateRowInTable(int row, const QSqlRecord& values) override
    {
        return accepted(values, false) && QSqlTableModel::updateRowInTable(row, values);
    }

private:
    // The rules on the row's fields (on an update, on those it changes).
    bool accepted(const QSqlRecord& values, bool whole)
    {
        for (const FieldDefinition& field : fields) {
            const QString column = QString::fromLatin1(field.column);
            // On an update Qt marks only the changed columns as generated, so an untouched field
            // is not checked again. An insert checks both fields, which also catches one the user
            // never filled.
            if (!whole && !values.isGenerated(column))
                continue;
            const QString refusal = fieldRefusal(field.label, values.value(column).toString(), field.size, true);
            if (!refusal.isEmpty()) {
                setStatementError(refusal.toUtf8().constData());
                return false;
            }
        }
        return true;
    }
};

} // namespace

TRemoteServerForm::TRemoteServerForm(QWidget* parent)
    : QDialog(parent), DataSourceRemoteServer(new DataSet(this)), Panel1(new QWidget),
      DBNavigatorRemoteServer(new RecordNavigator), DBGridRemoteServer(new QTableView)
{
    setWindowTitle(QStringLiteral("Remote Server"));
    resize(formWidth, formHeight);
    servers.setGrowthStep(listGrowthStep);
    Panel1->setFixedHeight(panelHeight);
    auto* panel = new QHBoxLayout(Panel1);
    panel->addWidget(DBNavigatorRemoteServer);
    panel->addStretch();
    DBNavigatorRemoteServer->setDataSet(DataSourceRemoteServer);

    std::vector<DataSetCellDelegate::Column> edited;
    for (const FieldDefinition& field : fields)
        edited.push_back({field.column, field.size});
    DBGridRemoteServer->setItemDelegate(new DataSetCellDelegate(*DataSourceRemoteServer, edited, DBGridRemoteServer));
    DBGridRemoteServer->setSelectionMode(QAbstractItemView::SingleSelection);
    DataSourceRemoteServer->bindGrid(DBGridRemoteServer);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(Panel1);
    whole->addWidget(DBGridRemoteServer, 1);

    // The data set calls back here: a new row gets its key, and a move made with the navigator is
    // carried over to the grid.
    DataSourceRemoteServer->afterInsert = [this] { TableRemoteServerAfterInsert(); };
    DataSourceRemoteServer->afterScroll = [this] { showCurrentRow(); };
    // FormCreate
    loadServerList();
}

TRemoteServerForm::~TRemoteServerForm()
{
    // The model has no parent and the list holds plain pointers, so neither would be freed without
    // these two calls.
    closeTable();
    clearServerList();
}

// The pointer leads into the list itself, so it must not be kept across loadServerList or
// clearServerList.
RemoteServer* TRemoteServerForm::findServer(int serverId)
{
    for (uint32_t i = 0; i < servers.size(); ++i)
        if (servers.elementAt(i).id == serverId)
            return &servers.elementAt(i);
    return nullptr;
}

const RemoteServer* TRemoteServerForm::findServer(int serverId) const
{
    for (uint32_t i = 0; i < servers.size(); ++i)
        if (servers[i].id == serverId)
            return &servers[i];
    return nullptr;
}

LedraService* TRemoteServerForm::getService(int serverId)
{
    RemoteServer* server = findServer(serverId);
    if (!server)
        return nullptr;
    // The pointer is stored only after the constructor has succeeded; if it throws, service stays
    // null and the next call tries again.
    if (!server->service)
        server->service = std::make_unique<LedraService>(server->url + wsdlPath, "", "").release();
    // Tested on each call, not just after creation, so a login cancelled earlier is asked for
    // again at the next use.
    if (server->service->needsAuthorisation)
        logIn(*server);
    return server->service;
}

void TRemoteServerForm::logIn(RemoteServer& server)
{
    LedraService& service = *server.service;
    const RemoteLogin remembered = offeredLogin(server.name, server.url);
    frond::Credentials typed{qor::vcl::toQString(remembered.userName), qor::vcl::toQString(remembered.password)};
    const QString caption = QString::fromLatin1(loginCaption) + qor::vcl::toQString(server.name);
    // Ends when a load clears needsAuthorisation or the user cancels. Only the refusal is caught
    // below; another failure, such as a broken connection, leaves the loop and reaches
    // getService's caller.
    while (service.needsAuthorisation) {
        // The remembered login first; a refused one comes back with what was typed.
        typed.offered = true;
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

// Reads only what is already cached: it makes no service, sends no request and shows no login. A
// server not used since the list was loaded therefore counts as not connected.
bool TRemoteServerForm::isConnected(int serverId) const
{
    const RemoteServer* server = findServer(serverId);
    if (!server || !server->service)
        return false;
    const qor::net::ResponseCache& cache = server->service->responseCache;
    const int entry = cache.findElement(qor::CI_STRING(server->service->url));
    return entry >= 0 && cache[static_cast<uint32_t>(entry)].status == 200;
}

qor::STRING TRemoteServerForm::getServerUrl(int serverId) const
{
    const RemoteServer* server = findServer(serverId);
    return server ? server->url : qor::STRING();
}

void TRemoteServerForm::fillServerComboBox(QComboBox* comboBox, int selectedId)
{
    comboBox->clear();
    // With the ids 3, 5 and 9, a selectedId of 5 gives index 1, while 7 matches nothing and leaves
    // index 0.
    int selected = 0;
    for (uint32_t i = 0; i < servers.size(); ++i) {
        comboBox->addItem(qor::vcl::toQString(servers[i].name));
        if (servers[i].id == selectedId)
            selected = static_cast<int>(i);
    }
    comboBox->setCurrentIndex(servers.size() == 0 ? -1 : selected);
}

void TRemoteServerForm::loadServerList()
{
    // Emptied before the query runs, so a failing read leaves no old entries or services behind.
    clearServerList();
    qor::vcl::Query rows(repositoryDatabaseName, RemoteServerSql::selectServers);
    rows.open();
    while (rows.next()) {
        // Asking for the element just past the end grows the list by one.
        RemoteServer& server = servers.elementAt(servers.size());
        // The positions 0, 1 and 2 must match the column order of selectServers.
        server.id = rows.getInteger(0);
        server.name = rows.getText(1);
        server.url = rows.getText(2);
    }
}

void TRemoteServerForm::clearServerList()
{
    // An entry does not delete its service when it goes, so this must come before clear. Any
    // pointer got from getService dangles afterwards.
    for (uint32_t i = 0; i < servers.size(); ++i) {
        delete servers.elementAt(i).service;
        servers.elementAt(i).service = nullptr;
    }
    servers.clear();
}

void TRemoteServerForm::FormShow()
{
    // Drops the model of an earlier showing, so calling this twice leaks nothing.
    closeTable();
    TableRemoteServer = new RemoteServerTable(qor::vcl::threadConnection(repositoryDatabaseName));
    // As PostgreSQL keeps the unquoted name (the model quotes it); SQLite ignores case.
    TableRemoteServer->setTable(QStringLiteral("remote_server"));
    TableRemoteServer->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // fieldIndex needs the columns that setTable has read, so setTable comes first. setSort only
    // records the order and fetches no rows.
    TableRemoteServer->setSort(TableRemoteServer->fieldIndex(QLatin1String(idColumn)), Qt::AscendingOrder);
    DataSourceRemoteServer->setTable(TableRemoteServer);
    DBGridRemoteServer->setModel(TableRemoteServer);
    DBGridRemoteServer->setColumnHidden(TableRemoteServer->fieldIndex(QLatin1String(idColumn)), true);
    const int characterWidth = DBGridRemoteServer->fontMetrics().averageCharWidth();
    for (const FieldDefinition& field : fields) {
        const int column = TableRemoteServer->fieldIndex(QLatin1String(field.column));
        TableRemoteServer->setHeaderData(column, Qt::Horizontal, QString::fromLatin1(field.label));
        // The name column gets min(32, 80) = 32 average characters, the URL column min(255, 80) =
        // 80.
        DBGridRemoteServer->setColumnWidth(column, std::min(field.size, urlDisplayWidth) * characterWidth);
    }
    // Choosing a row in the grid moves the table there (posting a change first).
    connect(DBGridRemoteServer->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // showCurrentRow changes the grid's current index and so fires this signal again;
                // the rows are equal by then, and the cycle ends here.
                if (current.row() == DataSourceRemoteServer->row())
                    return;
                showingFailure([&] { DataSourceRemoteServer->moveTo(current.row()); });
                showCurrentRow(); // back on the table's row when the move failed
            });
    DataSourceRemoteServer->open();
}

void TRemoteServerForm::FormClose()
{
    // The list is read from the database, not from the model, so a row must have been posted
    // before this to appear in it.
    loadServerList();
    closeTable();
}

void TRemoteServerForm::TableRemoteServerAfterInsert()
{
    DataSourceRemoteServer->setField(idColumn, qor::vcl::nextKey(repositoryDatabaseName, serverTable, idColumn));
    const QModelIndex name =
        TableRemoteServer->index(DataSourceRemoteServer->row(), TableRemoteServer->fieldIndex(QLatin1String(fields[0].column)));
    // The data set already stands on the new row, so the grid's row signal causes no move and no
    // early post.
    DBGridRemoteServer->setCurrentIndex(name);
    if (isVisible()) // for the user's typing
        DBGridRemoteServer->edit(name);
}

void TRemoteServerForm::closeTable()
{
    if (!TableRemoteServer)
        return;
    // Users go before what they use: the data set and the grid let go of the model before it is
    // deleted. QTableView does not delete its old selection model when given another model, so
    // that is done by hand, which also ends the connection made in FormShow.
    DataSourceRemoteServer->setTable(nullptr);
    QItemSelectionModel* selection = DBGridRemoteServer->selectionModel();
    DBGridRemoteServer->setModel(nullptr);
    delete selection;
    delete TableRemoteServer;
    TableRemoteServer = nullptr;
}

void TRemoteServerForm::showCurrentRow()
{
    const int row = DataSourceRemoteServer->row();
    if (!TableRemoteServer || row < 0 || row == DBGridRemoteServer->currentIndex().row())
        return;
    // Keeps the user's column while the row changes; without a current cell the column is -1 and
    // becomes 0.
    const int column = std::max(DBGridRemoteServer->currentIndex().column(), 0);
    DBGridRemoteServer->setCurrentIndex(TableRemoteServer->index(row, column));
}

void TRemoteServerForm::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Running FormShow then would replace the model and lose a row still being edited.
    if (!event->spontaneous()) {
        centreOnMainWindow(*this);
        showingFailure([this] { FormShow(); });
    }
    QDialog::showEvent(event);
}

void TRemoteServerForm::done(int result)
{
    // A row still being edited is written as moving to another row writes it; one the
    // table refuses keeps the window open with the row in editing.
    if (TableRemoteServer) {
        // Set only after post has returned. showingFailure keeps the exception to itself, so the
        // flag is how the failure is noticed here.
        bool posted = false;
        showingFailure([this, &posted] {
            DataSourceRemoteServer->post();
            posted = true;
        });
        if (!posted)
            return;
    }
    showingFailure([this] { FormClose(); });
    // Does nothing after a successful FormClose. When loading the list failed, FormClose never
    // reached its own closeTable, and this call releases the model.
    closeTable();
    QDialog::done(result);
}
