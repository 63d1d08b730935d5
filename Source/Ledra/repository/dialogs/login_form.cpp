/*
 * Asks for a user name and a password, and can serve as the login dialog of frond. The constructor
 * connects the buttons to accept and reject, and each showing puts the focus in the name field.
 * useAsLoginDialog registers a callback that runs the form modally and hands back its result.
 */
#include "Source/Ledra/repository/dialogs/login_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frond/dialogs.h"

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
    ButtonOK->setDefault(true);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Username"), EditUserName);
    fields->addRow(QStringLiteral("Password"), EditPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(fields);
    whole->addLayout(buttons);
    resize(clientWidth, clientHeight);

    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TLoginForm::FormShow() { EditUserName->setFocus(); }

void TLoginForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void useAsLoginDialog(TLoginForm& form)
{
    // The lambda holds the form by reference, so the form must live as long as the callback can be
    // called.
    frond::setLoginDialog([&form](const QString& caption, frond::Credentials& typed) {
        form.setWindowTitle(caption);
        const int result = frond::showModal(form);
        // With any other result the caller's credentials stay as they were passed in.
        if (result == frond::mrOk)
            typed = {form.EditUserName->text(), form.EditPassword->text()};
        return result;
    });
}
