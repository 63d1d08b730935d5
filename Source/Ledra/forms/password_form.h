#pragma once
// TPasswordForm: asks for the password of the private key. The program installs it as
// the password dialog of frond/dialogs.h.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TPasswordForm : public QDialog {
public:
    explicit TPasswordForm(QWidget* parent = nullptr);

    QLineEdit* EditPassword; // shows "*" for each character
    QPushButton* ButtonOK;   // the default button, modal result OK
    QPushButton* ButtonCancel;

    // Empties the password field and puts the focus into it.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

// Makes the form the password dialog of frond::passwordDialog.
void useAsPasswordDialog(TPasswordForm& form);
