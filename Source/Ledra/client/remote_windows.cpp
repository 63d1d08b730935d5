#include "Source/Ledra/client/remote_windows.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/remote/dialogs/remote_server_form.h"
#include "Source/Ledra/remote/dialogs/remote_user_form.h"

TRemoteServerForm& remoteServerForm() { return madeOnFirstUse<TRemoteServerForm>(); }

TRemoteUserForm& remoteUserForm()
{
    return madeOnFirstUse<TRemoteUserForm>([] { return std::make_unique<TRemoteUserForm>(remoteServerForm()); });
}
