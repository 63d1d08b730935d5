/*
 * Extends the sync folder's create dialog with a server box and a server folder id. Showing the
 * form fills the box and opens or locks both inputs by the kind of parent folder; the two getters
 * later turn the inputs into the new folder's values.
 */
#include "Source/Ledra/client/remote/remote_folder_create_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "Source/Ledra/client/remote/server_combo_box.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "qor/exceptions.h"
#include "qor/vcl/qt_text.h"

TRemoteFolderCreateForm::TRemoteFolderCreateForm(QWidget* parent)
    : TSyncFolderCreateForm(parent), ComboBoxRemoteServer(new QComboBox), EditRemoteFolderID(new QLineEdit)
{
    fields()->addRow(new QLabel(QStringLiteral("Remote Server")), ComboBoxRemoteServer);
    fields()->addRow(new QLabel(QStringLiteral("Remote Folder ID")), EditRemoteFolderID);
}

void TRemoteFolderCreateForm::FormShow()
{
    TSyncFolderCreateForm::FormShow();
    RemoteServerList* servers = remoteServers();
    // The cast gives null for no parent as well as for a parent that is not a remote folder; in
    // both cases the two inputs below are enabled.
    auto* parentFolder = dynamic_cast<THE_REMOTE_FOLDER*>(theParent.get());
    if (servers)
        fillServerComboBox(ComboBoxRemoteServer, *servers, parentFolder ? parentFolder->remoteServerId : 0);
    else
        ComboBoxRemoteServer->clear();
    ComboBoxRemoteServer->setEnabled(parentFolder == nullptr);
    EditRemoteFolderID->setEnabled(parentFolder == nullptr);
}

qor::STRING TRemoteFolderCreateForm::getRemoteFolderId() const
{
    return qor::vcl::fromQString(EditRemoteFolderID->text());
}

int32_t TRemoteFolderCreateForm::getRemoteServerId() const
{
    RemoteServerList* servers = remoteServers();
    const int index = ComboBoxRemoteServer->currentIndex();
    // An empty box has index -1, so the sign is tested before the cast to unsigned.
    if (!servers || index < 0 || static_cast<uint32_t>(index) >= servers->serverList().size())
        throw qor::LibraryException("Array Index Range Error");
    return servers->serverList()[static_cast<uint32_t>(index)].id;
}
