/*
 * Routes what a grid's cell editor holds through the data set instead of straight into the model,
 * so that the row takes part in the data set's editing and posting. The cell's field name decides:
 * with everyColumn any named table field is taken, otherwise only one found by columnOf, whose
 * entry also gives the length limit.
 */
#include "Source/Ledra/forms/data_set_cell_delegate.h"

#include <QLineEdit>
#include <QMetaProperty>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <utility>

#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"

namespace {
// The field name of the cell's column, empty outside a table.
QByteArray fieldNameOf(const QModelIndex& index)
{
    // A model that is not itself a QSqlTableModel, such as a proxy, gives an empty name, and
    // setModelData then drops the value.
    const auto* table = qobject_cast<const QSqlTableModel*>(index.model());
    return table ? table->record().fieldName(index.column()).toLatin1() : QByteArray();
}
} // namespace

DataSetCellDelegate::DataSetCellDelegate(DataSet& rows, QObject* parent)
    : QStyledItemDelegate(parent), rows(rows), everyColumn(true)
{
}

DataSetCellDelegate::DataSetCellDelegate(DataSet& rows, std::vector<Column> columns, QObject* parent)
    : QStyledItemDelegate(parent), rows(rows), columns(std::move(columns))
{
}

const DataSetCellDelegate::Column* DataSetCellDelegate::columnOf(const QModelIndex& index) const
{
    const QByteArray name = fieldNameOf(index);
    for (const Column& column : columns)
        if (QString::fromLatin1(name).compare(QLatin1String(column.name), Qt::CaseInsensitive) == 0)
            return &column;
    return nullptr;
}

QWidget* DataSetCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    const Column* column = columnOf(index);
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && column)
        line->setMaxLength(column->size);
    return editor;
}

void DataSetCellDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    QByteArray name;
    if (everyColumn)
        name = fieldNameOf(index);
    else if (const Column* column = columnOf(index))
        name = column->name;
    if (name.isEmpty())
        return;
    // The user property is the editor's main value, such as the text of a QLineEdit.
    const QVariant value = editor->metaObject()->userProperty().read(editor);
    showingFailure([&] {
        // moveTo posts a change pending in another row first; if that throws, the new value is not
        // set.
        if (index.row() != rows.row())
            rows.moveTo(index.row());
        if (rows.field(name.constData()) != value)
            rows.setField(name.constData(), value);
    });
}
