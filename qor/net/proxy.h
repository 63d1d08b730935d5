#pragma once
// The settings of the HTTP client, one set for the whole process: the proxy, which the
// client's start-up and its Configure command set from the configuration table, and
// the client certificate of TLS connections, which a program may set. Requests to the
// hosts in the no-proxy list, and to the local host, go without the proxy.

#include <cstdint>

#include "qor/array.h"
#include "qor/string.h"

namespace qor::net {

// The proxy's host name; empty: no proxy.
extern STRING proxyServer;
extern uint16_t proxyPort;
// Host patterns (wildcards * and ?) reached without the proxy, in lower case.
extern ArrayOfStrings noProxy;
// The file with the client's certificate chain and private key; empty: "client.pem".
extern STRING certificateFile;
// The password of that private key; empty: none.
extern STRING keyPassword;

} // namespace qor::net
