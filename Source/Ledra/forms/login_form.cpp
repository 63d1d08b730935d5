/*
 * Builds the login dialog and registers it as frond's login dialog. One form serves each login:
 * the registered handler sets the caption, fills the fields, runs the form modally and copies the
 * texts back on OK only. The handler holds the form by reference, so the form must outlive the
 * registration.
 */
#include "Source/Ledra/forms/login_form.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "Source/Ledra/forms/form_layout.h"
#include "frond/modal_dialogs.h"

namespace {

constexpr int clientWidth = 490;
constexpr int clientHeight = 99;

} // namespace

TLoginForm::TLoginForm(QWidget* parent)
    : QDialog(parent), EditUserName(new QLineEdit), EditPassword(new QLineEdit), ButtonOK(new QPushButton(QStringLiteral("OK"))),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Login"));
    EditPassword->setEchoMode(QLineEdit::Password);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Username"), EditUserName);
    fields->addRow(QStringLiteral("Password"), EditPassword);
    layOutFieldsAndButtons(*this, fields, ButtonOK, ButtonCancel);
    resize(clientWidth, clientHeight);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TLoginForm::FormShow() { EditUserName->setFocus(); }

void TLoginForm::showEvent(QShowEvent* event)
{
    // The base class handles the event first, then the focus goes to the user name.
    QDialog::showEvent(event);
    FormShow();
}

void useAsLoginDialog(TLoginForm& form)
{
    frond::setLoginDialog([&form](const QString& caption, frond::Credentials& typed) {
        form.setWindowTitle(caption);
        if (typed.offered) {
            form.EditUserName->setText(typed.userName);
            form.EditPassword->setText(typed.password);
        } else if (!typed.userName.isEmpty()) {
            // With a name but no offered login, the password field stays as the last use left it,
            // which is empty.
            form.EditUserName->setText(typed.userName);
        }
        const int result = frond::showModal(form);
        if (result == frond::mrOk)
            typed = {form.EditUserName->text(), form.EditPassword->text()};
        // The form serves other logins too (remote servers): no password waits there.
        form.EditPassword->clear();
        return result;
    });
}
