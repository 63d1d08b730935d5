#pragma once
// TRemoteFolderCreateForm: the create dialog of remote folders, the sync folder's
// dialog with the server and the id of the server folder. Below a remote folder the
// server is the parent's (the box disabled) and the id is not asked for: the new
// folder is made on the service.

#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/forms/sync_folder_create_form.h"

class QComboBox;

class TRemoteFolderCreateForm : public TSyncFolderCreateForm, public virtual RemoteFolderCreateDialog {
public:
    explicit TRemoteFolderCreateForm(QWidget* parent = nullptr);

    QComboBox* ComboBoxRemoteServer; // the server names in the server list's order
    QLineEdit* EditRemoteFolderID;

    // The base form's show, then the server names: the parent's server selected and
    // the box disabled below a remote folder, else server id 0 (the first without
    // one) and the box enabled.
    void FormShow() override;

    qor::STRING getRemoteFolderId() const override;
    // The id of the list entry at the box's index; "Array Index Range Error" when the
    // index is in no entry.
    int32_t getRemoteServerId() const override;
};
