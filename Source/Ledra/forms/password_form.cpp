/*
 * Builds a one-field password prompt and registers it as frond's password dialog. Each showing
 * empties and focuses the field, so no prompt starts with an earlier text. The handler holds the
 * form by reference, so the form must outlive the registration; the caller's string changes on OK
 * only.
 */
#include "Source/Ledra/forms/password_form.h"

#include <QFormLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "Source/Ledra/forms/form_layout.h"
#include "frond/modal_dialogs.h"

TPasswordForm::TPasswordForm(QWidget* parent)
    : QDialog(parent), EditPassword(new QLineEdit), ButtonOK(new QPushButton(QStringLiteral("OK"))),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Password"));
    EditPassword->setEchoMode(QLineEdit::Password);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Password"), EditPassword);
    layOutFieldsAndButtons(*this, fields, ButtonOK, ButtonCancel);
    // The window keeps to its size hint. The layout must exist by now, so this follows
    // layOutFieldsAndButtons.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TPasswordForm::FormShow()
{
    EditPassword->clear();
    EditPassword->setFocus();
}

void TPasswordForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void useAsPasswordDialog(TPasswordForm& form)
{
    frond::setPasswordDialog([&form](QString& password) {
        const int result = frond::showModal(form);
        if (result == frond::mrOk)
            password = form.EditPassword->text();
        return result;
    });
}
