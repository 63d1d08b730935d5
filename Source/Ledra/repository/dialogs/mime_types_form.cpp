/*
 * Edits the table i_mime_types in a grid with a navigator bar. The SQL model lives from FormShow
 * to FormClose, while the data set, the grid and their handlers last as long as the form. The data
 * set's current row leads: choosing a row in the grid moves the data set, and showCurrentRow
 * brings the grid to the data set's row after a scroll or a failed move. Cell edits go through the
 * data set too, and its beforePost handler normalises the values before they are posted.
 */
#include "Source/Ledra/repository/dialogs/mime_types_form.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QLineEdit>
#include <QShowEvent>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "qor/vcl/database.h"
#include "qor/vcl/qt_text.h"
#include "Source/Ledra/repository/dialogs/data_set.h"
#include "Source/Ledra/repository/dialogs/record_navigator.h"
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
// TableMimeTypesBeforePost compares this pointer, not the characters, with a field's column, so it
// must be taken from the entry in fields; an equal literal written elsewhere need not have the
// same address.
constexpr const char* extensionColumn = fields[0].column;

// The field shown in a column of the grid, or null.
const FieldDefinition* fieldOf(const QModelIndex& index)
{
    const auto* table = qobject_cast<const QSqlTableModel*>(index.model());
    if (!table)
        return nullptr;
    // Matched by name, so the order of the table's columns does not matter, and without regard to
    // case, because PostgreSQL folds unquoted names to lower case.
    const QString name = table->record().fieldName(index.column());
    for (const FieldDefinition& field : fields)
        if (name.compare(QLatin1String(field.column), Qt::CaseInsensitive) == 0)
            return &field;
    return nullptr;
}

// The grid's cells: editors that take no more characters than the field holds, and
// whose text goes into the row through the data set, as a data-aware grid's does.
class FieldDelegate : public QStyledItemDelegate {
public:
    FieldDelegate(DataSet& rows, QObject* parent) : QStyledItemDelegate(parent), rows(rows) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        const FieldDefinition* field = fieldOf(index);
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && field)
            line->setMaxLength(field->size);
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        const FieldDefinition* field = fieldOf(index);
        if (!line || !field)
            return;
        showingFailure([&] {
            // setField writes to the current row, so the data set first moves to the edited one;
            // if that throws, nothing is written.
            if (index.row() != rows.row())
                rows.moveTo(index.row());
            rows.setField(field->column, line->text());
        });
    }

private:
    DataSet& rows;
};

} // namespace

TMimeTypesForm::TMimeTypesForm(QWidget* parent, const qor::STRING& systemTable)
    : QDialog(parent), TableMimeTypes(new DataSet(this)), Panel1(new QWidget),
      DBNavigatorMimeTypes(new RecordNavigator), DBGridMimeTypes(new QTableView), lookups(systemTable)
{
    setWindowTitle(QStringLiteral("Mime Types"));
    auto* panel = new QVBoxLayout(Panel1);
    panel->addWidget(DBNavigatorMimeTypes);
    DBNavigatorMimeTypes->setDataSet(TableMimeTypes);

    // A view does not own its delegate, so the grid is made its parent to have it deleted.
    DBGridMimeTypes->setItemDelegate(new FieldDelegate(*TableMimeTypes, DBGridMimeTypes));
    TableMimeTypes->bindGrid(DBGridMimeTypes);
    DBGridMimeTypes->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(Panel1);
    whole->addWidget(DBGridMimeTypes, 1);

    TableMimeTypes->beforePost = [this] { TableMimeTypesBeforePost(); };
    TableMimeTypes->afterScroll = [this] { showCurrentRow(); };
    // A new row starts with its extension.
    TableMimeTypes->afterInsert = [this] {
        // The index is built from the data set's row, so the currentRowChanged handler finds the
        // rows equal and does not call moveTo while the new row is being filled.
        const QModelIndex extension =
            mimeTypesTable->index(TableMimeTypes->row(), mimeTypesTable->fieldIndex(QLatin1String(extensionColumn)));
        DBGridMimeTypes->setCurrentIndex(extension);
        DBGridMimeTypes->edit(extension);
    };
}

// The model has no parent, so it would leak if the form were destroyed while still open.
TMimeTypesForm::~TMimeTypesForm() { FormClose(); }

