#include "qor/net/proxy.h"

namespace qor::net {

STRING proxyServer;
uint16_t proxyPort = 0;
ArrayOfStrings noProxy;
STRING certificateFile;
STRING keyPassword;

} // namespace qor::net
