#pragma once
// TSourceFolderCreateForm: the create dialog of source folders: the sync folder's with
// the number of the folder's first release, three up-downs that start at 0.0.0 on
// every showing (0.0.0: no release).

#include "Source/Ledra/repository/dialogs/sync_folder_create_form.h"

class QSpinBox;

class TSourceFolderCreateForm : public TSyncFolderCreateForm, public virtual SourceFolderCreateDialog {
public:
    explicit TSourceFolderCreateForm(QWidget* parent = nullptr);

    QLabel* Label3; // "Release"
    // The up-downs, 0 to 100 without wrapping, and the read-only texts they show
    // their positions in.
    QSpinBox* UpDownMajor;
    QSpinBox* UpDownMinor;
    QSpinBox* UpDownPatch;
    QLineEdit* EditMajor;
    QLineEdit* EditMinor;
    QLineEdit* EditPatch;

    // The item create dialog's showing, then the up-downs back at 0.
    void FormShow() override;

    // The three positions.
    ReleaseNumbers getRelease() const override;
};
