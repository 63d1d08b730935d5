#pragma once
// TCopyMoveLinkForm: the small dialog that the commands putting an item somewhere else
// share (move, copy, link, alias, bookmark, restore): the new name and the
// destination, with Browse to choose another destination in the target browse dialog.
// A caller prepares it (prepare), shows it modally and, after OK, takes the text of
// EditName and theTarget. The text of EditTarget is only shown: typing there changes
// nothing, only the prepared or browsed target counts. The dialog checks nothing; the
// repository's operation refuses what it cannot do.

#include <QDialog>
#include <QString>

#include "Source/Ledra/repository/items/item.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TTargetBrowseForm;

class TCopyMoveLinkForm : public QDialog {
public:
    // Browse shows the browser given, which must outlive the dialog.
    explicit TCopyMoveLinkForm(TTargetBrowseForm& browser, QWidget* parent = nullptr);
    ~TCopyMoveLinkForm() override;

    QLabel* Label1;            // "New Name:"
    QLineEdit* EditName;       // the name of the item moved or made
    QLabel* Destination;       // "Destination"
    QLineEdit* EditTarget;     // the destination's path, for display only
    QPushButton* ButtonBrowse; // "Browse"
    QPushButton* ButtonOK;     // "OK", the default button
    QPushButton* ButtonCancel; // "Cancel"

    // Where the item goes; null for none.
    ItemPointer theTarget;

    // Before a showing: theTarget the target, EditName the name, EditTarget the
    // target's display path (getItemPath; empty without a target), the caption.
    void prepare(const ItemPointer& target, const qor::STRING& name, const QString& caption);
    // The target browse dialog, opened at theTarget (the personal folder without one),
    // every kind taken, only the open containers listed. On OK with a node selected,
    // theTarget becomes that node's item and EditTarget the path of the node's captions
    // below "<root>" ("\" before each), "<root>" for the top node; otherwise nothing
    // changes.
    void ButtonBrowseClick();
    // EditName takes the focus; the dialog comes to the front.
    void FormShow();

protected:
    // Centred on the main window, then FormShow.
    void showEvent(QShowEvent* event) override;

private:
    TTargetBrowseForm& browser;
};
