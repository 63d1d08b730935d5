#pragma once
// TVersionCreateForm: the dialog for the local file and the description of a new
// version of a file item ("Create Version"). It checks nothing: its caller hands the
// two texts to the file item, which refuses what it cannot store. The program makes one
// on first use and keeps it, so the texts stay from one showing to the next; the
// check-in dialog derives from it and adds its rows to fields().

#include <QDialog>
#include <QString>

#include "Source/Ledra/forms/open_dialog.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TVersionCreateForm : public QDialog {
public:
    explicit TVersionCreateForm(QWidget* parent = nullptr);
    ~TVersionCreateForm() override;

    QLabel* LabelFile;        // "File"
    QLabel* LabelDescription; // "Description"
    QLineEdit* EditFilePath;  // the local file
    QPushButton* ButtonBrowseFile; // "Browse..."
    QPlainTextEdit* MemoDescription;
    QPushButton* ButtonOK;     // "OK", the default button
    QPushButton* ButtonCancel; // "Cancel"

    // What the open-file chooser of Browse starts with: its folder and the file it
    // proposes. A file chosen becomes the proposal of the next Browse.
    OpenDialogSettings OpenDialog;

    // Runs the open-file chooser (frond::selectOpenFile) with OpenDialog's settings;
    // the file chosen goes into EditFilePath, Cancel changes nothing.
    void ButtonBrowseFileClick();

protected:
    // The form's rows of labelled fields, for the rows of derived forms.
    QFormLayout* fields() const { return rows; }

    // Centred on the main window whenever it shows.
    void showEvent(QShowEvent* event) override;

private:
    QFormLayout* rows;
};
