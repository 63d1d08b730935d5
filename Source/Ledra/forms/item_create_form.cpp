/*
 * Runs one reusable dialog through a cycle. The caller sets theItem, or theParent and Tag, and if
 * needed onConfirm; showEvent then fills the controls through FormShow, and every end passes
 * through done, which releases those pointers and the callback. The typed texts stay in the
 * controls, so getName and getDescription still answer after the dialog has closed. okResult joins
 * the two halves: FormShow sets it from the permissions, and ButtonOkClick reads it to decide
 * whether anything is confirmed.
 */
#include "Source/Ledra/forms/item_create_form.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "qor/number_text.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;
using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace {

constexpr const char* emptyNameText = "Name cannot be empty";

// "New " and the kind name, with a number from 2 on appended while the parent has a
// child of that display name.
STRING freeName(THE_ITEM* parent, const char* kindName)
{
    const STRING proposal = STRING("New ") + kindName;
    if (!parent)
        return proposal;
    // For the kind name "Folder", with "New Folder" and "New Folder2" taken, counter steps to 2
    // and then 3, giving "New Folder3"; it is raised before it is formatted, so 1 is never
    // appended.
    STRING candidate = proposal;
    for (int counter = 1; parent->findChild(candidate, true);)
        candidate = proposal + qor::formatNumber(++counter);
    return candidate;
}

} // namespace

TItemCreateForm::TItemCreateForm(QWidget* parent)
    : QDialog(parent), Label1(new QLabel(QStringLiteral("Name"))), Label12(new QLabel(QStringLiteral("Description"))),
      EditName(new QLineEdit), MemoDescription(new QPlainTextEdit), ButtonOk(new QPushButton(QStringLiteral("OK"))),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel"))), rows(new QFormLayout), okResult(QDialog::Accepted)
{
    rows->addRow(Label1, EditName);
    rows->addRow(Label12, MemoDescription);
    layOutFieldsAndButtons(*this, rows, ButtonOk, ButtonCancel);
    connect(ButtonOk, &QPushButton::clicked, this, [this] { showingFailure([this] { ButtonOkClick(); }); });
}

TItemCreateForm::~TItemCreateForm() = default;

void TItemCreateForm::FormShow()
{
    if (theItem) {
        setWindowTitle(toQString(STRING("Update ") + theItem->getDisplayName()));
        EditName->setText(toQString(theItem->getDisplayName()));
        MemoDescription->setPlainText(toQString(theItem->description));
    } else if (Tag) {
        setWindowTitle(toQString(STRING("Create ") + Tag->getKindName()));
        EditName->setText(toQString(freeName(theParent.get(), Tag->getKindName())));
        MemoDescription->clear();
    } else {
        EditName->clear();
        setWindowTitle(QStringLiteral("Create Item"));
        MemoDescription->clear();
    }

    // Without an edited item the test stops at the first operand, so theItem is not dereferenced
    // and a new item can always be edited.
    const bool editable = !theItem || (theItem->loadPermissions() & ItemPermission::modify) != 0;
    ButtonCancel->setVisible(editable);
    // Set again at each showing, as are the controls below, so a read-only item leaves nothing
    // locked for the next one.
    okResult = editable ? QDialog::Accepted : QDialog::Rejected;
    // Every control on the form, those of derived forms included.
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control != ButtonOk && !qobject_cast<QLabel*>(control))
            control->setEnabled(editable);

    raise();
    activateWindow();
    if (EditName->isEnabled())
        EditName->setFocus();
}

void TItemCreateForm::ButtonOkClick()
{
    if (EditName->text().isEmpty()) {
        EditName->setFocus();
        throw ItemError(emptyNameText);
    }
    // With a read-only item okResult is Rejected, and OK skips both the check and onConfirm, so
    // nothing is saved.
    if (okResult == QDialog::Accepted) {
        if (!FormCloseQuery())
            return;
        // Runs before done, while theItem and theParent are still set; a callback that throws
        // never reaches done.
        if (onConfirm)
            onConfirm();
    }
    done(okResult);
}

void TItemCreateForm::FormClose()
{
    theParent = nullptr;
    theItem = nullptr;
    onConfirm = nullptr;
}

STRING TItemCreateForm::getName() const { return fromQString(EditName->text()); }

STRING TItemCreateForm::getDescription() const { return fromQString(MemoDescription->toPlainText()); }

void TItemCreateForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TItemCreateForm::done(int result)
{
    // QDialog::done emits its finished signals before FormClose runs, so their handlers can still
    // read theItem; code that continues after exec finds it null.
    QDialog::done(result);
    FormClose();
}
