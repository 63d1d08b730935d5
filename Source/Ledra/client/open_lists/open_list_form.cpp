/*
 * Shows the rows of one SQL statement in a read-only grid, with calculated texts added to them.
 * Showing the window or clicking the button or the box runs ReloadQuery, which closes the model,
 * runs the statement, opens the model and has the derived form calculate each row. Hiding the
 * window closes the model again, so rows are held only while the list is shown. The model's open
 * flag guards every read: while it is off, the grid has no columns and values are null.
 */
#include "Source/Ledra/client/open_lists/open_list_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/repository/repository_database.h"
#include "frond/exception_box.h"
#include "qor/vcl/models.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

// The statement's rows presented as the list's fields: each column of the statement in
// its field's place, found by name, and the calculated texts kept beside the rows.
class OpenListQuery : public QSqlQueryModel {
public:
    // The span refers to the caller's array and does not copy it, so the array must outlive the
    // model.
    OpenListQuery(std::span<const OpenListField> fields, QObject* parent) : QSqlQueryModel(parent), fields(fields) {}

    // After the statement ran: the fields' columns looked up, the calculated ones empty.
    void opened()
    {
        beginResetModel();
        // The positions are looked up anew for each result, so the statement may return its
        // columns in any order.
        columns.clear();
        for (const OpenListField& field : fields)
            columns.push_back(field.kind == OpenListField::calculated ? -1
                                                                       : record().indexOf(QString::fromLatin1(field.name)));
        // Sized by the row count at this moment; the texts are filled in afterwards through
        // setCalculated.
        calculatedTexts.assign(static_cast<std::size_t>(rowCount()) * fields.size(), QString());
        // Set inside the reset, so that views asking again at its end already find the fields as
        // columns.
        open = true;
        endResetModel();
    }
    // After the calculated fields were filled.
    void calculated()
    {
        // The reset in opened let the views read the calculated cells while they were still empty;
        // this makes them read again.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    void close()
    {
        // Cleared first, because clear() resets the views, and they must find no columns while the
        // tables below are emptied.
        open = false;
        clear();
        columns.clear();
        calculatedTexts.clear();
    }
    bool isOpen() const { return open; }

    bool inRange(int row, int field) const
    {
        return open && row >= 0 && row < rowCount() && field >= 0 && static_cast<std::size_t>(field) < fields.size();
    }
    QVariant value(int row, int field) const
    {
        // A closed model or a row of -1 gives a null value, whose toInt() is 0.
        if (!inRange(row, field))
            return QVariant();
        if (fields[static_cast<std::size_t>(field)].kind == OpenListField::calculated)
            return calculatedTexts[slot(row, field)];
        const int column = columns[static_cast<std::size_t>(field)];
        // createIndex takes the statement's own column, which may lie beyond columnCount(), as
        // that counts fields. A field the statement does not return reads as null.
        return column < 0 ? QVariant() : QSqlQueryModel::data(createIndex(row, column), Qt::DisplayRole);
    }
    void setCalculated(int row, int field, const QString& text)
    {
        if (inRange(row, field))
            calculatedTexts[slot(row, field)] = text;
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // Counts the fields, not the statement's columns. The drop to 0 on closing is what makes
        // the grid lose its columns.
        return open && !parent.isValid() ? static_cast<int>(fields.size()) : 0;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        return value(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QSqlQueryModel::headerData(section, orientation, role);
        if (section < 0 || static_cast<std::size_t>(section) >= fields.size())
            return QVariant();
        const OpenListField& field = fields[static_cast<std::size_t>(section)];
        // Fields without a caption fall back to their SQL name.
        return QString::fromLatin1(field.caption ? field.caption : field.name);
    }

private:
    // Row by row: with 9 fields, field 4 of row 2 lies at 2 * 9 + 4 = 22.
    std::size_t slot(int row, int field) const
    {
        return static_cast<std::size_t>(row) * fields.size() + static_cast<std::size_t>(field);
    }

    std::span<const OpenListField> fields;
    std::vector<int> columns; // of the statement, by field; -1 for a calculated one
    std::vector<QString> calculatedTexts; // by row, then field
    bool open = false;
};

// The model is a child of the form and goes with it. The fields and the statement come from the
// derived class and are used at every reload, so the field array must live as long as the form. No
// query runs here; the first show does that.
TOpenListForm::TOpenListForm(const char* caption, const char* boxCaption, std::span<const OpenListField> fields,
                             const OpenListStatement& statement)
    : Panel1(new QWidget), DBNavigator1(new GridNavigator), SpeedButtonRefresh(new QToolButton), DBGrid(new QTableView),
      boxAll(new QCheckBox(QString::fromLatin1(boxCaption))), listStatement(statement), listFields(fields),
      rows(new OpenListQuery(fields, this))
{
    setWindowTitle(QString::fromLatin1(caption));
    FormCreate();

    SpeedButtonRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    SpeedButtonRefresh->setToolTip(QStringLiteral("Refresh"));
    SpeedButtonRefresh->setFixedSize(refreshButtonSize, refreshButtonSize);
    Panel1->setFixedHeight(panelHeight);
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(4, 0, 4, 0);
    panel->addWidget(DBNavigator1);
    panel->addWidget(SpeedButtonRefresh);
    panel->addSpacing(8);
    panel->addWidget(boxAll);
    panel->addStretch();

    DBGrid->setModel(rows);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setWordWrap(false);
    DBNavigator1->setView(DBGrid);

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(Panel1);
    whole->addWidget(DBGrid, 1);
    resize(formWidth, formHeight);

    connect(SpeedButtonRefresh, &QToolButton::clicked, this, [this] { frond::runGuarded([this] { ReloadQuery(); }); });
    // The signal is clicked and not toggled, because ReloadQuery itself unchecks the box, and
    // toggled would then start a second reload from within the first.
    connect(boxAll, &QCheckBox::clicked, this, [this] { frond::runGuarded([this] { ReloadQuery(); }); });
    connect(DBGrid, &QTableView::doubleClicked, this, [this] { frond::runGuarded([this] { DBGridDblClick(); }); });
}

TOpenListForm::~TOpenListForm() = default;

QSqlQueryModel* TOpenListForm::query() const { return rows; }

// Joins the first line, the line that limits the rows to the user's own, and the last line, each
// on its own line; with all set, the middle one is left out.
std::string TOpenListForm::statementText(const OpenListStatement& statement, bool all)
{
    std::string text = statement.firstLine;
    if (!all)
        text += std::string("\n") + statement.ownLine;
    return text + "\n" + statement.lastLine;
}

void TOpenListForm::FormCreate()
{
    // The list stands as a top-level window, so no other widget deletes it or keeps it above
    // itself.
    setParent(nullptr);
    setWindowFlag(Qt::Window);
    // The main window's close ends the program also while the list shows.
    setAttribute(Qt::WA_QuitOnClose, false);
}

// Rights are read at every reload, so a change of user takes effect at the next one.
void TOpenListForm::ReloadQuery()
{
    const bool administrator = (qor::vcl::currentUser.permissions & qor::vcl::systemAdministration) != 0;
    // Must come before the box is read below: without the right, a tick left from an earlier user
    // would list everybody's rows.
    if (!administrator)
        boxAll->setChecked(false);
    boxAll->setEnabled(administrator);
    boxAll->setVisible(administrator);

    rows->close();
    const bool all = boxAll->isChecked();
    QVariantMap values;
    if (listStatement.kindParameter)
        values.insert(QString::fromLatin1(listStatement.kindParameter), listStatement.kind);
    // Bound only where its line stands: a parameter the statement lacks is refused.
    if (!all)
        values.insert(QStringLiteral("actUser"), qor::vcl::currentUser.id);
    try {
        qor::vcl::fillQueryModel(*rows, repositoryDatabaseName, statementText(listStatement, all).c_str(), values);
        // Must precede the loop: calculateFields reads its ids through fieldValue, which gives
        // null while the model is closed.
        rows->opened();
        for (int row = 0; row < rows->rowCount(); ++row)
            calculateFields(row);
        rows->calculated();
    } catch (...) {
        // A failure halfway, also in a calculated field, leaves an empty list rather than a partly
        // filled one. The exception goes on to the guard around the caller.
        rows->close();
        setColumns();
        throw;
    }
    setColumns();
}

// Hides the integer fields, which serve as ids for the code and stay readable through fieldValue.
// The others get their width in average characters: 32 characters of 7 pixels make 224.
void TOpenListForm::setColumns()
{
    // The grid's columns come anew with every query.
    const int characterWidth = DBGrid->fontMetrics().averageCharWidth();
    for (std::size_t field = 0; field < listFields.size(); ++field) {
        const int column = static_cast<int>(field);
        DBGrid->setColumnHidden(column, listFields[field].kind == OpenListField::integer);
        if (listFields[field].kind != OpenListField::integer)
            DBGrid->setColumnWidth(column, listFields[field].displayWidth * characterWidth);
    }
    // The rows were replaced or dropped, so the buttons must follow the new state.
    DBNavigator1->updateButtons();
}

void TOpenListForm::FormHide()
{
    rows->close();
    DBNavigator1->updateButtons();
}

bool TOpenListForm::isQueryOpen() const { return rows->isOpen(); }

QVariant TOpenListForm::fieldValue(int row, int field) const { return rows->value(row, field); }

void TOpenListForm::setCalculated(int row, int field, const QString& value) { rows->setCalculated(row, field, value); }

QString TOpenListForm::pathOf(int32_t id) { return qor::vcl::toQString(getItemPath(id)); }

// A null parent id reads as 0, so the path asked for is that of item 0.
void TOpenListForm::setParentPath(int row, int field)
{
    setCalculated(row, field, pathOf(fieldValue(row, parentIdField).toInt()));
}

// The row of the grid's current cell, or -1 when there is none, as in an empty or closed list.
int TOpenListForm::currentRow() const
{
    const QModelIndex current = DBGrid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TOpenListForm::DBGridDblClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Opens the folder the item lies in and passes the item's id as the one to select.
    showInMainWindow(loadItem(fieldValue(row, parentIdField).toInt()).get(), fieldValue(row, idField).toInt());
}

void TOpenListForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored; the
    // list then keeps its place and rows.
    if (event->spontaneous())
        return;
    centreOnMainWindow(*this);
    // A failed query must not leave the event handler as an exception, since Qt does not support
    // that.
    frond::runGuarded([this] { ReloadQuery(); });
}

void TOpenListForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising keeps the rows, matching showEvent, which would not load them again.
    if (!event->spontaneous())
        FormHide();
}
