#pragma once
// DataSet: one table model edited a row at a time, as the forms' data-aware controls
// edit it: the current row, the states browsing, editing and inserting, the events
// the forms hang their rules on, and line edits bound to columns. Changes stay in the
// model until post writes them (the model's edit strategy must be OnManualSubmit).

#include <QObject>
#include <QSqlRecord>
#include <QVariant>

#include <functional>
#include <vector>

class QAbstractItemView;
class QLineEdit;
class QSqlTableModel;

class DataSet : public QObject {
public:
    enum State { inactive, browsing, editing, inserting };

    explicit DataSet(QObject* parent = nullptr) : QObject(parent) {}

    // The model edited (not owned); the data set is closed.
    void setTable(QSqlTableModel* model);
    QSqlTableModel* table() const { return model; }

    // Events. beforeInsert, beforePost and beforeDelete refuse by throwing; the rows
    // then stay as they are (a row still in editing for a post; no new row for an
    // insert).
    std::function<void()> beforeInsert;
    std::function<void()> afterInsert;
    // Before the current row changes to another or to a new one (a pending change
    // posted first); it refuses by throwing, and the row stays.
    std::function<void()> beforeScroll;
    std::function<void()> afterScroll;
    std::function<void()> beforePost;
    std::function<void()> afterPost;
    std::function<void()> beforeDelete;
    // After every change of state or row, for the navigator's buttons.
    std::function<void()> changed;

    // A read-only data set neither edits nor inserts nor deletes; its bound edits are
    // read-only.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnlyRows; }

    // Reads every row and stands on the first (row -1 when there is none).
    // DatabaseError when the table cannot be read.
    void open();
    void close();
    State state() const { return current; }
    int row() const { return position; }
    int rowCount() const;

    // Moving posts a pending change first. A move asked for while the data set changes
    // the model's rows (a grid following the model as it reads, writes or drops rows)
    // is ignored: the data set chooses the current row itself then.
    void first() { moveTo(0); }
    void prior() { moveTo(position - 1); }
    void next() { moveTo(position + 1); }
    void last() { moveTo(rowCount() - 1); }
    void moveTo(int row);

    // A new row at the end, in inserting (nothing when read-only): a pending change
    // posted, beforeInsert, then the row with afterInsert and afterScroll.
    void insert();
    // The current row into editing (nothing when read-only or not browsing).
    void edit();
    // Writes the change: the open cell editor of each grid (bindGrid) taken into the
    // row first, as a data-aware grid hands its cell over before the post; then
    // beforePost, the model's submit (DatabaseError with the
    // database's message when it refuses), the row found again by its key (a new row by
    // the key its model wrote it under, qor::vcl::TableModel::insertedKey), afterPost.
    void post();
    // Drops the change.
    void cancel();
    // Deletes the current row after beforeDelete. DatabaseError when the database
    // refuses; the row stays.
    void remove();
    // Reads the rows again, keeping the current row by its key.
    void refresh();

    // A column of the current row as edited so far, and as it was before the edit.
    QVariant field(const char* column) const;
    QVariant originalField(const char* column) const;
    // Sets a column of the current row, starting an edit when browsing.
    void setField(const char* column, const QVariant& value);

    // The edit shows the column of the current row; typing into it edits the row.
    void bind(QLineEdit* edit, const char* column);
    // A grid over the model, whose open cell editor post takes into the row (not
    // owned; it must outlive the data set's posts).
    void bindGrid(QAbstractItemView* grid);

private:
    void select();
    void show(int row);
    void loadControls();
    void notify();
    // The values that name the current row: its ID, or in a table without one the
    // columns of the table's primary key; empty when a value is missing.
    std::vector<QVariant> currentKey() const;
    // The row of the key, -1 when none (or the key is empty).
    int rowOfKey(const std::vector<QVariant>& key) const;
    std::vector<QString> keyColumns() const;

    QSqlTableModel* model = nullptr;
    State current = inactive;
    int position = -1;
    bool readOnlyRows = false;
    bool rowsChanging = false;
    QSqlRecord original;
    std::vector<std::pair<QLineEdit*, const char*>> bound;
    std::vector<QAbstractItemView*> grids;
};
