/*
 * Collects the old password and two entries of the new one, and ends with OK only when these two
 * are equal. Showing the dialog empties the fields first, so a reused instance doesn't bring back
 * what was typed before. The old password is not checked here; the caller reads the fields after
 * OK.
 */
#include "Source/Ledra/forms/change_password_form.h"

#include <QFormLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

#include "Source/Ledra/forms/form_layout.h"
#include "frond/dialogs.h"

TChangePasswordForm::TChangePasswordForm(QWidget* parent)
    : QDialog(parent), EditOldPassword(new QLineEdit), EditNewPassword(new QLineEdit), EditNewPassword2(new QLineEdit),
      ButtonOK(new QPushButton(QStringLiteral("OK"))), ButtonCancel(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Change Password"));
    auto* fields = new QFormLayout;
    for (auto [label, edit] : {std::pair{"Old Password", EditOldPassword}, std::pair{"New Password", EditNewPassword},
                               std::pair{"Re-Type", EditNewPassword2}}) {
        edit->setEchoMode(QLineEdit::Password);
        fields->addRow(QString::fromLatin1(label), edit);
    }
    layOutFieldsAndButtons(*this, fields, ButtonOK, ButtonCancel);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
}

void TChangePasswordForm::FormShow()
{
    EditOldPassword->clear();
    EditNewPassword->clear();
    EditNewPassword2->clear();
    EditOldPassword->setFocus();
}

void TChangePasswordForm::ButtonOKClick()
{
    // The comparison is exact, so "Abc" and "abc" differ, while two empty entries agree.
    if (EditNewPassword->text() == EditNewPassword2->text()) {
        accept();
        return;
    }
    // The fields keep their text after the box, so the user can correct a single entry.
    frond::messageBox({QString::fromLatin1(differText), QStringLiteral("Error"), frond::buttonOk, frond::BoxIcon::error});
}

void TChangePasswordForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}
