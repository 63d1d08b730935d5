#include "Source/Ledra/repository/dialogs/mime_types_form.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "frond/dialogs.h"
#include "qor/exceptions.h"
#include "qor/vcl/database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/qt_text.h"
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

// Editors of the grid that take no more characters than the field holds.
class SizedFieldDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() < int(std::size(fields)))
            line->setMaxLength(fields[index.column()].size);
        return editor;
    }
};

QToolButton* navigatorButton(const char* text, QHBoxLayout* bar)
{
    auto* button = new QToolButton;
    button->setText(QString::fromLatin1(text));
    bar->addWidget(button);
    return button;
}

// Shows the failure of a navigator's action in an error box.
template <class Action>
void reporting(Action action)
{
    try {
        action();
    } catch (const qor::LibraryException& e) {
        frond::messageBox({QString::fromUtf8(e.what()), QStringLiteral("Error"), frond::buttonOk, frond::BoxIcon::error});
    }
}

// The model's own failure as the database layer's.
void check(bool done, const QSqlTableModel& model)
{
    if (!done)
        throw qor::vcl::DatabaseError(qor::vcl::DatabaseError::queryFailed, "I_MIME_TYPES",
                                      qor::vcl::fromQString(model.lastError().text()));
}

// The table's name as the connection lists it: PostgreSQL keeps unquoted names in
// lower case, and the table model quotes the name it is given.
QString listedTableName(const QSqlDatabase& connection, const QString& name)
{
    for (const QString& table : connection.tables())
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return name;
}

} // namespace

TMimeTypesForm::TMimeTypesForm(QWidget* parent, const qor::STRING& systemTable)
    : QDialog(parent), Panel1(new QWidget), DBNavigatorMimeTypes(new QWidget), DBGridMimeTypes(new QTableView),
      lookups(systemTable)
{
    setWindowTitle(QStringLiteral("Mime Types"));
    auto* bar = new QHBoxLayout(DBNavigatorMimeTypes);
    bar->setContentsMargins(0, 0, 0, 0);
    ButtonFirst = navigatorButton("First", bar);
    ButtonPrior = navigatorButton("Prior", bar);
    ButtonNext = navigatorButton("Next", bar);
    ButtonLast = navigatorButton("Last", bar);
    ButtonInsert = navigatorButton("Insert", bar);
    ButtonDelete = navigatorButton("Delete", bar);
    ButtonPost = navigatorButton("Post", bar);
    ButtonCancel = navigatorButton("Cancel", bar);
    ButtonRefresh = navigatorButton("Refresh", bar);
    auto* panel = new QHBoxLayout(Panel1);
    panel->addWidget(DBNavigatorMimeTypes);
    panel->addStretch();

    DBGridMimeTypes->setItemDelegate(new SizedFieldDelegate(DBGridMimeTypes));
    DBGridMimeTypes->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridMimeTypes->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(Panel1);
    whole->addWidget(DBGridMimeTypes, 1);

    connect(ButtonFirst, &QToolButton::clicked, this, [this] { moveTo(0); });
    connect(ButtonPrior, &QToolButton::clicked, this, [this] { moveTo(DBGridMimeTypes->currentIndex().row() - 1); });
    connect(ButtonNext, &QToolButton::clicked, this, [this] { moveTo(DBGridMimeTypes->currentIndex().row() + 1); });
    connect(ButtonLast, &QToolButton::clicked, this, [this] { moveTo(TableMimeTypes ? TableMimeTypes->rowCount() - 1 : -1); });
    connect(ButtonInsert, &QToolButton::clicked, this, [this] { NavigatorInsert(); });
    connect(ButtonDelete, &QToolButton::clicked, this, [this] { NavigatorDelete(); });
    connect(ButtonPost, &QToolButton::clicked, this, [this] { NavigatorPost(); });
    connect(ButtonCancel, &QToolButton::clicked, this, [this] {
        if (TableMimeTypes)
            TableMimeTypes->revertAll();
    });
    connect(ButtonRefresh, &QToolButton::clicked, this, [this] {
        reporting([this] {
            if (TableMimeTypes)
                check(TableMimeTypes->select(), *TableMimeTypes);
        });
    });
}

