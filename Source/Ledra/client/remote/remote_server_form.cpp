/*
 * Edits the server table a row at a time in a grid and loads the shared server list again on
 * closing. Each showing builds a new table model, gives it to the data set and the grid, and keeps
 * the current rows of those two in step in both directions. Rows are written through the model's
 * insert and update overrides, which check the fields first. Closing posts the row in editing, and
 * only when that succeeds is the list reloaded and the model deleted.
 */
#include "Source/Ledra/client/remote/remote_server_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QShowEvent>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "Source/Ledra/remote/field_rules.h"
#include "Source/Ledra/remote/remote_server_statements.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/data_set_cell_delegate.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/exceptions.h"
#include "qor/vcl/database.h"
#include "qor/vcl/models.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

namespace {

constexpr int formWidth = 802;
constexpr int formHeight = 330;
constexpr int panelHeight = 41;
constexpr const char* serverTable = "REMOTE_SERVER";
constexpr const char* idColumn = "ID";

// The shown fields: column, label, size in characters (also their display width).
struct FieldDefinition {
    const char* column;
    const char* label;
    int size;
};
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
    bool insertRowIntoTable(const QSqlRecord& values) override
    {
        // An insert checks both fields, also one the user left untouched, so that a missing name
        // or URL is found before the statement runs.
        if (!accepted(values, true))
            return false;
        try {
            qor::vcl::Query insert(repositoryDatabaseName, RemoteServerSql::insertServer);
            // The ID is not among these fields: the key of the stored row comes from
            // insertWithNewKey below.
            for (const FieldDefinition& field : fields)
                insert.setText(field.column,
                               qor::vcl::fromQString(values.value(QString::fromLatin1(field.column)).toString()));
            // The model is told the key that was really used, which can differ from the one the
            // row was given in TableRemoteServerAfterInsert.
            setInsertedKey(qor::vcl::insertWithNewKey(insert, qor::vcl::NewKey(idColumn, serverTable, idColumn)));
        } catch (const qor::LibraryException& e) {
            // QSqlTableModel learns of a failed insert by the false result, so a LibraryException
            // is turned into the model's error text here instead of passing through Qt's submit.
            setStatementError(e.what());
            return false;
        }
        return true;
    }

    bool updateRowInTable(int row, const QSqlRecord& values) override
    {
        // The && keeps a refused row from the base class, which would write it.
        return accepted(values, false) && QSqlTableModel::updateRowInTable(row, values);
    }

private:
    // The rules on the row's fields (on an update, on those it changes).
    bool accepted(const QSqlRecord& values, bool whole)
    {
        for (const FieldDefinition& field : fields) {
            const QString column = QString::fromLatin1(field.column);
            // Qt marks the fields changed by an update as generated. When only the URL was
            // changed, the name is skipped here and its stored value is not checked again.
            if (!whole && !values.isGenerated(column))
                continue;
            const QString refusal = fieldRefusal(field.label, values.value(column).toString(), field.size, true);
            if (!refusal.isEmpty()) {
                refuseRow(refusal.toUtf8().constData());
                return false;
            }
        }
        return true;
    }
};

} // namespace

TRemoteServerForm::TRemoteServerForm(RemoteServerList& servers, QWidget* parent)
    : QDialog(parent), DataSourceRemoteServer(new DataSet(this)), Panel1(new QWidget),
      DBNavigatorRemoteServer(new RecordNavigator), DBGridRemoteServer(new QTableView), servers(servers)
{
    setWindowTitle(QStringLiteral("Remote Server"));
    resize(formWidth, formHeight);
    Panel1->setFixedHeight(panelHeight);
    auto* panel = new QHBoxLayout(Panel1);
    panel->addWidget(DBNavigatorRemoteServer);
    panel->addStretch();
    DBNavigatorRemoteServer->setDataSet(DataSourceRemoteServer);

    std::vector<DataSetCellDelegate::Column> edited;
    // The delegate gets the full sizes, 32 and 255; the limit of 80 for display is applied in
    // FormShow alone.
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

    DataSourceRemoteServer->afterInsert = [this] { TableRemoteServerAfterInsert(); };
    DataSourceRemoteServer->afterScroll = [this] { showCurrentRow(); };
}

