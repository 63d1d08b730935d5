/*
 * Lets the user mark entries of an item's permission list and choose how they are to be applied;
 * it changes no permissions itself. The caller sets theItem before showing the dialog; the show
 * copies the list into entries and builds one grid row for each entry, in the same order. A click
 * in the last column toggles that cell's hidden text, which is the only record of the selection:
 * painting reads it to draw the tick, and the caller reads it through isSelected once the dialog
 * has closed.
 */
#include "Source/Ledra/client/permissions/perm_apply_down_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/dialogs.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

namespace {

// The bits' names in the order the text gives them.
struct BitName {
    int32_t bit;
    const char* name;
};
constexpr BitName bitNames[] = {
    {ItemPermission::seeContents, "See Contents - "},
    {ItemPermission::modify, "Modify - "},
    {ItemPermission::move, "Move - "},
    {ItemPermission::addVersion, "Add Version - "},
    {ItemPermission::addItems, "Add Items - "},
    {ItemPermission::editPermissions, "Edit Permissions - "},
    {ItemPermission::deleteVersion, "Delete Version - "},
    {ItemPermission::deleteItem, "Delete - "},
    {ItemPermission::completeTask, "Complete Task - "},
};

// Headers and widths run in parallel, one element for each grid column, and the column constants
// used below index both.
constexpr const char* headers[] = {"User", "Permissions", "Select"};
constexpr int columnWidths[] = {130, 565, 64};
constexpr int rowHeight = 20;
constexpr int visibleRows = 12;
// Smaller than the row height of 20, so a mark drawn from the cell's top left corner fits in the
// row.
constexpr int markSize = 16;

// The selection mark: a dark green tick on a clear ground.
QPixmap drawSelectionMark()
{
    QPixmap mark(markSize, markSize);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0, 128, 0), 3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath tick;
    tick.moveTo(3, 8);
    tick.lineTo(6.5, 12);
    tick.lineTo(13, 4);
    painter.drawPath(tick);
    return mark;
}

// The grid's cells: the default drawing, then the form's.
class DrawCellDelegate : public QStyledItemDelegate {
public:
    DrawCellDelegate(TPermApplyDownForm& form, QObject* parent) : QStyledItemDelegate(parent), form(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The default drawing comes first, since its background would otherwise cover the mark.
        QStyledItemDelegate::paint(painter, option, index);
        form.StringGridDrawCell(*painter, index.row(), index.column(), option.rect);
    }

private:
    TPermApplyDownForm& form;
};

QTableWidgetItem* cellOf(const QString& text)
{
    // Leaves out the editable and user-checkable flags, so a cell's text changes only through the
    // form's code.
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return cell;
}

} // namespace

// Each name brings its own trailing separator, so See Contents with Move gives "See Contents -
// Move - ", and a value with none of the listed bits gives an empty text. Bits outside the table
// are passed over.
qor::STRING permissionText(int32_t bits)
{
    qor::STRING text;
    for (const BitName& b : bitNames)
        if (bits & b.bit)
            text += b.name;
    return text;
}

void showNothingToApply()
{
    frond::messageBox({QStringLiteral("Nothing to apply"), QStringLiteral("Ledra"), frond::buttonOk, frond::BoxIcon::error});
}

// The grid, panel and buttons are made without a parent; the layouts built below hand them to the
// dialog or to Panel1, which then own them.
TPermApplyDownForm::TPermApplyDownForm(QWidget* parent)
    : QDialog(parent), StringGrid(new QTableWidget(0, static_cast<int>(std::size(headers)))), Panel1(new QFrame),
      RadioButtonMerge(new QRadioButton(QStringLiteral("Merge"))),
      RadioButtonOverwrite(new QRadioButton(QStringLiteral("Overwrite"))),
      RadioButtonDelete(new QRadioButton(QStringLiteral("Delete"))), ButtonOK(new QPushButton(QStringLiteral("OK"))),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel"))), selectionMark(drawSelectionMark())
{
    setWindowTitle(QStringLiteral("Permissions Apply Down"));
    QStringList titles;
    for (const char* title : headers)
        titles << QString::fromLatin1(title);
    StringGrid->setHorizontalHeaderLabels(titles);
    StringGrid->verticalHeader()->hide();
    StringGrid->verticalHeader()->setMinimumSectionSize(rowHeight);
    StringGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
    StringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid->setShowGrid(true);
    // The view does not take ownership of its delegate, so the grid is also given as its parent.
    StringGrid->setItemDelegate(new DrawCellDelegate(*this, StringGrid));
    // An item view receives its mouse events on the viewport, so a filter on the grid itself would
    // miss the clicks.
    StringGrid->viewport()->installEventFilter(this);
    for (int column = 0; column < static_cast<int>(std::size(columnWidths)); ++column)
        StringGrid->setColumnWidth(column, columnWidths[column]);
    // A first fit with the initial widths; FormShow repeats it when the texts are known.
    fitGrid();

    auto* panel = new QHBoxLayout(Panel1);
    panel->addWidget(RadioButtonMerge);
    panel->addWidget(RadioButtonOverwrite);
    panel->addWidget(RadioButtonDelete);
    panel->addStretch();
    panel->addWidget(ButtonOK);
    panel->addWidget(ButtonCancel);
    ButtonOK->setDefault(true);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(StringGrid, 1);
    whole->addWidget(Panel1);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPermApplyDownForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance on restoring a minimised
    // window; filling the grid again then would lose the marks.
    if (event->spontaneous())
        return;
    showingFailure([this] { FormShow(); });
    centreOnMainWindow(*this);
}

