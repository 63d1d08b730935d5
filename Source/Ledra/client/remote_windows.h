#pragma once
// The remote servers' window with its server list and connections, and the users of a
// remote server: the client's one window of each, made on first use
// (core/client_forms.h).

class TRemoteServerForm;
class TRemoteUserForm;

TRemoteServerForm& remoteServerForm();
TRemoteUserForm& remoteUserForm();
