/*
 * Lets the user reorder a list by dragging and keeps the child behind each line in step with it. A
 * drag inside the list goes from the event handlers of OrderList to the form, which checks the
 * position and then moves the entry both in the list box and in the array lines. Row i of the list
 * box and element i of lines belong together, so a change to one needs the same change to the
 * other. The buttons end the dialog with different results, and the caller then reads the order
 * from lineChildren().
 */
#include "Source/Ledra/forms/change_order_form.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "qor/vcl/qt_text.h"

namespace {

// The list whose drags within itself go to the form's handlers; the list itself moves
// no line (a drop is reported as a copy, so the drag's start removes nothing).
class OrderList : public QListWidget {
public:
    // Runs while the form is still being constructed, so the reference is only stored here and not
    // used.
    explicit OrderList(TChangeOrderForm& form) : form(form)
    {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->source() == this)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->source() == this && form.ListBoxItemsDragOver(event->position().toPoint())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void dropEvent(QDropEvent* event) override
    {
        // The form moves its current row and doesn't look at the dragged data, so a drop from
        // elsewhere would move a line that nobody dragged.
        if (event->source() != this) {
            event->ignore();
            return;
        }
        form.ListBoxItemsEndDrag(event->position().toPoint());
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    TChangeOrderForm& form;
};

} // namespace

TChangeOrderForm::TChangeOrderForm(QWidget* parent)
    : QDialog(parent), ListBoxItems(new OrderList(*this)), Panel1(new QWidget),
      Button1(new QPushButton(QStringLiteral("OK"))), Button3(new QPushButton(QStringLiteral("Clear"))),
      Button2(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Change Order"));
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    Button1->setDefault(true);
    // With auto-default off, Enter presses OK even while Clear or Cancel has the focus.
    Button3->setAutoDefault(false);
    Button2->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBoxItems);
    layout->addWidget(Panel1);
    connect(Button1, &QPushButton::clicked, this, [this] { done(ChangeOrderResult::ok); });
    connect(Button3, &QPushButton::clicked, this, [this] { done(ChangeOrderResult::clear); });
    // Escape and closing the window end with QDialog's own 0, not with 2, so a caller should test
    // for ok and clear rather than for cancel.
    connect(Button2, &QPushButton::clicked, this, [this] { done(ChangeOrderResult::cancel); });
}

TChangeOrderForm::~TChangeOrderForm() = default;

void TChangeOrderForm::setChildren(const ItemList& children)
{
    ListBoxItems->clear();
    lines.clear();
    for (uint32_t i = 0; i < children.size(); ++i) {
        ListBoxItems->addItem(qor::vcl::toQString(children[i]->getDisplayName()));
        // Writing at index size() appends, which gives the child the index of the row just added.
        lines.elementAt(lines.size()) = children[i];
    }
}

int TChangeOrderForm::lineAt(const QPoint& position) const
{
    const QModelIndex index = ListBoxItems->indexAt(position);
    return index.isValid() ? index.row() : -1;
}

bool TChangeOrderForm::ListBoxItemsDragOver(const QPoint& position) const
{
    // A current row can remain after its selection is gone, so both are asked.
    return ListBoxItems->currentRow() >= 0 && !ListBoxItems->selectedItems().isEmpty() && lineAt(position) >= 0;
}

void TChangeOrderForm::ListBoxItemsEndDrag(const QPoint& position)
{
    if (!ListBoxItemsDragOver(position))
        return;
    const int from = ListBoxItems->currentRow();
    const int to = lineAt(position);
    if (from == to)
        return;
    // The target row is not adjusted after the removal. With A, B, C, D, dragging A onto C (0 to
    // 2) gives B, C, A, D, and dragging D onto B (3 to 1) gives A, D, B, C: the line ends at the
    // row it was dropped on.
    QListWidgetItem* line = ListBoxItems->takeItem(from);
    ListBoxItems->insertItem(to, line);
    const ItemPointer child = lines[static_cast<uint32_t>(from)];
    lines.removeElementAt(static_cast<uint32_t>(from));
    lines.insertElementAt(child, static_cast<uint32_t>(to));
    // Taking the line out made another row current; this selects the moved line again, so it can
    // be dragged further.
    ListBoxItems->setCurrentRow(to);
}
