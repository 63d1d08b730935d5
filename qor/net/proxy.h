#pragma once
// The proxy settings of the HTTP client, one set for the whole process. The client's
// start-up and its Configure command set them from the configuration table; requests
// to the hosts in the list, and to the local host, go without the proxy.

#include <cstdint>

#include "qor/array.h"
#include "qor/string.h"

namespace qor::net {

// The proxy's host name; empty: no proxy.
extern STRING proxyServer;
extern uint16_t proxyPort;
// Host names reached without the proxy, in lower case.
extern ArrayOfStrings noProxyHosts;

} // namespace qor::net
