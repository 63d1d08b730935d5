/*
 * Lists the due reminders and leads from a listed one to its place in the main window. requery
 * loads the rows, adds the calculated columns and works out path, date text and visibility for
 * each row; a proxy then passes the visible rows and the shown columns to the grid. queryOpen
 * tells whether rows are loaded: checks and showings reuse them, the refresh button forces a new
 * query, and hiding the window drops them. Grid rows and query rows are numbered differently, so a
 * grid row is mapped through the proxy before it is used on the query.
 */
#include "Source/Ledra/forms/reminder_files_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>
#include <vector>

#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/reminder_files_statements.h"
#include "Source/Ledra/forms/user_combo.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/repository/items/reminder_date.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/models.h"
#include "qor/vcl/qt_text.h"

using qor::vcl::toQString;
using Field = TReminderFilesForm::Field;

namespace {

// The shown fields: label and display width in characters.
struct ShownField {
    Field field;
    const char* label;
    int displayWidth;
};
// The order must be that of the columns in the query: the proxy keeps the query's order, while
// requery takes the position here as the grid's column number.
constexpr ShownField shownFields[] = {
    {Field::Name, "Name", 32},
    {Field::PATH, "Path", 56},
    {Field::Reminder, "Reminder", 24},
};

// The query's rows, the calculated fields of each row kept beside them, and whether
// the user may see the row's item.
class ReminderQuery : public QSqlQueryModel {
public:
    explicit ReminderQuery(QObject* parent) : QSqlQueryModel(parent) {}

    // After the query ran: the calculated columns in their places, all rows hidden
    // until they are worked out.
    void addCalculatedFields()
    {
        // Each insertion shifts the columns from its place on, so the two must be made in this
        // order to land at their Field numbers.
        insertColumn(Field::PATH);
        insertColumn(Field::Reminder);
        for (const ShownField& shown : shownFields)
            setHeaderData(shown.field, Qt::Horizontal, QString::fromLatin1(shown.label));
        // The entries start with visible false, so a row stays hidden until setCalculated is
        // called for it.
        calculated.assign(static_cast<std::size_t>(rowCount()), Calculated{});
    }
    void setCalculated(int row, const QString& path, const QString& reminder, bool visible)
    {
        // The row is not checked here; it must be below the row count that addCalculatedFields
        // found.
        calculated[static_cast<std::size_t>(row)] = {path, reminder, visible};
    }
    bool isVisibleRow(int row) const
    {
        // Between the query's run and addCalculatedFields the vector is empty, so the bounds check
        // hides the rows that have no entry yet.
        return row >= 0 && static_cast<std::size_t>(row) < calculated.size() && calculated[static_cast<std::size_t>(row)].visible;
    }
    void close()
    {
        clear();
        calculated.clear();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const bool calculatedField = index.column() == Field::PATH || index.column() == Field::Reminder;
        // The base class has no query data for inserted columns, so these two are answered from
        // the vector and the others are passed on.
        if (!calculatedField)
            return QSqlQueryModel::data(index, role);
        if (role != Qt::DisplayRole || static_cast<std::size_t>(index.row()) >= calculated.size())
            return QVariant();
        const Calculated& row = calculated[static_cast<std::size_t>(index.row())];
        return index.column() == Field::PATH ? row.path : row.reminder;
    }

private:
    struct Calculated {
        QString path;
        QString reminder;
        bool visible = false;
    };
    std::vector<Calculated> calculated;
};

// The rows of the items the user may see, with the shown fields only.
class ShownRows : public QSortFilterProxyModel {
public:
    ShownRows(ReminderQuery* query, QObject* parent) : QSortFilterProxyModel(parent), query(query)
    {
        // The query pointer is already set by the initializer list, so filter calls that follow
        // from setting the source find it.
        setSourceModel(query);
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override { return query->isVisibleRow(sourceRow); }
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex&) const override
    {
        for (const ShownField& shown : shownFields)
            if (shown.field == sourceColumn)
                return true;
        return false;
    }

private:
    ReminderQuery* query;
};

// The cast holds as long as QueryOpenFiles is the ReminderQuery that the form's constructor
// creates.
ReminderQuery& rowsOf(QSqlQueryModel* model) { return *static_cast<ReminderQuery*>(model); }

} // namespace

// DataSource is built from QueryOpenFiles, so QueryOpenFiles must be declared first, as members
// are initialized in the order of their declaration.
TReminderFilesForm::TReminderFilesForm()
    : QueryOpenFiles(new ReminderQuery(this)), DataSource(new ShownRows(&rowsOf(QueryOpenFiles), this)),
      DBGrid(new QTableView), Panel1(new QWidget), DBNavigator1(new GridNavigator), SpeedButton(new QToolButton)
{
    setWindowTitle(QStringLiteral("Reminder Files"));
    FormCreate();

    SpeedButton->setText(QString::fromUtf8("\xE2\x9F\xB3"));
    SpeedButton->setToolTip(QStringLiteral("Refresh"));
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(DBNavigator1);
    panel->addWidget(SpeedButton);
    panel->addStretch();

    DBGrid->setModel(DataSource);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setWordWrap(false);
    // Must follow setModel, because setView uses the grid's model and selection model at once.
    DBNavigator1->setView(DBGrid);
    const int characterWidth = DBGrid->fontMetrics().averageCharWidth();
    // The columns take 32 + 56 + 24 = 112 characters and 4 more are spare, so at 7 pixels a
    // character this is 812 plus the row header.
    int gridWidth = DBGrid->verticalHeader()->sizeHint().width() + 4 * characterWidth;
    for (const ShownField& shown : shownFields)
        gridWidth += shown.displayWidth * characterWidth;

    auto* whole = new QVBoxLayout(this);
    whole->addWidget(Panel1);
    whole->addWidget(DBGrid, 1);
    resize(gridWidth + whole->contentsMargins().left() + whole->contentsMargins().right(), 300);

    connect(SpeedButton, &QToolButton::clicked, this, [this] { showingFailure([this] { SpeedButtonClick(); }); });
    connect(DBGrid, &QTableView::doubleClicked, this, [this] { showingFailure([this] { DBGridDblClick(); }); });
}

