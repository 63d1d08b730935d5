#pragma once
// TChangeOrderForm: the window "Change Order", in which the user drags the names of a
// container's children into the order the "Order" column shows. It ends with OK (1),
// Clear (9) or Cancel (2); "Change Order..." (the client's ordering action) fills it
// and numbers the children by their lines.

#include <QDialog>

#include "Source/Ledra/repository/items/item.h"

class QListWidget;
class QPoint;
class QPushButton;
class QWidget;

namespace ChangeOrderResult {
constexpr int ok = 1;     // number the children by their lines
constexpr int clear = 9;  // no child placed
constexpr int cancel = 2; // nothing changed
} // namespace ChangeOrderResult

class TChangeOrderForm : public QDialog {
public:
    explicit TChangeOrderForm(QWidget* parent = nullptr);
    ~TChangeOrderForm() override;

    QListWidget* ListBoxItems; // one line per child; a line is dragged to its place
    QWidget* Panel1;           // the bottom panel with the buttons
    QPushButton* Button1;      // "OK", the default button
    QPushButton* Button3;      // "Clear"
    QPushButton* Button2;      // "Cancel"

    // The list emptied, then one line per child in the order given, showing its
    // display name and carrying the child.
    void setChildren(const ItemList& children);
    // The child each line carries, in line order.
    const ItemList& lineChildren() const { return lines; }

    // Whether a drop at the position (in the list's viewport) is taken: a line is
    // selected and the position lies on a line.
    bool ListBoxItemsDragOver(const QPoint& position) const;
    // A drop at the position: the selected line moves to the line there, the lines
    // between shift by one; below the last line, above the first or without a
    // selection nothing changes.
    void ListBoxItemsEndDrag(const QPoint& position);

private:
    // The line at the position, or -1.
    int lineAt(const QPoint& position) const;
    ItemList lines;
};
