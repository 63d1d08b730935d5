#pragma once
// TChangePasswordForm: the old password and the new one twice; OK only when the two
// new ones agree. The caller then changes the password (qor/vcl/login.h).

#include <QDialog>

class QLineEdit;
class QPushButton;

class TChangePasswordForm : public QDialog {
public:
    static constexpr const char* differText = "Passwords differ";

    explicit TChangePasswordForm(QWidget* parent = nullptr);

    QLineEdit* EditOldPassword; // all three show "*" for each character
    QLineEdit* EditNewPassword;
    QLineEdit* EditNewPassword2;
    QPushButton* ButtonOK; // the default button
    QPushButton* ButtonCancel;

    // Empties the three fields and puts the focus into the old password's.
    void FormShow();
    // Ends with OK when the two new passwords are equal; otherwise shows "Passwords
    // differ" (an error box) and the dialog stays.
    void ButtonOKClick();

protected:
    void showEvent(QShowEvent* event) override;
};
