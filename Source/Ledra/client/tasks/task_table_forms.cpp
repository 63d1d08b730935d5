#include "Source/Ledra/client/tasks/task_table_forms.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QShowEvent>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/data_set_cell_delegate.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"

namespace {

constexpr int panelHeight = 41;

} // namespace

TTaskTableForm::TTaskTableForm(const char* caption, int width, int height, std::function<QSqlTableModel&()> table,
                               std::vector<GridColumn> columns)
    : Table(new DataSet(this)), Panel1(new QWidget), DBNavigator1(new RecordNavigator), DBGrid1(new QTableView),
      tableOfModule(std::move(table)), columns(std::move(columns))
{
    setWindowTitle(QString::fromLatin1(caption));
    resize(width, height);
    Panel1->setFixedHeight(panelHeight);
    auto* panel = new QHBoxLayout(Panel1);
    panel->addWidget(DBNavigator1);
    panel->addStretch();
    DBNavigator1->setDataSet(Table);

    DBGrid1->setItemDelegate(new DataSetCellDelegate(*Table, DBGrid1));
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->bindGrid(DBGrid1);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(Panel1);
    whole->addWidget(DBGrid1, 1);

    Table->afterScroll = [this] { showCurrentRow(); };
    // A new row starts in its first shown column.
    Table->afterInsert = [this] {
        for (const GridColumn& column : this->columns)
            if (!column.hidden) {
                const QModelIndex cell =
                    shown->index(Table->row(), shown->fieldIndex(QString::fromLatin1(column.column)));
                DBGrid1->setCurrentIndex(cell);
                DBGrid1->edit(cell);
                return;
            }
    };
}

TTaskTableForm::~TTaskTableForm() { FormClose(); }

void TTaskTableForm::FormShow()
{
    FormClose();
    QSqlTableModel& table = tableOfModule();
    Table->setTable(&table);
    DBGrid1->setModel(&table);
    shown = &table;
    // The columns' display widths, but never narrower than a column's title; the grid
    // at least as wide as its columns.
    const int characterWidth = DBGrid1->fontMetrics().averageCharWidth();
    for (int column = 0; column < table.columnCount(); ++column)
        DBGrid1->setColumnHidden(column, true);
    int columnsWidth = DBGrid1->verticalHeader()->sizeHint().width() + 2 * DBGrid1->frameWidth() +
                       DBGrid1->verticalScrollBar()->sizeHint().width();
    for (const GridColumn& column : columns) {
        const int index = table.fieldIndex(QString::fromLatin1(column.column));
        DBGrid1->setColumnHidden(index, column.hidden);
        if (column.hidden)
            continue;
        DBGrid1->setColumnWidth(index, std::max(column.displayWidth * characterWidth,
                                                DBGrid1->horizontalHeader()->sectionSizeHint(index)));
        columnsWidth += DBGrid1->columnWidth(index);
    }
    DBGrid1->setMinimumWidth(columnsWidth);
    // Choosing a row in the grid moves the table there (posting a change first).
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.row() == Table->row())
                    return;
                showingFailure([&] { Table->moveTo(current.row()); });
                showCurrentRow(); // back on the table's row when the move failed
            });
    Table->open();
    // Grown, not shrunk, to what the grid's columns need.
    resize(size().expandedTo(sizeHint()));
}

void TTaskTableForm::FormClose()
{
    if (!shown)
        return;
    Table->setTable(nullptr);
    QItemSelectionModel* selection = DBGrid1->selectionModel();
    DBGrid1->setModel(nullptr);
    delete selection;
    shown = nullptr;
}

void TTaskTableForm::showCurrentRow()
{
    const int row = Table->row();
    if (!shown || row < 0 || row == DBGrid1->currentIndex().row())
        return;
    const int column = std::max(DBGrid1->currentIndex().column(), 0);
    DBGrid1->setCurrentIndex(shown->index(row, column));
}

void TTaskTableForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        // Centred on the window it is opened from.
        if (const QWidget* over = QApplication::activeWindow(); over && over != this)
            move(over->geometry().center() - rect().center());
        showingFailure([this] { FormShow(); });
    }
    QDialog::showEvent(event);
}

void TTaskTableForm::done(int result)
{
    // A row still being edited is written as moving to another row writes it, so that
    // closing the window loses no typing; a row the table refuses keeps the window
    // open with the row in editing, to be corrected or cancelled.
    if (shown) {
        bool posted = false;
        showingFailure([this, &posted] {
            Table->post();
            posted = true;
        });
        if (!posted)
            return;
    }
    FormClose();
    QDialog::done(result);
}

TTaskTypesForm::TTaskTypesForm()
    : TTaskTableForm("Task Types", 589, 279, []() -> QSqlTableModel& { return ledraDataModule().TableTaskTypes(); },
                     {{"ID", 0, true}, {"TASK_TYPE", 16}, {"DESCRIPTION", 60}, {"DEFAULT_TYPE", 0}})
{
}

TTaskStatusForm::TTaskStatusForm()
    : TTaskTableForm("Task Status", 650, 284, []() -> QSqlTableModel& { return ledraDataModule().TableTaskStatus(); },
                     {{"ID", 3},
                      {"TASK_STATUS", 16},
                      {"DESCRIPTION", 45},
                      {"COMPLETED", 0},
                      {"DEFAULT_STATUS", 0},
                      {"IN_PROGRESS", 0}})
{
}

TTaskTypesForm& taskTypesForm()
{
    return madeOnFirstUse<TTaskTypesForm>();
}

TTaskStatusForm& taskStatusForm()
{
    return madeOnFirstUse<TTaskStatusForm>();
}
