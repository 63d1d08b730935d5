/*
 * Shows two lists of reserved files and moves files between them by updating the database, then
 * reading both lists again. FormShow fills the models when the window is shown and after each
 * change; the button handlers take the current row's id from a model and act on that id. The
 * check-in loop lets events through while it runs, so it disables the buttons, and done takes the
 * disabled Close button as the sign that the window must stay open.
 */
#include "Source/Ledra/client/files/task_files_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>

#include <string>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/files/task_files_statements.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

using qor::STRING;
using qor::vcl::toQString;
using Field = TTaskFilesForm::Field;

namespace {

constexpr int gridWidth = 320;
constexpr int gridHeight = 260;

void setUpGrid(QTableView& grid, QStandardItemModel& rows)
{
    rows.setHeaderData(Field::PATH, Qt::Horizontal, QStringLiteral("File"));
    grid.setModel(&rows);
    // The model has to be set before this: a table view ignores a request to hide a column it does
    // not have yet.
    for (Field hidden : {Field::ID, Field::PARENTID, Field::NAME})
        grid.setColumnHidden(hidden, true);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.horizontalHeader()->setStretchLastSection(true);
    grid.setMinimumSize(gridWidth, gridHeight);
}

// The rows of the query, with PATH: the parent's display path, a backslash, the name.
void fill(QStandardItemModel& rows, qor::vcl::Query& query)
{
    // Removing the rows, and not clearing the model, keeps the columns, their titles and the
    // hidden state. It happens before the query opens, so a failing query leaves the list empty.
    rows.removeRows(0, rows.rowCount());
    query.open();
    while (query.next()) {
        const STRING name = query.getText("NAME");
        const int32_t parent = query.getInteger("PARENTID");
        // The four items follow the order of Field. The ids are kept as text, which idAt turns
        // back into numbers.
        rows.appendRow({new QStandardItem(QString::number(query.getInteger("ID"))), new QStandardItem(QString::number(parent)),
                        new QStandardItem(toQString(name)),
                        new QStandardItem(toQString(getItemPath(parent)) + QLatin1Char('\\') + toQString(name))});
    }
}

int currentRow(const QTableView& grid)
{
    // Without a current cell Qt gives an invalid index whose row is -1; that passes the comparison
    // and is returned as it is, so -1 stands for no row.
    const int row = grid.currentIndex().row();
    return row < grid.model()->rowCount() ? row : -1;
}

int32_t idAt(const QTableView& grid, int row) { return grid.model()->index(row, Field::ID).data().toInt(); }

// Disables the buttons while a loop that lets events through runs.
class ButtonsOff {
public:
    explicit ButtonsOff(std::initializer_list<QPushButton*> buttons) : buttons(buttons)
    {
        for (QPushButton* button : this->buttons)
            button->setEnabled(false);
    }
    // Runs also when an exception ends the loop, so a failed check-in does not leave the window
    // locked. It enables every button it was given, whatever its state was before.
    ~ButtonsOff()
    {
        for (QPushButton* button : buttons)
            button->setEnabled(true);
    }
    ButtonsOff(const ButtonsOff&) = delete;
    ButtonsOff& operator=(const ButtonsOff&) = delete;

private:
    std::vector<QPushButton*> buttons;
};

} // namespace