// The table model is created without a parent, so no QObject deletes it; the grid and the data set
// are still alive at this point, as closeTable needs.
TRemoteServerForm::~TRemoteServerForm() { closeTable(); }

void TRemoteServerForm::FormShow()
{
    // A second call would otherwise lose the pointer to the former model.
    closeTable();
    TableRemoteServer = new RemoteServerTable(qor::vcl::threadConnection(repositoryDatabaseName));
    // As PostgreSQL keeps the unquoted name (the model quotes it); SQLite ignores case.
    TableRemoteServer->setTable(QStringLiteral("remote_server"));
    // Changes stay in the model until they are submitted, so leaving a cell does not write it by
    // itself.
    TableRemoteServer->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // Field indexes are known only after setTable, so the sort and the column set-up have to
    // follow it.
    TableRemoteServer->setSort(TableRemoteServer->fieldIndex(QLatin1String(idColumn)), Qt::AscendingOrder);
    DataSourceRemoteServer->setTable(TableRemoteServer);
    // This gives the grid a new selection model, which is why the row connection below is made
    // again for each table.
    DBGridRemoteServer->setModel(TableRemoteServer);
    DBGridRemoteServer->setColumnHidden(TableRemoteServer->fieldIndex(QLatin1String(idColumn)), true);
    const int characterWidth = DBGridRemoteServer->fontMetrics().averageCharWidth();
    for (const FieldDefinition& field : fields) {
        const int column = TableRemoteServer->fieldIndex(QLatin1String(field.column));
        TableRemoteServer->setHeaderData(column, Qt::Horizontal, QString::fromLatin1(field.label));
        // The name gets min(32, 80) = 32 characters, the URL min(255, 80) = 80.
        DBGridRemoteServer->setColumnWidth(column, std::min(field.size, urlDisplayWidth) * characterWidth);
    }
    // Choosing a row in the grid moves the table there (posting a change first).
    connect(DBGridRemoteServer->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // showCurrentRow changes the grid's row too and so brings this signal back; equal
                // rows end the circle.
                if (current.row() == DataSourceRemoteServer->row())
                    return;
                showingFailure([&] { DataSourceRemoteServer->moveTo(current.row()); });
                showCurrentRow(); // back on the table's row when the move failed
            });
    DataSourceRemoteServer->open();
}

void TRemoteServerForm::FormClose()
{
    // Loading comes first, so an exception from it skips closeTable here; done() calls closeTable
    // once more for that case.
    servers.loadServerList();
    closeTable();
}

void TRemoteServerForm::TableRemoteServerAfterInsert()
{
    DataSourceRemoteServer->setField(idColumn, qor::vcl::nextKey(repositoryDatabaseName, serverTable, idColumn));
    const QModelIndex name =
        TableRemoteServer->index(DataSourceRemoteServer->row(), TableRemoteServer->fieldIndex(QLatin1String(fields[0].column)));
    DBGridRemoteServer->setCurrentIndex(name);
    if (isVisible()) // for the user's typing
        DBGridRemoteServer->edit(name);
}

// Detaches the table from the data set and the grid before deleting it, since both work on it.
// Without a table it does nothing, so it may be called repeatedly.
void TRemoteServerForm::closeTable()
{
    if (!TableRemoteServer)
        return;
    DataSourceRemoteServer->setTable(nullptr);
    // Fetched before the model changes, because a Qt view replaces its selection model in setModel
    // without deleting the old one.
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
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Opening the table again then would drop the row in editing.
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
        // Set only after post has returned, so it stays false when post threw and showingFailure
        // dealt with the exception.
        bool posted = false;
        showingFailure([this, &posted] {
            DataSourceRemoteServer->post();
            posted = true;
        });
        if (!posted)
            return;
    }
    showingFailure([this] { FormClose(); });
    closeTable();
    QDialog::done(result);
}
