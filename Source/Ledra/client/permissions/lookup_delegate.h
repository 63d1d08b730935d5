#pragma once
// LookupDelegate: a grid column that holds an id and shows the name a list gives it,
// as a data-aware grid's lookup field does: the list is a query's model whose first
// column is the id and whose second the name. An id the list lacks shows an empty
// name (the row still shows and can be deleted). The cell's editor offers the list's
// names; the chosen one's id goes into the row through the data set, which starts an
// edit when it was browsing.

#include <QStyledItemDelegate>

class DataSet;
class QSqlQueryModel;

class LookupDelegate : public QStyledItemDelegate {
public:
    // The column's field in the data set's table; the list and the data set are not
    // owned and must outlive the delegate's use.
    LookupDelegate(DataSet& rows, const char* column, const QSqlQueryModel& list, QObject* parent);

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The chosen id into the row, only when it differs from the row's: an editor
    // opened and left as it was changes nothing.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    // The list's row of the id, -1 when none.
    int listRowOf(const QVariant& id) const;

    DataSet& rows;
    const char* column;
    const QSqlQueryModel& list;
};
