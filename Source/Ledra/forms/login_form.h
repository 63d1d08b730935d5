#pragma once
// TLoginForm: asks for a user name and a password and leaves the checking to its
// caller. The program installs it as the login dialog of frond/dialogs.h.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TLoginForm : public QDialog {
public:
    explicit TLoginForm(QWidget* parent = nullptr);

    QLineEdit* EditUserName;
    QLineEdit* EditPassword; // shows "*" for each character
    QPushButton* ButtonOK;   // the default button, modal result OK
    QPushButton* ButtonCancel;

    // Puts the focus into EditUserName.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

// Makes the form the login dialog of frond::loginDialog: the caption is set, the user
// name field shows the given name (an offered login, a remembered one, with its
// password), or without one keeps what was typed last, OK hands the two texts over,
// and the password field is emptied after every use.
void useAsLoginDialog(TLoginForm& form);
