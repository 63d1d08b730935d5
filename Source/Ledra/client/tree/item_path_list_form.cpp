/*
 * Fills a two-column table with items that refer to a given one. Showing the window leads from
 * showEvent through FormShow to the runQuery of the derived form, which binds its one ID and
 * passes the query to fillRows; that loads each found item to work out its path. Closing goes
 * through done, which empties the list. The caller sets the item or file before showing, since the
 * query runs at that moment.
 */
#include "Source/Ledra/client/tree/item_path_list_form.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/item_path_list_statements.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_database.h"
#include "frond/exception_box.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

namespace {

constexpr int formWidth = 480;
constexpr int formHeight = 260;

// The path shown for an id.
QString pathOf(int32_t id)
{
    const ItemPointer item = loadItem(id);
    if (!item)
        return QStringLiteral("???");
    // The cut counts UTF-16 units from the start, so a path of 300 loses its last 45, the item's
    // own name first.
    return qor::vcl::toQString(getItemPath(*item)).left(TItemPathListForm::maxPathLength);
}

// One row per id the query yields.
void fillRows(qor::vcl::Query& query, QStandardItemModel& rows)
{
    query.open();
    while (query.next()) {
        const int32_t id = query.getInteger(0);
        rows.appendRow({new QStandardItem(QString::number(id)), new QStandardItem(pathOf(id))});
    }
}

} // namespace

TItemPathListForm::TItemPathListForm(const char* caption, QWidget* parent)
    : QDialog(parent), DBGridLinks(new QTableView(this)), QueryLinks(new QStandardItemModel(0, fieldCount, this))
{
    setWindowTitle(QString::fromLatin1(caption));
    resize(formWidth, formHeight);
    QueryLinks->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name")});
    DBGridLinks->setModel(QueryLinks);
    // Must follow setModel: the view has no columns to hide until it has a model.
    DBGridLinks->setColumnHidden(ID, true);
    DBGridLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridLinks->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGridLinks);
}

void TItemPathListForm::FormShow()
{
    // Without this a second show would add its rows to the old ones. Removing rows, unlike
    // clearing the model, keeps the column headers.
    QueryLinks->removeRows(0, QueryLinks->rowCount());
    try {
        runQuery(*QueryLinks);
    } catch (...) {
        // Caught here because FormShow runs inside a Qt event handler, which an exception must not
        // leave. Rows added before the failure stay in the list.
        frond::showFailure(std::current_exception());
    }
}

void TItemPathListForm::FormClose() { QueryLinks->removeRows(0, QueryLinks->rowCount()); }

void TItemPathListForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the query is not run again for them.
    if (!event->spontaneous())
        FormShow();
}

void TItemPathListForm::done(int result)
{
    // Accepting, rejecting and closing a visible dialog all pass through done, so the list is
    // emptied in this one place.
    FormClose();
    QDialog::done(result);
}

TReferencesForm::TReferencesForm(QWidget* parent) : TItemPathListForm("References", parent) {}

void TReferencesForm::runQuery(QStandardItemModel& rows)
{
    if (!item)
        return;
    qor::vcl::Query query(repositoryDatabaseName, ItemPathListSql::referencesSql);
    query.setInteger("theID", item->ID);
    fillRows(query, rows);
}

TFileLinksForm::TFileLinksForm(QWidget* parent) : TItemPathListForm("File Links", parent) {}

void TFileLinksForm::runQuery(QStandardItemModel& rows)
{
    if (!file)
        return;
    qor::vcl::Query query(repositoryDatabaseName, ItemPathListSql::linksSql);
    query.setInteger("theFileId", file->fileId);
    fillRows(query, rows);
}

TReferencesForm& referencesForm()
{
    return madeOnFirstUse<TReferencesForm>();
}

TFileLinksForm& fileLinksForm()
{
    return madeOnFirstUse<TFileLinksForm>();
}
