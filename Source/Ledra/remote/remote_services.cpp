/*
 * Each service lives in a function-local static, made on its first call, so start-up order between
 * source files does not matter.
 */
#include "Source/Ledra/remote/remote_services.h"

namespace services {

qor::Service<RemoteServerSource>& remoteServerSource()
{
    static qor::Service<RemoteServerSource> instance;
    return instance;
}

qor::Service<RemoteFolderCreateDialog*>& remoteFolderCreateForm()
{
    static qor::Service<RemoteFolderCreateDialog*> instance;
    return instance;
}

} // namespace services
