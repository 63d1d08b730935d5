#pragma once
// The process-wide services of the remote items: what the program puts in at start-up
// (Source/Ledra/client/program_services.h) and what tests replace for their run, each
// with the installer that puts the previous value back when it goes. Without a server
// list a remote folder finds no service; without its create form the remote folder
// kind is not offered.

#include "qor/service.h"

class RemoteFolderCreateDialog;
class RemoteServerList;

// Where the program's server list comes from, which every remote item asks for its
// service: the program's is made on first use (remote_windows.h), the tests' their own.
using RemoteServerSource = RemoteServerList* (*)();

namespace services {

// The server list's source (remoteServers() in remote_items.h reads it).
qor::Service<RemoteServerSource>& remoteServerSource();
// The create dialog of the remote folder kind.
qor::Service<RemoteFolderCreateDialog*>& remoteFolderCreateForm();

} // namespace services

using RemoteServerSourceInstaller = qor::ServiceInstaller<RemoteServerSource, &services::remoteServerSource>;
using RemoteFolderCreateFormInstaller =
    qor::ServiceInstaller<RemoteFolderCreateDialog*, &services::remoteFolderCreateForm>;
