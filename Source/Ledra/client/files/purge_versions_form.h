#pragma once
// TPurgeVersionsForm, "Purge Versions": how many of the newest versions each file
// below a folder keeps. The count takes digits only; OK is enabled exactly while it
// reads as a number above 0. One dialog lives for the program, so the count typed last
// is offered again ("1" at first).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The count of an edit that takes digits only: its text read as a decimal number, 0
// for an empty text.
int versionCount(const QLineEdit& edit);
// Makes the edit take only the digits 0 to 9 (control keys such as backspace still
// work); every other character typed or pasted is dropped.
void acceptDigitsOnly(QLineEdit& edit);

class TPurgeVersionsForm : public QDialog {
public:
    explicit TPurgeVersionsForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* EditNumVersions;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

    // Events.
    // OK is enabled exactly when the count is above 0.
    void EditNumVersionsChange();
};

// The client's one dialog, made on first use (core/client_forms.h).
TPurgeVersionsForm& purgeVersionsForm();