void TMimeTypesForm::FormShow()
{
    // A second showing without a close between would otherwise lose the earlier model.
    FormClose();
    mimeTypesTable = new QSqlTableModel(nullptr, qor::vcl::threadConnection(repositoryDatabaseName));
    // As PostgreSQL keeps the unquoted name (the model quotes it); SQLite ignores case.
    mimeTypesTable->setTable(QStringLiteral("i_mime_types"));
    // Edits stay in the model until they are submitted explicitly; the model does not write them
    // by itself when the grid's current row changes.
    mimeTypesTable->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // fieldIndex reads the model's record, which setTable has filled, so the table must be set
    // first.
    mimeTypesTable->setSort(mimeTypesTable->fieldIndex(QLatin1String(extensionColumn)), Qt::AscendingOrder);
    for (const FieldDefinition& field : fields)
        mimeTypesTable->setHeaderData(mimeTypesTable->fieldIndex(QLatin1String(field.column)), Qt::Horizontal,
                                      QString::fromLatin1(field.label));
    TableMimeTypes->setTable(mimeTypesTable);

    // This gives the grid a new selection model, which is why the connection below is made on each
    // showing.
    DBGridMimeTypes->setModel(mimeTypesTable);
    // The fields' display widths, but never narrower than a column's title; the grid
    // at least as wide as its columns.
    const int characterWidth = DBGridMimeTypes->fontMetrics().averageCharWidth();
    int columnsWidth = DBGridMimeTypes->verticalHeader()->sizeHint().width() + 2 * DBGridMimeTypes->frameWidth() +
                       DBGridMimeTypes->verticalScrollBar()->sizeHint().width();
    for (const FieldDefinition& field : fields) {
        const int column = mimeTypesTable->fieldIndex(QLatin1String(field.column));
        // With an average character width of 7, EXTENSION gets 10 * 7 = 70 pixels and MIMETYPE 80
        // * 7 = 560, unless a title needs more.
        DBGridMimeTypes->setColumnWidth(column, std::max(field.displayWidth * characterWidth,
                                                         DBGridMimeTypes->horizontalHeader()->sectionSizeHint(column)));
        columnsWidth += DBGridMimeTypes->columnWidth(column);
    }
    DBGridMimeTypes->setMinimumWidth(columnsWidth);
    // Choosing a row in the grid moves the table there (posting a change first).
    connect(DBGridMimeTypes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // showCurrentRow also changes the grid's current row and so comes back here; equal
                // rows end the round.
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
    // done, the destructor and FormShow may each call this, so a repeated call must do nothing.
    if (!mimeTypesTable)
        return;
    TableMimeTypes->setTable(nullptr);
    // Qt does not delete a view's old selection model when the model is replaced, so it is fetched
    // before setModel and deleted by hand. The data set and the grid both let go of the table
    // before it is deleted.
    QItemSelectionModel* selection = DBGridMimeTypes->selectionModel();
    DBGridMimeTypes->setModel(nullptr);
    delete selection;
    delete mimeTypesTable;
    mimeTypesTable = nullptr;
}

void TMimeTypesForm::TableMimeTypesBeforePost()
{
    // Only the extension goes through lowerCaseExtension. An empty text in either field is stored
    // as null, and a null reads back as an empty text, so it stays null.
    for (const FieldDefinition& field : fields) {
        QString text = TableMimeTypes->field(field.column).toString();
        if (field.column == extensionColumn)
            text = qor::vcl::toQString(lowerCaseExtension(qor::vcl::fromQString(text)));
        TableMimeTypes->setField(field.column, text.isEmpty() ? QVariant() : QVariant(text));
    }
}

void TMimeTypesForm::showCurrentRow()
{
    const int row = TableMimeTypes->row();
    if (!mimeTypesTable || row < 0 || row == DBGridMimeTypes->currentIndex().row())
        return;
    // Keeps the user's column; a grid without a current cell reports -1, which becomes column 0.
    const int column = std::max(DBGridMimeTypes->currentIndex().column(), 0);
    DBGridMimeTypes->setCurrentIndex(mimeTypesTable->index(row, column));
}

void TMimeTypesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // reloading then would drop the model along with an edit in progress.
    if (!event->spontaneous())
        showingFailure([this] { FormShow(); });
}

void TMimeTypesForm::done(int result)
{
    // accept and reject both end in done, so the model is released however the dialog is finished.
    FormClose();
    QDialog::done(result);
}
