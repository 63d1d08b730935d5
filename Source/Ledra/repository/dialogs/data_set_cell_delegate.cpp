/*
 * Edits the grid cells of a QSqlTableModel for a given list of columns. columnOf finds the list
 * entry of a cell by field name; createEditor takes the length limit from it and setModelData the
 * name to write under. The text goes to the row through the data set, not through the model Qt
 * passes in.
 */
#include "Source/Ledra/repository/dialogs/data_set_cell_delegate.h"

#include <QLineEdit>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <utility>

#include "Source/Ledra/repository/dialogs/data_set.h"
#include "Source/Ledra/repository/dialogs/record_navigator.h"

DataSetCellDelegate::DataSetCellDelegate(DataSet& rows, std::vector<Column> columns, QObject* parent)
    : QStyledItemDelegate(parent), rows(rows), columns(std::move(columns))
{
}

const DataSetCellDelegate::Column* DataSetCellDelegate::columnOf(const QModelIndex& index) const
{
    const auto* table = qobject_cast<const QSqlTableModel*>(index.model());
    if (!table)
        return nullptr;
    const QString name = table->record().fieldName(index.column());
    for (const Column& column : columns)
        if (name.compare(QLatin1String(column.name), Qt::CaseInsensitive) == 0)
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
    const auto* line = qobject_cast<QLineEdit*>(editor);
    const Column* column = columnOf(index);
    if (!line || !column)
        return;
    showingFailure([&] {
        // setField names no row and writes to the data set's current one, so the edited row must
        // be current first; a moveTo that throws skips the write.
        if (index.row() != rows.row())
            rows.moveTo(index.row());
        rows.setField(column->name, line->text());
    });
}
