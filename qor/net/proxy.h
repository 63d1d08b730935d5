#pragma once
// The settings of the HTTP client, one value for the whole process: the proxy, which the
// client's start-up and its Configure command set from the configuration table, and
// the client certificate of TLS connections, which a program may set. Requests to the
// hosts in the no-proxy list, and to the local host, go without the proxy.
//
// A request reads the value once, as a copy, so that it never sees half of what the
// Configure window writes from another thread.

#include <cstdint>

#include "qor/array.h"
#include "qor/service.h"
#include "qor/string.h"

namespace qor::net {

struct ProxySettings {
    // The proxy's host name; empty: no proxy.
    STRING proxyServer;
    uint16_t proxyPort = 0;
    // Host patterns (wildcards * and ?) reached without the proxy, in lower case.
    ArrayOfStrings noProxy;
    // The file with the client's certificate chain and private key; empty: "client.pem".
    STRING certificateFile;
    // The password of that private key; empty: none.
    STRING keyPassword;
};

Service<ProxySettings>& proxySettings();

using ProxySettingsInstaller = ServiceInstaller<ProxySettings, proxySettings>;

} // namespace qor::net