TTaskFilesForm::TTaskFilesForm(QWidget* parent)
    : QDialog(parent), Label1(new QLabel(QStringLiteral("Available Files:"))), DBGridOpen(new QTableView),
      OpenQuery(new QStandardItemModel(0, fieldCount, this)), Label2(new QLabel(QStringLiteral("Assigned Files:"))),
      DBGridSelected(new QTableView), SelectedQuery(new QStandardItemModel(0, fieldCount, this)),
      ButtonAdd(new QPushButton(QStringLiteral("Add >>"))), ButtonRemove(new QPushButton(QStringLiteral("Remove <<"))),
      CheckBoxBranch(new QCheckBox(QStringLiteral("Branch"))), ButtonCheckIn(new QPushButton(QStringLiteral("Check In"))),
      ButtonClose(new QPushButton(QStringLiteral("Close")))
{
    setWindowTitle(QStringLiteral("Task Files"));
    setUpGrid(*DBGridOpen, *OpenQuery);
    setUpGrid(*DBGridSelected, *SelectedQuery);
    // The widgets were made without a parent. The layout set on the dialog makes them its
    // children, so they are deleted with it; the two models are in no layout and have the dialog
    // as parent from the start.
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(ButtonAdd);
    middle->addWidget(ButtonRemove);
    middle->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBoxBranch);
    bottom->addStretch();
    bottom->addWidget(ButtonCheckIn);
    bottom->addWidget(ButtonClose);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(Label2, 0, 2);
    layout->addWidget(DBGridOpen, 1, 0);
    layout->addLayout(middle, 1, 1);
    layout->addWidget(DBGridSelected, 1, 2);
    layout->addLayout(bottom, 2, 0, 1, 3);
    // An exception must not pass through Qt's event loop, so each handler that works on the
    // database runs inside showingFailure.
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { showingFailure([this] { ButtonAddClick(); }); });
    connect(ButtonRemove, &QPushButton::clicked, this, [this] { showingFailure([this] { ButtonRemoveClick(); }); });
    connect(ButtonCheckIn, &QPushButton::clicked, this, [this] { showingFailure([this] { ButtonCheckInClick(); }); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
}

STRING TTaskFilesForm::checkInDescription(const THE_TASK& task)
{
    // The blank lines stand between the parts even when a part is empty. Task 7 named "Plan" with
    // no other text gives "Task 7: Plan" and six line breaks, which stripBlanks then takes off the
    // end.
    const std::string text = "Task " + std::to_string(task.ID) + ": " + task.getDisplayName().utf8Bytes() + "\n\n" +
                             task.description.utf8Bytes() + "\n\n" + task.EXTERNAL_REMARKS.utf8Bytes() + "\n\n" +
                             task.INTERNAL_REMARKS.utf8Bytes();
    STRING description = qor::vcl::fromQString(QString::fromStdString(text));
    description.stripBlanks();
    return description;
}

void TTaskFilesForm::FormShow()
{
    {
        // The block ends the first query before the second one is made.
        qor::vcl::Query open(repositoryDatabaseName, TaskFilesSql::openSql);
        open.setInteger("actUser", qor::vcl::currentUser.id);
        open.setText("actMachine", getComputerName());
        fill(*OpenQuery, open);
    }
    qor::vcl::Query selected(repositoryDatabaseName, TaskFilesSql::selectedSql);
    selected.setInteger("actTask", task ? task->ID : 0);
    fill(*SelectedQuery, selected);
    raise();
    activateWindow();
}

void TTaskFilesForm::FormClose()
{
    SelectedQuery->removeRows(0, SelectedQuery->rowCount());
    OpenQuery->removeRows(0, OpenQuery->rowCount());
}

void TTaskFilesForm::reload(QTableView& moved, int32_t movedId, QTableView& source, int sourceRow)
{
    // Painting is held back so that the user does not see both lists emptied and filled again.
    setUpdatesEnabled(false);
    FormShow();
    // The moved file is found by its id, since the lists are sorted by name and its new position
    // is not known. If the statement changed no row, the id is not in this list and the loop
    // selects nothing.
    for (int row = 0; row < moved.model()->rowCount(); ++row)
        if (idAt(moved, row) == movedId)
            moved.setCurrentIndex(moved.model()->index(row, Field::PATH));
    const int sourceRows = source.model()->rowCount();
    // The position is limited to the last row: after the last of five files has moved, row 4 no
    // longer exists and row 3 becomes current. An empty list gets no current row.
    if (sourceRows > 0)
        source.setCurrentIndex(source.model()->index(sourceRow < sourceRows ? sourceRow : sourceRows - 1, Field::PATH));
    setUpdatesEnabled(true);
}

void TTaskFilesForm::ButtonAddClick()
{
    const int row = currentRow(*DBGridOpen);
    if (row < 0 || !task)
        return;
    // The id is read before the reload, which deletes the model rows it comes from.
    const int32_t id = idAt(*DBGridOpen, row);
    qor::vcl::Query add(repositoryDatabaseName, TaskFilesSql::addSql);
    add.setInteger("theTask", task->ID);
    add.setInteger("theFile", id);
    add.setInteger("actUser", qor::vcl::currentUser.id);
    add.setText("actMachine", getComputerName());
    add.execute();
    reload(*DBGridSelected, id, *DBGridOpen, row);
}

void TTaskFilesForm::ButtonRemoveClick()
{
    const int row = currentRow(*DBGridSelected);
    if (row < 0 || !task)
        return;
    const int32_t id = idAt(*DBGridSelected, row);
    qor::vcl::Query remove(repositoryDatabaseName, TaskFilesSql::removeSql);
    remove.setInteger("theFile", id);
    remove.setInteger("theTask", task->ID);
    remove.execute();
    reload(*DBGridOpen, id, *DBGridSelected, row);
}

void TTaskFilesForm::ButtonCheckInClick()
{
    if (!task)
        return;
    // Lives to the end of the method, so the buttons stay disabled through the final FormShow as
    // well.
    const ButtonsOff off{ButtonAdd, ButtonRemove, ButtonCheckIn, ButtonClose};
    const STRING description = checkInDescription(*task);
    // Branch and description are fixed before the loop. The box itself is not disabled, so a click
    // on it during the run has no effect on the files still to come.
    const bool branch = CheckBoxBranch->isChecked();
    for (int row = 0; row < SelectedQuery->rowCount(); ++row) {
        const ItemPointer item = loadItem(idAt(*DBGridSelected, row));
        // An item that could not be loaded gives null here, as does one that is not a file; both
        // are passed over.
        auto* file = dynamic_cast<THE_FILE_BASE*>(item.get());
        if (file && file->isReservedByMe(true)) {
            file->checkIn(branch, description, STRING(), true);
            file->save();
        }
        // Lets the window repaint and answer between two files; it runs for the files passed over
        // too.
        QCoreApplication::processEvents();
    }
    FormShow();
}

void TTaskFilesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored; the lists are read when the program itself shows the dialog.
    if (!event->spontaneous())
        showingFailure([this] { FormShow(); });
}

// accept, reject and the close box all end here, so this one test covers each way of closing.
void TTaskFilesForm::done(int result)
{
    // Not while the check-in's loop runs: it lets the close box through.
    if (!ButtonClose->isEnabled())
        return;
    FormClose();
    QDialog::done(result);
}

TTaskFilesForm& taskFilesForm()
{
    return madeOnFirstUse<TTaskFilesForm>();
}
