#pragma once
// TFileCreateForm: the create dialog of file items: the item create dialog with the
// local file whose bytes become the first version, a template file to start from
// instead (the personal template folder's files, then the public template volume's,
// read anew at every showing) and whether the new file is reserved at once. It
// creates nothing itself: the file factory reads it after OK. The Reserve box and the
// browse dialog's folder carry over from one showing to the next.

#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/forms/open_dialog.h"
#include "Source/Ledra/repository/files/file_kinds.h"

class QCheckBox;
class QComboBox;

class TFileCreateForm : public TItemCreateForm, public virtual FileCreateDialog {
public:
    static constexpr const char* noTemplate = "<NONE>";
    static constexpr const char* privatePrefix = "Private: ";
    static constexpr const char* publicPrefix = "Public: ";

    explicit TFileCreateForm(QWidget* parent = nullptr);

    QLabel* Label2; // "File"
    QLineEdit* EditFilePath; // the chosen or typed file's full path, or empty
    QPushButton* ButtonBrowse; // "Browse..."
    QLabel* LabelTemplate; // "Template"
    QComboBox* ComboBoxTemplate; // "<NONE>", then one line per template file
    QCheckBox* CheckBoxReserve; // "Reserve"
    // The chooser of an existing file (frond::selectOpenFile): its folder carries
    // over, the file it proposes is emptied at every showing.
    OpenDialogSettings OpenDialog;

    // One entry per line of ComboBoxTemplate: null for "<NONE>", else the template file.
    ItemList templateFiles;

    // The base dialog's showing, then empty name and file, the parent's local path as
    // the browse dialog's folder (when it has one), and the template lines rebuilt:
    // "<NONE>", "Private: " and the display name of each file in the personal template
    // folder, "Public: " and that of each in the public template volume (both made
    // when missing); "<NONE>" selected. Database errors pass through.
    void FormShow() override;
    // The browse dialog; a chosen file's path goes into EditFilePath and, while no
    // name is typed, its file name (what follows the last '/') becomes the name and
    // "<NONE>" the template. Cancel changes nothing.
    void ButtonBrowseClick();
    // Puts the chosen file in as ButtonBrowseClick does after the browse dialog's OK.
    // A path typed into EditFilePath is put in the same way when its editing ends.
    void fileChosen(const QString& path);

    qor::STRING getFilePath() const override;
    ItemPointer getTemplate() const override;
    bool getReserve() const override;

protected:
    // Without a template, the file must be there and readable: "File not found" for an
    // empty field, OpenReadError naming a file that cannot be opened for reading. The
    // dialog stays with what was typed and the file field focused.
    bool FormCloseQuery() override;

private:
    // Appends a line and an entry for each file among the root's children.
    void addTemplates(const ItemPointer& root, const char* prefix);
};