bool TPermApplyDownForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StringGrid->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        StringGridMouseUp(mouse->button(), mouse->position().toPoint());
    }
    // The release is passed on after the toggle, so the grid still does its own handling.
    return QDialog::eventFilter(watched, event);
}

// Rebuilds everything an earlier showing may have left: entries, rows with their marks, column
// width and mode. The width is measured through the QAbstractItemView base because QTableView
// makes sizeHintForColumn protected.
void TPermApplyDownForm::FormShow()
{
    entries.clear();
    // Dropping the rows deletes their cells and so the old marks, even when the new list has as
    // many rows.
    StringGrid->setRowCount(0);
    StringGrid->setColumnWidth(permissionsColumn, columnWidths[permissionsColumn]);
    if (theItem) {
        if (!theItem->aclLoaded)
            theItem->loadAcl();
        // A copy, so the rows keep matching entries even if the item's list is loaded again.
        entries = theItem->acl;
    }
    if (entries.size() == 0) {
        showNothingToApply();
        // Ended once the show is over, as a close from inside it would not be.
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    StringGrid->setRowCount(static_cast<int>(entries.size()));
    // Kept across the loop: user ids 5, 5, 7 take two lookups, while 5, 7, 5 take three because
    // only neighbours are compared.
    qor::vcl::UserOrGroup record;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        // The record looked up last serves the entries of the same id that follow it.
        if (i == 0 || entries[i].userId != entries[i - 1].userId) {
            record = qor::vcl::UserOrGroup(); // an id without a row shows no name
            qor::vcl::loadUserById(TLedraDataModule::databaseName, entries[i].userId, record);
        }
        const int row = static_cast<int>(i);
        StringGrid->setItem(row, userColumn, cellOf(qor::vcl::toQString(record.userName)));
        StringGrid->setItem(row, permissionsColumn, cellOf(qor::vcl::toQString(permissionText(entries[i].permissions))));
        QTableWidgetItem* select = cellOf(QString());
        select->setForeground(Qt::transparent); // the mark shows instead
        StringGrid->setItem(row, selectColumn, select);
    }
    // A text longer than the column's width (a holder of every bit) widens it.
    StringGrid->setColumnWidth(permissionsColumn,
                               std::max(columnWidths[permissionsColumn], static_cast<QAbstractItemView*>(StringGrid)->sizeHintForColumn(permissionsColumn)));
    // The permissions column may have grown, and the grid's minimum width has to follow it.
    fitGrid();
    RadioButtonMerge->setChecked(true);
}

// Sets a minimum at which no column needs scrolling and twelve rows are visible. With the initial
// widths that is 130 + 565 + 64 = 759 pixels plus frame and scroll bar, and 12 * 20 = 240 pixels
// plus header and frame. Further rows scroll.
void TPermApplyDownForm::fitGrid()
{
    int width = 2 * StringGrid->frameWidth() + StringGrid->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < StringGrid->columnCount(); ++column)
        width += StringGrid->columnWidth(column);
    StringGrid->setMinimumSize(width, StringGrid->horizontalHeader()->sizeHint().height() + visibleRows * rowHeight +
                                          2 * StringGrid->frameWidth());
}

// The position must be in viewport coordinates, as the event filter delivers it and indexAt
// expects it. A release below the last row gives an invalid index and changes nothing.
void TPermApplyDownForm::StringGridMouseUp(Qt::MouseButton button, const QPoint& position)
{
    if (button != Qt::LeftButton)
        return;
    const QModelIndex cell = StringGrid->indexAt(position);
    if (!cell.isValid() || cell.column() != selectColumn)
        return;
    QTableWidgetItem* item = StringGrid->item(cell.row(), selectColumn);
    if (!item)
        return;
    // Empty means unmarked and any other text marked, so a second click takes the mark away.
    item->setText(item->text().isEmpty() ? QString::fromLatin1(selectedText) : QString());
}

void TPermApplyDownForm::StringGridDrawCell(QPainter& painter, int row, int column, const QRect& cell)
{
    if (column == selectColumn && isSelected(row))
        painter.drawPixmap(cell.topLeft(), selectionMark);
}

// A row without a cell counts as unmarked. The caller asks after the dialog has closed, so closing
// must leave the grid's rows in place.
bool TPermApplyDownForm::isSelected(int row) const
{
    const QTableWidgetItem* item = StringGrid->item(row, selectColumn);
    return item && !item->text().isEmpty();
}

TPermApplyDownForm& permApplyDownForm()
{
    return madeOnFirstUse<TPermApplyDownForm>();
}
