/*
 * Sends each HTTP/1.0 request over a new connection and keeps the answers in a cache keyed by URL.
 * sendRequest picks the route and the kind of stream, then hands the cache entry to exchange,
 * which connects, writes the request, reads the answer and puts a reason in its place if it is
 * rejected. Cookies and the login are tied to an origin, and exchange sends them only where
 * mayReceive agrees. getXmlDocument parses the entry of the last requested URL, so sendRequest has
 * to run first.
 */
#include "qor/net/http_request.h"

#include <sstream>
#include <string>

#include "qor/base64.h"
#include "qor/net/proxy.h"
#include "qor/net/ssl_socket_streambuf.h"
#include "qor/number_text.h"
#include "qor/text_match.h"
#include "qor/xml/parser.h"

namespace qor::net {

namespace {

// Whether a request to target goes without the proxy.
bool goesDirect(const ProxySettings& settings, const URLparts& target)
{
    if (settings.proxyServer.isEmpty() || CI_STRING(target.hostHeader) == "localhost")
        return true;
    // The patterns are tested against the host alone; the first match decides.
    for (uint32_t i = 0; i < settings.noProxy.size(); ++i)
        if (matchWildcard(target.host.getText(), settings.noProxy[i].getText()))
            return true;
    return false;
}

// The reason an answer that was read is not taken; empty when it is whole.
STRING rejection(const HTTPclientResponse& entry, SocketStreambuf& streambuf)
{
    // The order picks the most telling cause: an answer cut off by the deadline or the size limit
    // may also be incomplete, and would otherwise be reported only as that.
    if (streambuf.deadlineMet)
        return HTTPclientResponse::timeOutText;
    if (entry.tooLarge)
        return HTTPclientResponse::tooLargeText;
    if (streambuf.lastError != 0)
        return "socket: " + streambuf.getErrorText();
    if (!entry.whole)
        return HTTPclientResponse::incompleteText;
    // Only a plain body is taken, so an answer marked "chunked" is refused here even when it was
    // read to its end.
    if (!entry.transferEncoding.isEmpty() && !(CI_STRING(entry.transferEncoding) == "identity"))
        return HTTPclientResponse::unsupportedEncodingText;
    return STRING();
}

} // namespace

HTTPrequest::~HTTPrequest() = default;

int32_t HTTPrequest::sendRequest(const char* method, const char* requestUrl, int32_t bufferSize,
                                 const char* contentType, const void* body, int32_t bodyLength)
{
    return sendRequest(method, requestUrl, bufferSize, contentType, body, bodyLength, nullptr);
}

int32_t HTTPrequest::sendRequest(const char* method, const char* requestUrl, int32_t bufferSize,
                                 const char* contentType, const void* body, int32_t bodyLength, BodySink* sink)
{
    // An answer to HEAD has headers but no body, so the reader must be told not to expect one.
    const bool withBody = !(CI_STRING(method) == "head");
    url = requestUrl;
    const URLparts target = parseURL(requestUrl);

    STRING connectHost = target.host;
    int32_t connectPort = target.port;
    STRING path = target.path;
    const ProxySettings settings = proxySettings().get();
    const bool direct = goesDirect(settings, target);
    // A plain request through the proxy connects to the proxy and names the full URL in its
    // request line. A TLS request keeps the target as its host, and the stream gets the proxy's
    // address instead.
    if (!direct && !target.tls) {
        path = target.scheme + "://" + target.hostHeader + path;
        connectHost = settings.proxyServer;
        connectPort = settings.proxyPort;
    }

    streambuf.reset();
    if (target.tls)
        streambuf = std::make_unique<SSLsocketStreambuf>(direct ? STRING() : settings.proxyServer,
                                                         direct ? 0 : settings.proxyPort, settings.certificateFile,
                                                         settings.keyPassword);
    else
        streambuf = std::make_unique<SocketStreambuf>();
    // This first deadline covers connecting and sending; exchange starts it afresh before reading.
    streambuf->setDeadline(deadlineMilliseconds);

    // A repeated URL reuses its entry, so the earlier answer is cleared before anything can fail.
    // A failed request then doesn't show the old answer as its own.
    HTTPclientResponse& entry = responseCache[CI_STRING(url)];
    entry.clearAnswer();

    try {
        exchange(entry, target, connectHost, connectPort, path, method, bufferSize, contentType, body, bodyLength,
                 withBody, sink);
    } catch (...) {
        // The connection is closed on this path too, but the times and the referer below are not
        // recorded.
        streambuf->close();
        throw;
    }
    streambuf->close();

    entry.totalTicks = streambuf->startTicks;
    entry.connectTicks = streambuf->connectTicks;
    entry.sendTicks = streambuf->sendTicks;
    entry.receiveTicks = streambuf->receiveTicks;
    entry.referer = referer;
    return entry.size;
}

void HTTPrequest::exchange(HTTPclientResponse& entry, const URLparts& target, const STRING& connectHost,
                           int32_t connectPort, const STRING& path, const char* method, int32_t bufferSize,
                           const char* contentType, const void* body, int32_t bodyLength, bool withBody,
                           BodySink* sink)
{
    if (streambuf->connect(connectHost.getText(), connectPort, bufferSize) != 0) {
        entry.statusText = streambuf->deadlineMet ? STRING(HTTPclientResponse::timeOutText)
                                                  : "socket: " + streambuf->getErrorText();
    } else {
        // The first request made with a user and password while loginURL is empty fixes the origin
        // the login belongs to. Later requests to other targets are measured against it by
        // mayReceive.
        if (!user.isEmpty() && !password.isEmpty() && loginURL.isEmpty())
            loginURL = target.origin();

        STRING request = STRING(method) + " " + path + " HTTP/1.0\r\n";
        const STRING cookieHeader = getCookieHeader(target);
        if (!cookieHeader.isEmpty())
            request += "Cookie: " + cookieHeader + "\r\n";
        request += "host: " + target.hostHeader + "\r\n";
        if (!referer.isEmpty())
            request += "Referer: " + referer + "\r\n";
        request += "User-Agent: " + (userAgent.isEmpty() ? STRING(defaultUserAgent) : userAgent) + "\r\n";
        if (!user.isEmpty() && !password.isEmpty() && mayReceive(loginURL, target))
            request += "Authorization: Basic " + encodeBase64String(user + ":" + password) + "\r\n";
        if (contentType)
            request += STRING("Content-Type: ") + contentType + "\r\n";
        // A null body or a length of 0 sends neither a Content-Length header nor any body bytes.
        const bool sendsBody = body && bodyLength != 0;
        if (sendsBody)
            request += "Content-Length: " + formatNumber(bodyLength) + "\r\n";
        // The extra header serves one request. It is used up even if sending then fails, but stays
        // for the next request if the connection was never made.
        if (!extraHeader.isEmpty()) {
            request += extraHeader + "\r\n";
            extraHeader = STRING();
        }
        request += "Connection: close\r\n\r\n";

        bool sent = streambuf->send(request.getText(), static_cast<uint32_t>(request.getLength())) == 0;
        if (sent && sendsBody)
            sent = streambuf->send(static_cast<const char*>(body), static_cast<uint32_t>(bodyLength)) == 0;
        if (sent) {
            // The answer has the whole deadline: an upload to a slow line is no answer's time.
            streambuf->setDeadline(deadlineMilliseconds);
            entry.read(*streambuf, withBody, bufferSize, bodyLimit, sink);
            ++entry.loadCount;
            const STRING reason = rejection(entry, *streambuf);
            if (!reason.isEmpty()) {
                entry.clearAnswer();
                entry.statusText = reason;
            }
        }
        // Cookies are stored only from an answer with a size. Without one, a reason already set is
        // kept, and the socket's error text fills in only when there is none, as after a failed
        // send.
        if (entry.size != 0)
            storeCookies(entry);
        else if (entry.statusText.isEmpty())
            entry.statusText = "socket: " + streambuf->getErrorText();
    }
}

// Values and origins lie in two lists joined by the cookie's name, so both must be written
// together. A name is held once: if one origin sets "a" to 1 and another sets it to 2, only 2
// remains, with the second origin.
void HTTPrequest::storeCookies(const HTTPclientResponse& response)
{
    const STRING origin = parseURL(response.url.getText()).origin();
    for (uint32_t i = 0; i < response.cookies.size(); ++i) {
        const Named_Field& cookie = response.cookies[i];
        const STRING value = cookie.value.toString();
        // A cookie with an empty value is skipped, so it leaves an earlier value of that name in
        // place.
        if (cookie.name.isEmpty() || value.isEmpty())
            continue;
        cookies.getOrCreateField(cookie.name).value = value;
        cookieOrigins.getOrCreateField(cookie.name).value = origin;
    }
}

STRING HTTPrequest::getCookieHeader() const
{
    STRING header;
    // Lists every stored cookie whatever its origin, each followed by a separator, as in "a=1;
    // b=2; ". Requests use the overload with a target.
    for (uint32_t i = 0; i < cookies.size(); ++i)
        header += cookies[i].name + "=" + cookies[i].value.toString() + "; ";
    return header;
}

STRING HTTPrequest::getCookieHeader(const URLparts& target) const
{
    STRING header;
    for (uint32_t i = 0; i < cookies.size(); ++i) {
        // A cookie without a recorded origin is left out.
        const int origin = cookieOrigins.findElement(cookies[i].name);
        if (origin >= 0 && mayReceive(cookieOrigins[static_cast<uint32_t>(origin)].value.toString(), target))
            header += cookies[i].name + "=" + cookies[i].value.toString() + "; ";
    }
    return header;
}

void HTTPrequest::purgeCache(bool expiredOnly)
{
    if (!expiredOnly) {
        responseCache.clear();
        return;
    }
    // After a removal the next entry moves to index i, so i advances only when an entry is kept.
    for (uint32_t i = 0; i < responseCache.size();) {
        if (responseCache[i].isExpired())
            responseCache.removeElementAt(i);
        else
            ++i;
    }
}

// Returns null when the body is empty or its type is not accepted. Error texts are replaced on
// each call, while parse time adds up over calls.
std::unique_ptr<xml::Document> HTTPrequest::getXmlDocument(bool anyType, bool keepBlanks)
{
    const int32_t start = clockTicks();
    HTTPclientResponse& entry = responseCache[CI_STRING(url)];
    // Eight characters are just "text/xml", so a charset after it does no harm; "application/xml"
    // becomes "applicat" and is parsed only with anyType.
    const STRING type = entry.contentType.leftString(8).lowerCaseCopy();
    std::unique_ptr<xml::Document> document;
    entry.parseErrors = STRING();
    if (entry.body.size() != 0 && (anyType || type == "text/xml")) {
        std::istringstream input(std::string(entry.body.getStorage(), entry.body.size()));
        xml::Parser parser(input, STRING(url));
        document = parser.readFile(keepBlanks);
        for (uint32_t i = 0; i < parser.errors.size(); ++i) {
            if (i > 0)
                entry.parseErrors += "\n";
            entry.parseErrors += parser.errors[i];
        }
    }
    entry.parseTicks += clockTicks() - start;
    return document;
}

} // namespace qor::net
