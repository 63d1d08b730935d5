#pragma once
// The dialogs on widgets: showing a form modally, and the standard message box,
// directory selector and open-file and save-file choosers that answer the hooks of frond/dialogs.h in
// a program with windows.

#include "frond/dialogs.h"

class QDialog;

namespace frond {

// Shows the dialog modally until it ends: mrOk when it was accepted, else mrCancel.
int showModal(QDialog& dialog);

// Ends the modal window or box on top as Escape would: a dialog is rejected (a box
// then answers mrCancel, as its close box would), another modal widget is closed. The
// end comes from a queued call, so that a box it shows has a loop of its own and a
// later call ends that box too. False when no modal window is open.
bool endTopModal();

// The standard box: the buttons of the request, its icon, captioned with its caption,
// over the active window; the modal result of the button that ended it.
int standardMessageBox(const MessageBoxRequest& request);

// The directory selector (directory_selector.h) over parent, starting in startFolder
// when that is not empty; OK gives its current directory.
bool standardDirectoryChooser(QWidget* parent, const QString& startFolder, QString& chosen);

// The standard file dialog for one existing file, titled "Open" or with the options'
// title: in startFolder, the proposed file selected (a path takes the dialog to its
// folder), the options' filter entries with their chosen one selected.
bool standardOpenFileChooser(QWidget* parent, const QString& startFolder, const QString& proposedFile,
                             QString& chosen, FileChooserOptions& options);

// The standard file dialog for a file to write, titled "Save As" or with the options'
// title: in startFolder, the proposed file filled in (a path takes the dialog to its
// folder), the options' filter entries with their chosen one selected; a file that
// exists is written over only after the dialog's own question.
bool standardSaveFileChooser(QWidget* parent, const QString& startFolder, const QString& proposedFile,
                             QString& chosen, FileChooserOptions& options);

// Installs the standard box and choosers while it lives; the hooks it replaced come
// back at its end.
class StandardDialogs {
public:
    StandardDialogs();

private:
    MessageBoxHandlerInstaller boxes;
    DirectoryChooserInstaller chooser;
    OpenFileChooserInstaller fileChooser;
    SaveFileChooserInstaller saveChooser;
};

} // namespace frond
