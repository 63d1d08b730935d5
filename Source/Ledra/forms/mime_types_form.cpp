/*
 * Edits the MIME type table in a grid and keeps the grid's current row and the data set's row in
 * step. Each showing builds a new table model, gives it to the data set and the grid and then
 * opens it; closing takes it from both before deleting it. A row chosen in the grid moves the data
 * set, and a move of the data set moves the grid, each direction stopping once the rows agree.
 */
#include "Source/Ledra/forms/mime_types_form.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QShowEvent>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "qor/vcl/database.h"
#include "qor/vcl/qt_text.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/data_set_cell_delegate.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/repository_database.h"

namespace {

// The fields of the table: column, label, display width in characters, size.
struct FieldDefinition {
    const char* column;
    const char* label;
    int displayWidth;
    int size;
};
constexpr FieldDefinition fields[] = {
    {"EXTENSION", "Extension", 10, 16},
    {"MIMETYPE", "Mime Type", 80, 255},
};
// TableMimeTypesBeforePost compares this pointer with field.column by address, not by text, so it
// has to be taken from the array and not written as a second literal.
constexpr const char* extensionColumn = fields[0].column;

} // namespace

TMimeTypesForm::TMimeTypesForm(QWidget* parent, const qor::STRING& systemTable)
    : QDialog(parent), TableMimeTypes(new DataSet(this)), Panel1(new QWidget),
      DBNavigatorMimeTypes(new RecordNavigator), DBGridMimeTypes(new QTableView), lookups(systemTable)
{
    setWindowTitle(QStringLiteral("Mime Types"));
    auto* panel = new QVBoxLayout(Panel1);
    panel->addWidget(DBNavigatorMimeTypes);
    DBNavigatorMimeTypes->setDataSet(TableMimeTypes);

    DBGridMimeTypes->setItemDelegate(new DataSetCellDelegate(
        *TableMimeTypes, {{fields[0].column, fields[0].size}, {fields[1].column, fields[1].size}}, DBGridMimeTypes));
    TableMimeTypes->bindGrid(DBGridMimeTypes);
    DBGridMimeTypes->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(Panel1);
    whole->addWidget(DBGridMimeTypes, 1);

    TableMimeTypes->beforePost = [this] { TableMimeTypesBeforePost(); };
    TableMimeTypes->afterScroll = [this] { showCurrentRow(); };
    // A new row starts with its extension.
    TableMimeTypes->afterInsert = [this] {
        const QModelIndex extension =
            mimeTypesTable->index(TableMimeTypes->row(), mimeTypesTable->fieldIndex(QLatin1String(extensionColumn)));
        DBGridMimeTypes->setCurrentIndex(extension);
        DBGridMimeTypes->edit(extension);
    };
}

// The model is created without a parent, so a form destroyed while open deletes it here. After an
// earlier close the call returns at once.
TMimeTypesForm::~TMimeTypesForm() { FormClose(); }

