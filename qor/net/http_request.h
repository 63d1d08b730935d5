#pragma once
// The HTTP/1.0 client. Each sendRequest opens a connection (TLS for "https"), directly
// or through the proxy of qor/net/proxy.h, sends one request with cookies, Basic
// authorisation, an optional body and a one-shot extra header, reads the whole answer
// into the cache entry of its URL and closes the connection.
//
// An answer that is not whole is none: after a failed connect or send, a receive error
// or time-out, a header without its end or a body short of its Content-Length, the
// entry has status 0, size 0 and a status text that says why.
//
// A peer cannot make the client read without end: a header line, the header and the
// body have their bounds (HTTPclientResponse; the body's is bodyLimit), and the
// connect and the whole answer each a deadline besides the wait per receive. An answer
// past a bound is none either, with "Answer too large" or "Time-out" as its status text.
//
// Credentials and cookies stay with the place they belong to: Authorization goes only
// to the scheme, host and port of loginURL (bound to the first request that carries
// them when it is empty) or to that host over https; a cookie goes only back to where
// it was set, by the same rule.

#include <cstdint>
#include <memory>

#include "qor/field_set.h"
#include "qor/net/http_response.h"
#include "qor/net/socket_streambuf.h"
#include "qor/net/url.h"
#include "qor/string.h"
#include "qor/xml/node.h"

namespace qor::net {

class HTTPrequest {
public:
    static constexpr const char* defaultUserAgent = "QORLIB HTTP Client";
    static constexpr int32_t defaultDeadlineMilliseconds = 5 * 60 * 1000;

    HTTPrequest() = default;
    virtual ~HTTPrequest();
    HTTPrequest(const HTTPrequest&) = delete;
    HTTPrequest& operator=(const HTTPrequest&) = delete;

    // One request; the size of the answer (the entry's size), 0 when none was read.
    // ResolverError for a host that cannot be resolved, IntegerOverflowError for a port
    // above 65535, BadNumericFormatError for a status code or header value that is not a
    // number.
    int32_t sendRequest(const char* method, const char* url, int32_t bufferSize, const char* contentType,
                        const void* body, int32_t bodyLength);
    // The same; the body of an answer that sink takes goes there instead of the entry.
    int32_t sendRequest(const char* method, const char* url, int32_t bufferSize, const char* contentType,
                        const void* body, int32_t bodyLength, BodySink* sink);

    // Copies the answer's cookies into the jar, as set by the entry's URL.
    void storeCookies(const HTTPclientResponse& response);
    // "name=value; " for every cookie of the jar.
    STRING getCookieHeader() const;
    // The same for the cookies that may go to target.
    STRING getCookieHeader(const URLparts& target) const;
    // Removes every entry, or only the expired ones (the others keep their order).
    void purgeCache(bool expiredOnly);
    // The body of the last request's entry as a document, when its Content-Type is
    // "text/xml" or anyType; null otherwise or for an empty body. Without keepBlanks the
    // runs of white space between elements are dropped (qor/xml/parser.h).
    std::unique_ptr<xml::Document> getXmlDocument(bool anyType, bool keepBlanks = true);

    std::unique_ptr<SocketStreambuf> streambuf;
    STRING extraHeader;   // header lines for the next request only, CR LF between them
    FieldSet cookies;     // the jar: name and value
    FieldSet cookieOrigins; // name and the origin that set it
    STRING referer;
    STRING userAgent;
    STRING user;
    STRING password;
    STRING loginURL;      // where user and password may go
    STRING url;           // of the last request, as passed
    ResponseCache responseCache;
    // The largest body kept in the entry; a longer one is refused.
    uint32_t bodyLimit = HTTPclientResponse::defaultBodyLimit;
    // How long the connect (with TLS's handshake) may take, and then the answer from
    // the end of the request to its last byte (none when not above 0).
    int32_t deadlineMilliseconds = defaultDeadlineMilliseconds;

private:
    // Connects, sends and reads the answer into entry.
    void exchange(HTTPclientResponse& entry, const URLparts& target, const STRING& connectHost, int32_t connectPort,
                  const STRING& path, const char* method, int32_t bufferSize, const char* contentType,
                  const void* body, int32_t bodyLength, bool withBody, BodySink* sink);
};

} // namespace qor::net
