#pragma once
// The server side of one HTTP connection: reads one request (request line, header lines,
// a body bounded by its Content-Length), dispatches it by method to handlers that a
// derived class overrides, and writes the HTTP/1.1 answer. One request per connection:
// every answer says "Connection: close", and the worker closes the connection after it.
//
// Every request starts from a clean object, so nothing of one visitor reaches the next.
// The input is bounded, since any page open in the browser can post to the port: a line
// over maxLineLength or more than maxHeaderLines header lines get 431, a body over
// maxBodyLength 413, a Transfer-Encoding (which nothing here decodes) 501. A request
// whose framing two parties could read in two ways gets 400: two different
// Content-Length values, a blank before a field's colon, a folded line, a control
// byte in the request line.
//
// So is its time: the head has to arrive within the receive wait after the accept, the
// body within the receive wait plus its length at bodyFloorRate (a body without length:
// what arrived of it, and one more wait for the silence that ends it). A deadline that
// passes closes the connection unanswered.

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "qor/array.h"
#include "qor/field_set.h"
#include "qor/net/http_response.h"
#include "qor/net/socket_server.h"
#include "qor/string.h"

namespace qor::net {

class HTTPserverResponse : public HTTPresponse {
public:
    virtual ~HTTPserverResponse() = default;

    // Written after the value of every cookie set ("Path=/; HttpOnly"); empty: none.
    STRING cookieAttributes;

    // "HTTP/1.1 ", the status, a blank, statusText and the line end.
    virtual void writeStatusLine(std::ostream& stream);
    // The whole answer: status line, the fixed lines, then a generated page for a
    // message, a redirection for a location, or the headers and body.
    void write(std::ostream& stream, const ArrayOfData& body);
};

// The text of a status code; codes the table lacks read "Internal Server Error".
const char* statusTextOf(int32_t status);
// "Thu, 17 Dec 2026 20:13:20 GMT" for seconds since 1970 UTC.
STRING httpDate(int64_t seconds);

class HTTPserverBase : public ServerProcessorBase {
public:
    static constexpr int32_t maxLineLength = 8192;
    static constexpr int32_t maxHeaderLines = 100;
    static constexpr uint32_t maxBodyLength = 16u << 20;
    // How long the server reads and drops what a refused client still sends, so that
    // the client reads the refusal before the close.
    static constexpr int32_t lingerMilliseconds = 1000;
    // The slowest a body may arrive, in bytes per second, beyond the receive wait.
    static constexpr uint32_t bodyFloorRate = 64u << 10;

    struct HTTPserverRequest {
        CI_STRING method;
        STRING url;
        uint32_t contentLength = 0; // after readPostBody: the body bytes read
        FieldSet headers;           // except Content-Length
        ArrayOfData body;           // followed by one NUL byte that is not counted
    };

    // Reads and dispatches one request; a handler's status other than 0 is sent.
    // An invalid Content-Length raises, and no answer is written.
    void handleRequest() override;

    // Each returns the status to send, or 0 when it has written the answer itself.
    virtual int32_t handleGet(const STRING& url);
    virtual int32_t handlePut();
    // Reads the body, then returns handlePost.
    virtual int32_t readPostBody(const STRING& url);
    virtual int32_t handlePost(const STRING& url, ArrayOfData& body);
    virtual int32_t handleHead();

    // Writes the response (status 0 as 500).
    void sendResponse();
    // Makes the response a redirection to url, absolute as it stands or on this host.
    void redirect(const STRING& url);

    // Whether data holds a request line and the empty line that ends the header.
    static bool headArrived(const char* data, std::size_t size);
    // Answers 503 to a connection beyond the server's limit without waiting for it.
    static void refuseConnection(int socket);

    bool readingHeader = false;
    uint32_t received = 0; // bytes received since the request began
    uint32_t limit = 0;    // Content-Length plus the header's characters
    HTTPserverRequest request;
    HTTPserverResponse response;

protected:
    int_type underflow() override;

private:
    // A line without its end, as readLine reads it; false when it grew beyond
    // maxLineLength (the rest stays unread). controlInLine tells whether it held a
    // control byte other than CR.
    bool readBoundedLine(STRING& line);
    // Answers status with its own text and drops what the client still sends.
    void refuse(int32_t status, const char* text);
    // When the wait for the request's next bytes has to end: the header's or the body's.
    int32_t deadline() const;

    int32_t headerDeadline = 0;
    int32_t bodyStartTicks = 0;
    bool controlInLine = false;
    bool deadlinePassed = false;
};

} // namespace qor::net
