#pragma once
// TSourceFolderCreateForm: the create dialog of source folders: the sync folder's with
// the number of the folder's first release, three up-downs that start at 0.0.0 on
// every showing (0.0.0: no release).

#include "Source/Ledra/forms/release_up_downs.h"
#include "Source/Ledra/forms/sync_folder_create_form.h"

class TSourceFolderCreateForm : public TSyncFolderCreateForm,
                                public ReleaseUpDowns,
                                public virtual SourceFolderCreateDialog {
public:
    explicit TSourceFolderCreateForm(QWidget* parent = nullptr);

    QLabel* Label3; // "Release"

    // The item create dialog's showing, then the up-downs back at 0.
    void FormShow() override;

    // The three positions.
    ReleaseNumbers getRelease() const override;
};