TMimeTypesForm::~TMimeTypesForm() = default;

void TMimeTypesForm::FormShow()
{
    FormClose();
    const QSqlDatabase connection = qor::vcl::threadConnection(repositoryDatabaseName);
    TableMimeTypes = new QSqlTableModel(this, connection);
    TableMimeTypes->setTable(listedTableName(connection, QStringLiteral("I_MIME_TYPES")));
    TableMimeTypes->setEditStrategy(QSqlTableModel::OnManualSubmit);
    TableMimeTypes->setSort(TableMimeTypes->fieldIndex(QStringLiteral("EXTENSION")), Qt::AscendingOrder);
    connect(TableMimeTypes, &QSqlTableModel::beforeInsert, this, [this](QSqlRecord& record) { TableMimeTypesBeforePost(record); });
    connect(TableMimeTypes, &QSqlTableModel::beforeUpdate, this,
            [this](int, QSqlRecord& record) { TableMimeTypesBeforePost(record); });
    check(TableMimeTypes->select(), *TableMimeTypes);

    DBGridMimeTypes->setModel(TableMimeTypes);
    const int characterWidth = DBGridMimeTypes->fontMetrics().averageCharWidth();
    for (const FieldDefinition& field : fields) {
        const int column = TableMimeTypes->fieldIndex(QString::fromLatin1(field.column));
        TableMimeTypes->setHeaderData(column, Qt::Horizontal, QString::fromLatin1(field.label));
        DBGridMimeTypes->setColumnWidth(column, field.displayWidth * characterWidth);
    }
}

void TMimeTypesForm::FormClose()
{
    if (!TableMimeTypes)
        return;
    DBGridMimeTypes->setModel(nullptr);
    delete TableMimeTypes;
    TableMimeTypes = nullptr;
}

void TMimeTypesForm::TableMimeTypesBeforePost(QSqlRecord& record)
{
    for (const FieldDefinition& field : fields) {
        const QString column = QString::fromLatin1(field.column);
        QString text = record.value(column).toString();
        if (column == QLatin1String("EXTENSION"))
            text = qor::vcl::toQString(lowerCaseExtension(qor::vcl::fromQString(text)));
        record.setValue(column, text.isEmpty() ? QVariant() : QVariant(text));
        record.setGenerated(column, true);
    }
}

void TMimeTypesForm::NavigatorPost()
{
    reporting([this] {
        if (!TableMimeTypes)
            return;
        const bool written = TableMimeTypes->submitAll();
        if (!written)
            TableMimeTypes->revertAll();
        check(written, *TableMimeTypes);
    });
}

void TMimeTypesForm::NavigatorInsert()
{
    if (!TableMimeTypes)
        return;
    const int row = TableMimeTypes->rowCount();
    TableMimeTypes->insertRow(row);
    const QModelIndex first = TableMimeTypes->index(row, 0);
    DBGridMimeTypes->setCurrentIndex(first);
    DBGridMimeTypes->edit(first);
}

void TMimeTypesForm::NavigatorDelete()
{
    reporting([this] {
        const int row = DBGridMimeTypes->currentIndex().row();
        if (!TableMimeTypes || row < 0)
            return;
        TableMimeTypes->removeRow(row);
        const bool written = TableMimeTypes->submitAll();
        if (!written)
            TableMimeTypes->revertAll();
        check(written, *TableMimeTypes);
    });
}

void TMimeTypesForm::moveTo(int row)
{
    if (TableMimeTypes && row >= 0 && row < TableMimeTypes->rowCount())
        DBGridMimeTypes->setCurrentIndex(TableMimeTypes->index(row, std::max(DBGridMimeTypes->currentIndex().column(), 0)));
}

void TMimeTypesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    reporting([this] { FormShow(); });
}

void TMimeTypesForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}
