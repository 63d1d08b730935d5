/*
 * Keeps one current row over a QSqlTableModel, moving between the states inactive, browsing,
 * editing and inserting. Typing in a bound line edit goes through setField, which starts editing
 * by itself; post submits the change and cancel drops it. Moving or inserting posts a pending
 * change first, while removing and refreshing cancel it. A table must be set before open, because
 * select uses the model unchecked.
 */
#include "Source/Ledra/repository/dialogs/data_set.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QSqlTableModel>

#include <algorithm>

#include "qor/vcl/models.h"

namespace {

constexpr const char* idColumn = "ID";

[[noreturn]] void refused(const QSqlTableModel& model) { qor::vcl::throwModelError(model); }

} // namespace

void DataSet::setTable(QSqlTableModel* table)
{
    // Closing comes first, so that pending edits are reverted in the old model while it is still
    // the one pointed to.
    close();
    model = table;
}

void DataSet::setReadOnly(bool readOnly)
{
    readOnlyRows = readOnly;
    for (auto& [edit, column] : bound)
        edit->setReadOnly(readOnly);
    notify();
}

int DataSet::rowCount() const { return model && current != inactive ? model->rowCount() : 0; }

void DataSet::select()
{
    if (!model->select())
        refused(*model);
    // Qt's SQL models may fetch rows in portions and count only those fetched; without this loop,
    // moveTo and rowOfId would miss the later rows.
    while (model->canFetchMore())
        model->fetchMore();
}

void DataSet::open()
{
    select();
    current = browsing;
    show(model->rowCount() > 0 ? 0 : -1);
}

void DataSet::close()
{
    if (current == inactive)
        return;
    model->revertAll(); // the rows stay in the model until it is read again
    current = inactive;
    position = -1;
    notify();
}

// Row -1 means no current row: field then gives invalid values, which empty the bound edits. The
// controls are loaded before afterScroll runs.
void DataSet::show(int row)
{
    position = row;
    original = row >= 0 ? model->record(row) : QSqlRecord();
    loadControls();
    if (afterScroll)
        afterScroll();
    notify();
}

void DataSet::moveTo(int row)
{
    if (current == inactive || row < 0 || row >= rowCount() || (row == position && current == browsing))
        return;
    if (current != browsing)
        post();
    if (beforeScroll)
        beforeScroll();
    show(row);
}

void DataSet::insert()
{
    if (current == inactive || readOnlyRows)
        return;
    if (current != browsing)
        post();
    if (beforeScroll)
        beforeScroll();
    const int row = model->rowCount();
    model->insertRow(row);
    position = row;
    original = QSqlRecord();
    // The state is set before afterInsert, so that setField in that callback writes default values
    // into the new row; the controls load afterwards and show them.
    current = inserting;
    if (afterInsert)
        afterInsert();
    loadControls();
    // The new row is the current one: what shows the current row follows it, and
    // nothing of the row left behind stays on show (or goes into the new row).
    if (afterScroll)
        afterScroll();
    notify();
}

void DataSet::edit()
{
    if (current != browsing || readOnlyRows || position < 0)
        return;
    current = editing;
    notify();
}

void DataSet::post()
{
    // A choice made in a cell's editor reaches the model only as the editor closes:
    // the navigator's buttons take no focus, so it is handed over here.
    for (QAbstractItemView* grid : grids) {
        const QModelIndex cell = grid->currentIndex();
        if (QWidget* editor = cell.isValid() ? grid->indexWidget(cell) : nullptr)
            grid->itemDelegateForIndex(cell)->setModelData(editor, grid->model(), cell);
    }
    if (current != editing && current != inserting)
        return;
    if (beforePost)
        beforePost();
    QVariant id = field(idColumn);
    const int before = position;
    const bool inserted = current == inserting;
    // A refusal throws with the state still editing or inserting, so the row can be corrected and
    // posted again, or cancelled.
    if (!model->submitAll())
        refused(*model);
    if (const auto* own = dynamic_cast<const qor::vcl::TableModel*>(model); inserted && own && !own->insertedKey().isNull())
        id = own->insertedKey();
    current = browsing;
    while (model->canFetchMore())
        model->fetchMore();
    // Submitting may read the table again and reorder it, so the row is looked up by its ID rather
    // than its old index.
    position = rowOfId(id);
    if (position < 0) // a table without ID
        position = std::min(before, model->rowCount() - 1);
    original = position >= 0 ? model->record(position) : QSqlRecord();
    if (afterPost)
        afterPost();
    show(position);
}

void DataSet::cancel()
{
    if (current != editing && current != inserting)
        return;
    const bool wasInserting = current == inserting;
    model->revertAll();
    current = browsing;
    int row = position;
    // Reverting takes the inserted row out: with 5 stored rows it stood at 5, and row 4 is shown;
    // an empty table gives -1.
    if (wasInserting || row >= model->rowCount())
        row = model->rowCount() - 1;
    show(row);
}

void DataSet::remove()
{
    if (current == inactive || readOnlyRows || position < 0)
        return;
    cancel();
    if (beforeDelete)
        beforeDelete();
    model->removeRow(position);
    if (!model->submitAll()) {
        // Without this the row would stay marked for deletion and could go with a later submit.
        model->revertAll();
        refused(*model);
    }
    while (model->canFetchMore())
        model->fetchMore();
    // The next row moves up into the freed index; deleting row 4 of 5 shows row 3, deleting the
    // sole row gives -1.
    show(std::min(position, model->rowCount() - 1));
}

void DataSet::refresh()
{
    if (current == inactive)
        return;
    cancel();
    const QVariant id = field(idColumn);
    select();
    const int row = rowOfId(id);
    show(row >= 0 ? row : (model->rowCount() > 0 ? 0 : -1));
}

QVariant DataSet::field(const char* column) const
{
    if (position < 0 || !model)
        return QVariant();
    return model->record(position).value(QString::fromLatin1(column));
}

QVariant DataSet::originalField(const char* column) const { return original.value(QString::fromLatin1(column)); }

void DataSet::setField(const char* column, const QVariant& value)
{
    if (position < 0)
        return;
    // While inserting, edit changes nothing and the value goes into the new row. If browsing
    // cannot turn into editing, the value is dropped.
    edit();
    if (current != editing && current != inserting)
        return;
    model->setData(model->index(position, model->fieldIndex(QString::fromLatin1(column))), value);
}

void DataSet::bind(QLineEdit* edit, const char* column)
{
    bound.emplace_back(edit, column);
    edit->setReadOnly(readOnlyRows);
    // textEdited fires for typing but not for setText, so loadControls does not start an edit. The
    // column pointer is kept, so it must outlive the connection, as a literal does.
    connect(edit, &QLineEdit::textEdited, this, [this, column](const QString& text) { setField(column, text); });
}

void DataSet::bindGrid(QAbstractItemView* grid) { grids.push_back(grid); }

void DataSet::loadControls()
{
    for (auto& [edit, column] : bound)
        edit->setText(field(column).toString());
}

void DataSet::notify()
{
    if (changed)
        changed();
}

int DataSet::rowOfId(const QVariant& id) const
{
    // Without this test a null ID would convert to 0 and could match a row.
    if (id.isNull())
        return -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->record(row).value(QString::fromLatin1(idColumn)).toLongLong() == id.toLongLong())
            return row;
    return -1;
}
