#pragma once
// TSyncFolderCreateForm: the create dialog of sync folders (and of web folders): the
// item create dialog with the local directory the folder stands for. It checks nothing
// of the path: the factory and the folder deal with an empty or missing one. The path
// is kept from one showing to the next.

#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/repository/folders/folder_factories.h"

class QToolButton;

class TSyncFolderCreateForm : public TItemCreateForm, public virtual SyncFolderCreateDialog {
public:
    explicit TSyncFolderCreateForm(QWidget* parent = nullptr);

    QLabel* Label2; // "Local Path"
    QLineEdit* EditLocalPath;
    QToolButton* SpeedButton; // beside the path

    // The directory selector, starting at the typed path when there is one; OK puts
    // the chosen directory into EditLocalPath, Cancel leaves it as it was.
    void SpeedButtonClick();

    // The path as typed.
    qor::STRING getLocalPath() const override;
};
