#pragma once
// TDirectorySelector: the program's directory chooser "Directory Selector", behind
// frond::selectDirectory (frond/dialogs.h) wherever the standard dialogs answer
// (modal_dialogs.h). A tree of the directories below "/" whose current directory is
// the result, shown in LabelDirectory; "New" asks for the name of a directory to make
// in the current one. The file system has one root, so there is no drive box.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace frond {

class TDirectorySelector : public QDialog {
public:
    explicit TDirectorySelector(QWidget* parent = nullptr);

    // The directories below "/", each listed when it is opened; the current one is the
    // result.
    QTreeWidget* DirectoryListBox;
    QLabel* LabelDirectory;      // the current directory
    QPushButton* ButtonOK;       // "OK", the default button
    QPushButton* ButtonCancel;   // "Cancel"
    QPushButton* ButtonMkdir;    // "New"
    QLineEdit* EditMkdir;        // the name of a new directory; hidden until "New"

    // The current directory, as LabelDirectory shows it.
    QString directory() const;
    // Makes the directory current, read anew from the disk. A path that names no
    // directory makes the nearest directory above it current; a relative one is read
    // against the process's working directory.
    void setDirectory(const QString& path);

    // EditMkdir hidden and emptied; runs whenever the dialog is shown.
    void FormShow();
    // "New": EditMkdir shown, emptied and focused.
    void ButtonMkdirClick();
    // OK: with EditMkdir hidden the dialog ends with OK. Otherwise a name typed there
    // is made as a directory in the current one (qor::makeDirectory, as typed) and
    // becomes the current directory; then EditMkdir is hidden and the dialog stays
    // open for a second OK. MakeDirectoryError when it cannot be made: EditMkdir then
    // stays as it is. The button shows the failure in the exception box.
    void ButtonOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Lists the directories in the item's directory anew as its children.
    void listBelow(QTreeWidgetItem& item);

    QString current;
};

} // namespace frond
