/*
 * Holds the client's shared server list and the two windows on it. Each window's factory calls
 * remoteServerList(), so the list is made before the first window that refers to it.
 */
#include "Source/Ledra/client/remote_windows.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/remote/remote_server_form.h"
#include "Source/Ledra/client/remote/remote_user_form.h"
#include "Source/Ledra/remote/remote_servers.h"

RemoteServerList& remoteServerList() { return madeOnFirstUse<RemoteServerList>(); }

TRemoteServerForm& remoteServerForm()
{
    return madeOnFirstUse<TRemoteServerForm>([] { return std::make_unique<TRemoteServerForm>(remoteServerList()); });
}

TRemoteUserForm& remoteUserForm()
{
    return madeOnFirstUse<TRemoteUserForm>([] { return std::make_unique<TRemoteUserForm>(remoteServerList()); });
}
