/*
 * Keeps one current row of a table model and moves it between states: open leads from inactive to
 * browsing, edit or setField to editing, insert to inserting, and post or cancel back to browsing.
 * A change of row normally ends in show, which takes the row's original values, fills the bound
 * line edits and calls the forms' events. Reading and submitting renew the model's rows, so post
 * and refresh find the row again by its key values. Meanwhile rowsChanging makes moveTo ignore
 * grids that follow the model.
 */
#include "Source/Ledra/forms/data_set.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QSqlTableModel>

#include <algorithm>

#include "qor/vcl/models.h"

namespace {

constexpr const char* idColumn = "ID";

[[noreturn]] void refused(const QSqlTableModel& model) { qor::vcl::throwModelError(model); }

// Marks the model's rows as changing for a scope.
class Changing {
public:
    // The value before is put back, not false, so a nested scope does not end the outer one; a
    // throw out of the scope restores it too.
    explicit Changing(bool& flag) : flag(flag), before(flag) { flag = true; }
    ~Changing() { flag = before; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

private:
    bool& flag;
    const bool before;
};

} // namespace

void DataSet::setTable(QSqlTableModel* table)
{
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
    const Changing changing(rowsChanging);
    if (!model->select())
        refused(*model);
    // The model may fetch a large result in portions; rowCount and rowOfKey see only fetched rows,
    // so the rest is brought in here.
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
    {
        const Changing changing(rowsChanging);
        model->revertAll(); // the rows stay in the model until it is read again
    }
    current = inactive;
    position = -1;
    notify();
}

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
    // With 5 rows, next from row 4 asks for row 5 and prior from row 0 for -1; both are ignored. A
    // move to the current row counts only outside browsing, where it posts the change.
    if (rowsChanging || current == inactive || row < 0 || row >= rowCount() || (row == position && current == browsing))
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
    if (beforeInsert)
        beforeInsert();
    if (beforeScroll)
        beforeScroll();
    const int row = model->rowCount();
    {
        const Changing changing(rowsChanging);
        model->insertRow(row);
    }
    position = row;
    original = QSqlRecord();
    // Set before afterInsert, so that setField in the handler writes into the new row;
    // loadControls then shows those values.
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
    // The check follows the editors because handing a value over may itself start the edit that is
    // to be posted.
    if (current != editing && current != inserting)
        return;
    if (beforePost)
        beforePost();
    // Taken before the submit, which makes the model read its rows again. The key holds the edited
    // values, under which the row is then stored.
    std::vector<QVariant> key = currentKey();
    const int before = position;
    const bool inserted = current == inserting;
    {
        const Changing changing(rowsChanging);
        if (!model->submitAll())
            refused(*model);
        if (const auto* own = dynamic_cast<const qor::vcl::TableModel*>(model);
            inserted && own && !own->insertedKey().isNull())
            key = {own->insertedKey()};
        current = browsing;
        while (model->canFetchMore())
            model->fetchMore();
    }
    // Without a match the old place is kept within the rows: before 4 with 4 rows gives row 3, and
    // an empty table gives -1.
    position = rowOfKey(key);
    if (position < 0) // a row without a key to find it by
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
    {
        const Changing changing(rowsChanging);
        model->revertAll();
    }
    current = browsing;
    int row = position;
    // Dropping a new row leads to the last remaining one: with 5 stored rows the new one was row
    // 5, and row 4 becomes current.
    if (wasInserting || row >= model->rowCount())
        row = model->rowCount() - 1;
    show(row);
}

void DataSet::remove()
{
    if (current == inactive || readOnlyRows || position < 0)
        return;
    // Pending edits go first, since submitAll would write them along with the deletion.
    cancel();
    if (beforeDelete)
        beforeDelete();
    {
        const Changing changing(rowsChanging);
        model->removeRow(position);
        if (!model->submitAll()) {
            // Takes the deletion mark back, so that a later submit does not try it again.
            model->revertAll();
            refused(*model);
        }
        while (model->canFetchMore())
            model->fetchMore();
    }
    show(std::min(position, model->rowCount() - 1));
}

void DataSet::refresh()
{
    if (current == inactive)
        return;
    cancel();
    // Read after cancel and before select, so that the key is the stored one and not an edited
    // one.
    const std::vector<QVariant> key = currentKey();
    select();
    const int row = rowOfKey(key);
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
    edit();
    // Still browsing here means a read-only data set, where edit did nothing.
    if (current != editing && current != inserting)
        return;
    model->setData(model->index(position, model->fieldIndex(QString::fromLatin1(column))), value);
}

void DataSet::bind(QLineEdit* edit, const char* column)
{
    bound.emplace_back(edit, column);
    edit->setReadOnly(readOnlyRows);
    // textEdited comes from typing, not from setText, so loadControls starts no edit. The column
    // pointer itself is kept, so its text must outlive the binding.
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

std::vector<QString> DataSet::keyColumns() const
{
    if (model->record().indexOf(QString::fromLatin1(idColumn)) >= 0)
        return {QString::fromLatin1(idColumn)};
    return qor::vcl::primaryKeyColumns(*model);
}

std::vector<QVariant> DataSet::currentKey() const
{
    if (position < 0)
        return {};
    const QSqlRecord row = model->record(position);
    std::vector<QVariant> key;
    for (const QString& column : keyColumns()) {
        const QVariant value = row.value(column);
        if (value.isNull())
            return {};
        key.push_back(value);
    }
    return key;
}

int DataSet::rowOfKey(const std::vector<QVariant>& key) const
{
    if (key.empty())
        return -1;
    const std::vector<QString> columns = keyColumns();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QSqlRecord record = model->record(row);
        bool same = true;
        // Compared as text, so that a key held in another number type still matches: an int 7 and
        // a 64-bit 7 are both "7".
        for (std::size_t i = 0; i < columns.size() && same; ++i)
            same = record.value(columns[i]).toString() == key[i].toString();
        if (same)
            return row;
    }
    return -1;
}