void TMimeTypesForm::FormShow()
{
    // A showing that follows another without done() in between would otherwise lose the old model
    // undeleted.
    FormClose();
    mimeTypesTable = new QSqlTableModel(nullptr, qor::vcl::threadConnection(repositoryDatabaseName));
    // As PostgreSQL keeps the unquoted name (the model quotes it); SQLite ignores case.
    mimeTypesTable->setTable(QStringLiteral("i_mime_types"));
    // Edits stay in the model until they are submitted explicitly, so the data set decides when a
    // row is written.
    mimeTypesTable->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // This only notes the order for the next select. The table must be set before it, as
    // fieldIndex looks the name up in the table's record.
    mimeTypesTable->setSort(mimeTypesTable->fieldIndex(QLatin1String(extensionColumn)), Qt::AscendingOrder);
    for (const FieldDefinition& field : fields)
        mimeTypesTable->setHeaderData(mimeTypesTable->fieldIndex(QLatin1String(field.column)), Qt::Horizontal,
                                      QString::fromLatin1(field.label));
    TableMimeTypes->setTable(mimeTypesTable);

    // setModel gives the view a new selection model, so the connection below must follow it and is
    // made again at each showing.
    DBGridMimeTypes->setModel(mimeTypesTable);
    // The fields' display widths, but never narrower than a column's title; the grid
    // at least as wide as its columns.
    const int characterWidth = DBGridMimeTypes->fontMetrics().averageCharWidth();
    int columnsWidth = DBGridMimeTypes->verticalHeader()->sizeHint().width() + 2 * DBGridMimeTypes->frameWidth() +
                       DBGridMimeTypes->verticalScrollBar()->sizeHint().width();
    for (const FieldDefinition& field : fields) {
        const int column = mimeTypesTable->fieldIndex(QLatin1String(field.column));
        // With an average character width of 7, Extension gets 10 * 7 = 70 pixels and Mime Type 80
        // * 7 = 560, or the title's width where that is larger.
        DBGridMimeTypes->setColumnWidth(column, std::max(field.displayWidth * characterWidth,
                                                         DBGridMimeTypes->horizontalHeader()->sectionSizeHint(column)));
        columnsWidth += DBGridMimeTypes->columnWidth(column);
    }
    DBGridMimeTypes->setMinimumWidth(columnsWidth);
    // Choosing a row in the grid moves the table there (posting a change first).
    connect(DBGridMimeTypes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Ends the round trip: showCurrentRow sets the grid's row, which raises this
                // signal again with the row the data set already has.
                if (current.row() == TableMimeTypes->row())
                    return;
                showingFailure([&] { TableMimeTypes->moveTo(current.row()); });
                showCurrentRow(); // back on the table's row when the move failed
            });
    TableMimeTypes->open();
    // Grown, not shrunk, to what the grid's columns need.
    resize(size().expandedTo(sizeHint()));
}

void TMimeTypesForm::FormClose()
{
    if (!mimeTypesTable)
        return;
    TableMimeTypes->setTable(nullptr);
    // A view does not delete its old selection model when the model changes, so the pointer is
    // fetched before setModel replaces it and deleted after.
    QItemSelectionModel* selection = DBGridMimeTypes->selectionModel();
    DBGridMimeTypes->setModel(nullptr);
    delete selection;
    delete mimeTypesTable;
    mimeTypesTable = nullptr;
}

void TMimeTypesForm::TableMimeTypesBeforePost()
{
    for (const FieldDefinition& field : fields) {
        QString text = TableMimeTypes->field(field.column).toString();
        // An extension typed as "PDF" is stored as "pdf", while a MIME type keeps its case.
        if (field.column == extensionColumn)
            text = qor::vcl::toQString(lowerCaseExtension(qor::vcl::fromQString(text)));
        TableMimeTypes->setField(field.column, text.isEmpty() ? QVariant() : QVariant(text));
    }
}

void TMimeTypesForm::showCurrentRow()
{
    const int row = TableMimeTypes->row();
    // Nothing to do while the table is closed, while it has no current row, or when the grid is
    // already there.
    if (!mimeTypesTable || row < 0 || row == DBGridMimeTypes->currentIndex().row())
        return;
    // Keeps the user's column. Without a current cell column() is -1, which becomes 0.
    const int column = std::max(DBGridMimeTypes->currentIndex().column(), 0);
    DBGridMimeTypes->setCurrentIndex(mimeTypesTable->index(row, column));
}

void TMimeTypesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, as after minimizing. Opening the table anew
    // then would drop a change not yet posted.
    if (!event->spontaneous())
        showingFailure([this] { FormShow(); });
}

void TMimeTypesForm::done(int result)
{
    // OK, Cancel and the window's close button all end in done(), so the table is closed here
    // before the dialog hides.
    FormClose();
    QDialog::done(result);
}
