#pragma once
// URLs of the HTTP client: the parts a request is made of, the absolute form of a link,
// and percent coding.

#include <cstdint>

#include "qor/string.h"

namespace qor::net {

// The parts of an "http://" or "https://" URL; a URL with neither prefix is read as host
// and path of "http".
struct URLparts {
    STRING scheme;          // "http" or "https"
    bool tls = false;
    STRING host;            // lower case, without the port
    int32_t port = 80;      // 0 when a ':' has no digits after it
    int32_t defaultPort = 80;
    STRING hostHeader;      // host, and ":" port when it is not the scheme's default
    STRING path;            // from the first '/' after the host, query included; "/" when none

    // "scheme://hostHeader", the place that credentials and cookies belong to.
    STRING origin() const;
};

// IntegerOverflowError ("Integer Overflow: 70000") for a port above 65535.
URLparts parseURL(const char* url);

// Whether what was set for the URL at origin (its credentials, its cookies) may go with
// a request to target: the same scheme, host and port, or the same host over https;
// never from https to http.
bool mayReceive(const STRING& origin, const URLparts& target);

// The absolute URL of a link found in the document at baseUrl. "../" climbs no higher
// than the host.
STRING resolveURL(const STRING& baseUrl, const STRING& link);
// Bytes 1-32, '%', '+' and 128-255 as "%XX"; a null text gives the empty text.
STRING encodeURL(const char* text);
// "%XX" as its byte, '+' as a blank unless keepPlus; BadNumericFormatError for a '%'
// without two hexadecimal digits. A null text gives the empty text.
STRING decodeURL(const char* text, bool keepPlus);

} // namespace qor::net
