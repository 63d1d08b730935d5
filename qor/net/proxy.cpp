/*
 * Keeps the one settings service as a function-local static, built on first use.
 */
#include "qor/net/proxy.h"

namespace qor::net {

Service<ProxySettings>& proxySettings()
{
    static Service<ProxySettings> settings;
    return settings;
}

} // namespace qor::net
