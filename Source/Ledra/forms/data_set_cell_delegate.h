#pragma once
// DataSetCellDelegate: the cell editors of a data-aware grid over a DataSet's table.
// An editor's value (whatever editor the column gets) goes into the row through the
// data set, the row made current first, as a data-aware grid's does, so that the row
// enters editing and post writes it; an unchanged value leaves the row as it is. A
// column given a size takes no more characters than it holds. A refused change is
// shown in the exception box.

#include <QStyledItemDelegate>

#include <vector>

class DataSet;

class DataSetCellDelegate : public QStyledItemDelegate {
public:
    // A column the grid edits, by its field name (in any case), and its size in
    // characters.
    struct Column {
        const char* name;
        int size;
    };

    // Every column of the table is edited, none bounded in size.
    DataSetCellDelegate(DataSet& rows, QObject* parent);
    // Only the columns listed are edited.
    DataSetCellDelegate(DataSet& rows, std::vector<Column> columns, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    // The column of the cell, or null for one the grid does not edit.
    const Column* columnOf(const QModelIndex& index) const;

    DataSet& rows;
    std::vector<Column> columns;
    bool everyColumn = false;
};
