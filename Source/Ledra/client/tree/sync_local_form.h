#pragma once
// TSyncLocalForm: the dialog "Local Path" of a folder mapped to a local directory: this
// computer's name and the folder's directory for the logged-in user, typed or chosen
// with the directory selector. The "Local Path..." action fills and reads it
// (synced_local_path_action.h).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TSyncLocalForm : public QDialog {
public:
    explicit TSyncLocalForm(QWidget* parent = nullptr);

    QLabel* Label1;       // "Machine:"
    QLabel* LabelMachine; // this computer's name
    QLabel* Label2;       // "Local Path:"
    QLineEdit* EditLocalPath;
    QToolButton* SpeedButton; // beside the path
    QPushButton* ButtonOK;     // "OK", the default button
    QPushButton* ButtonCancel; // "Cancel"

    // The directory selector (frond/dialogs.h), starting at the typed path when there
    // is one; OK puts the chosen directory into EditLocalPath, Cancel leaves it.
    void SpeedButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// The client's one dialog, made on first use (core/client_forms.h).
TSyncLocalForm& syncLocalForm();
