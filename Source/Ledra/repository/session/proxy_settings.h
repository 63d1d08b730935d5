#pragma once
// The hand-over of the configured proxy settings to the HTTP client's process-wide
// one (qor/net/proxy.h).

#include "qor/exceptions.h"
#include "qor/string.h"

class TConfigDataModule;

// A port that no proxy can listen on: "Bad Proxy Port: " and the number.
class ProxyPortError : public qor::LibraryException {
public:
    static constexpr const char* fixedText = "Bad Proxy Port";
    explicit ProxyPortError(const qor::STRING& port) : LibraryException(fixedText, port) {}
};

// Sets the proxy host as it stands, the port, and the hosts reached without the proxy:
// the no-proxy text in lower case, split at ';' and ',', each piece trimmed, empty
// pieces dropped. ProxyPortError for a port outside 0-65535; nothing is set then.
void handOverProxySettings(const qor::STRING& server, int port, const qor::STRING& noProxy);

// The same from the entries proxyServer, proxyPort and noProxy (defaults empty, 0 and
// empty). DatabaseError when they cannot be read.
void loadProxySettings(TConfigDataModule& config);
