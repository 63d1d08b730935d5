/*
 * Translates between the id a grid cell stores and the name a person sees, by searching the list's
 * rows. Painting and opening the editor go from id to list row; committing goes from the chosen
 * row back to the id. The editor's combo box runs on the same model, so its index is the list's
 * row number.
 */
#include "Source/Ledra/client/permissions/lookup_delegate.h"

#include <QComboBox>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"

namespace {

constexpr int idColumn = 0;
constexpr int nameColumn = 1;

} // namespace

LookupDelegate::LookupDelegate(DataSet& rows, const char* column, const QSqlQueryModel& list, QObject* parent)
    : QStyledItemDelegate(parent), rows(rows), column(column), list(list)
{
}

int LookupDelegate::listRowOf(const QVariant& id) const
{
    // A null converts to 0 and would otherwise match a list row whose id is 0.
    if (id.isNull())
        return -1;
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.record(row).value(idColumn).toLongLong() == id.toLongLong())
            return row;
    return -1;
}

QString LookupDelegate::displayText(const QVariant& value, const QLocale&) const
{
    const int row = listRowOf(value);
    return row < 0 ? QString() : list.record(row).value(nameColumn).toString();
}

QWidget* LookupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* names = new QComboBox(parent);
    names->setModel(const_cast<QSqlQueryModel*>(&list));
    names->setModelColumn(nameColumn);
    return names;
}

void LookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* names = qobject_cast<QComboBox*>(editor))
        names->setCurrentIndex(listRowOf(index.data(Qt::EditRole)));
}

void LookupDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    const auto* names = qobject_cast<QComboBox*>(editor);
    if (!names || names->currentIndex() < 0)
        return;
    const QVariant id = list.record(names->currentIndex()).value(idColumn);
    // List rows are compared, so an id the list lacks counts as -1 and differs from any choice.
    if (listRowOf(index.data(Qt::EditRole)) == names->currentIndex())
        return;
    showingFailure([&] {
        // The field is set on the data set's current row, which need not be the edited one.
        if (index.row() != rows.row())
            rows.moveTo(index.row());
        rows.setField(column, id);
    });
}
