/*
 * Asks for a password alone, and can serve as the password dialog of frond. useAsPasswordDialog
 * registers a callback that shows the form modally and copies the text out only when the result is
 * mrOk. The callback refers to the form, which must outlive its use.
 */
#include "Source/Ledra/repository/dialogs/password_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frond/dialogs.h"

TPasswordForm::TPasswordForm(QWidget* parent)
    : QDialog(parent), EditPassword(new QLineEdit), ButtonOK(new QPushButton(QStringLiteral("OK"))),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Password"));
    EditPassword->setEchoMode(QLineEdit::Password);
    ButtonOK->setDefault(true);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Password"), EditPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(fields);
    whole->addLayout(buttons);
    // The dialog keeps the size its layout asks for, and the user cannot resize it.
    whole->setSizeConstraint(QLayout::SetFixedSize);

    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPasswordForm::FormShow()
{
    // One form serves repeated calls, so the password typed last time must not reappear.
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
