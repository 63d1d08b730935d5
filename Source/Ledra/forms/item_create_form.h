#pragma once
// TItemCreateForm: the shared dialog for the name and description of an item. In
// create mode (no edited item) it proposes a name still free below the parent for the
// kind in Tag; in update mode it shows the edited item and turns read-only when the
// user may not modify it. The program makes one and installs it as the item create
// dialog of the factories (setItemCreateForm); the richer create and edit dialogs of
// item kinds derive from it and add their rows to fields().

#include <QDialog>

#include <functional>

#include "Source/Ledra/repository/items/item_factory.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TItemCreateForm : public QDialog, public virtual ItemCreateDialog {
public:
    explicit TItemCreateForm(QWidget* parent = nullptr);
    ~TItemCreateForm() override;

    QLabel* Label1;  // "Name"
    QLabel* Label12; // "Description"
    QLineEdit* EditName;
    QPlainTextEdit* MemoDescription;
    QPushButton* ButtonOk;     // "OK", the default button
    QPushButton* ButtonCancel; // "Cancel"

    // The item shown in update mode; null in create mode.
    ItemPointer theItem;
    // The item below which a new item will be made (create mode; may be null).
    ItemPointer theParent;
    // The factory of the kind to create (create mode); null for none.
    const FACTORY_BASE* Tag = nullptr;
    // What OK does with the typed values before the dialog ends (the caller's create);
    // a failure keeps the dialog open with what was typed, and shows the error. None:
    // OK only ends the dialog. A caller sets it before each showing.
    std::function<void()> onConfirm;

    // Fills the form for the mode: "Update " and the edited item's display name, its
    // name and description; or "Create " and the kind name with "New " and the kind
    // name as the name, a number from 2 on appended while the parent has a child of
    // that display name (without regard to case), no description; or, without a
    // factory, "Create Item" and empty texts. Without the Modify right on the edited
    // item every control but the labels and OK is disabled, Cancel hidden, and OK
    // ends the dialog as cancelled. Brings the form to the front and focuses the name.
    // Runs whenever the form is shown; derived forms run it first in their own.
    virtual void FormShow();
    // ItemError "Name cannot be empty" for an empty name, the dialog left open with the
    // name focused; otherwise, when OK confirms, FormCloseQuery and onConfirm, and
    // when they let it, the end of the dialog with OK's result.
    void ButtonOkClick();
    // Releases the parent, the edited item and onConfirm: a caller sets them before
    // each showing. Runs at every end of the dialog; derived forms run it last in
    // their own.
    virtual void FormClose();

    // The texts typed.
    qor::STRING getName() const override;
    qor::STRING getDescription() const override;

protected:
    // The form's rows of labelled fields, for the rows of derived forms.
    QFormLayout* fields() const { return rows; }
    // What a derived form checks or converts when OK confirms, before onConfirm; false
    // keeps the dialog open as it is (the form has told the user why). The base
    // accepts.
    virtual bool FormCloseQuery() { return true; }

    void showEvent(QShowEvent* event) override;
    // Every end of the dialog closes the form.
    void done(int result) override;

private:
    QFormLayout* rows;
    int okResult; // what OK ends the dialog with
};