TReminderFilesForm::~TReminderFilesForm() = default;

void TReminderFilesForm::FormCreate()
{
    setParent(nullptr);
    setWindowFlag(Qt::Window);
    // The main window's close ends the program also while the list shows.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void TReminderFilesForm::requery(bool force)
{
    // Rows already loaded are kept, so a reminder that has become due since then appears only
    // after a forced query or a reopening.
    if (!force && queryOpen)
        return;
    closeQuery();
    ReminderQuery& rows = rowsOf(QueryOpenFiles);
    qor::vcl::fillQueryModel(rows, repositoryDatabaseName, ReminderFilesSql::dueReminders,
                             {{QStringLiteral("now"), QVariant::fromValue<qlonglong>(reminderClockNow())}});
    queryOpen = true;
    rows.addCalculatedFields();
    // A failure part way would leave some rows worked out and others hidden. The query is closed,
    // so that the next call starts anew, and the caller gets the exception.
    try {
        for (int row = 0; row < rows.rowCount(); ++row)
            QueryOpenFilesCalcFields(row);
    } catch (...) {
        closeQuery();
        throw;
    }
    // setCalculated sends no signal, so the proxy, which may have filtered while the rows were
    // hidden, has to be told to filter again.
    DataSource->invalidate();
    // The grid's columns come anew with every query.
    const int characterWidth = DBGrid->fontMetrics().averageCharWidth();
    for (int column = 0; column < static_cast<int>(std::size(shownFields)); ++column)
        DBGrid->setColumnWidth(column, shownFields[column].displayWidth * characterWidth);
    // The bar listens to changes of the current row, not of the row count, so it is told here.
    DBNavigator1->updateButtons();
}

void TReminderFilesForm::QueryOpenFilesCalcFields(int row)
{
    ReminderQuery& rows = rowsOf(QueryOpenFiles);
    // Reads a field of this row from the query itself, since the proxy leaves out the id columns.
    const auto id = [&](Field field) { return rows.data(rows.index(row, field), Qt::DisplayRole); };
    const ItemPointer item = loadItem(id(Field::ID).toInt());
    // A row whose item cannot be loaded or has no permissions is still filled in, but marked as
    // not visible.
    rows.setCalculated(row, toQString(getItemPath(id(Field::ParentID).toInt())),
                       toQString(reminderDateText(id(Field::ReminderDate).toLongLong())),
                       item && item->permissions != 0);
}

void TReminderFilesForm::checkReminders()
{
    requery(false);
    if (DataSource->rowCount() == 0) {
        // A hidden window drops the empty result, so that the next check asks the database again.
        // A visible one keeps its empty list open.
        if (!isVisible())
            closeQuery();
        return;
    }
    // Showing leads to FormShow, whose requery(false) finds the query open and does not run it a
    // second time.
    show();
    qor::vcl::bringToFront(*DBGrid);
    raise();
    activateWindow();
    if (isVisible()) {
        raise();
        activateWindow();
        DBGrid->setFocus();
    }
}

// Gives a field of the row at this grid position, or -1 when there is none. If query rows 0 and 2
// are visible, grid row 1 is mapped to query row 2.
int32_t TReminderFilesForm::listedId(int row, Field field) const
{
    const QModelIndex shown = DataSource->index(row, 0);
    if (!shown.isValid())
        return -1;
    const int queryRow = DataSource->mapToSource(shown).row();
    return QueryOpenFiles->data(QueryOpenFiles->index(queryRow, field)).toInt();
}

void TReminderFilesForm::FormShow()
{
    // Loads the rows when the window is shown directly; after checkReminders they are already
    // there.
    requery(false);
    raise();
    activateWindow();
}

void TReminderFilesForm::FormHide() { closeQuery(); }

void TReminderFilesForm::SpeedButtonClick() { requery(true); }

void TReminderFilesForm::DBGridDblClick()
{
    // Without a current cell the row is -1 and nothing is opened.
    const int row = DBGrid->currentIndex().row();
    if (row < 0)
        return;
    // The parent that loadItem returns is held by a temporary, which lives until this call has
    // returned.
    showInMainWindow(loadItem(listedId(row, Field::ParentID)).get(), listedId(row, Field::ID));
}

void TReminderFilesForm::closeQuery()
{
    // Emptying the calculated entries too leaves the proxy no row to accept. The proxy and the bar
    // are then brought up to date, as in requery.
    rowsOf(QueryOpenFiles).close();
    queryOpen = false;
    DataSource->invalidate();
    DBNavigator1->updateButtons();
}

void TReminderFilesForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        showingFailure([this] { FormShow(); });
}

void TReminderFilesForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide, as when the window is minimized, keeps the rows, so the list is still
    // there when the window is restored.
    if (!event->spontaneous())
        FormHide();
}
