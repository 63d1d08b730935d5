#pragma once
// The remote server list with its connections, the remote servers' window that shows
// it, and the users of a remote server: the client's one object of each, made on first
// use (core/client_forms.h), the list before the windows on it.

class RemoteServerList;
class TRemoteServerForm;
class TRemoteUserForm;

RemoteServerList& remoteServerList();
TRemoteServerForm& remoteServerForm();
TRemoteUserForm& remoteUserForm();
