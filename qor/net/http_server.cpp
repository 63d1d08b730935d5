/*
 * Serves one HTTP request on a connection: reads and checks the head, hands the request to the
 * handler of its method and writes the answer. handleRequest drives this; its reads end up in
 * underflow, which waits on the socket and applies the deadline and the byte limit. The two share
 * readingHeader, limit, received and deadlinePassed, so handleRequest must set these before it
 * reads and switch readingHeader off before a handler runs. A request turned down early goes
 * through refuse, which answers and then drains the input, while a passed deadline ends the
 * request without an answer. refuseConnection works on a bare socket without reading a request.
 */
#include "qor/net/http_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "qor/html/skeleton.h"
#include "qor/html/text_runs.h"
#include "qor/net/url.h"
#include "qor/number_text.h"

namespace qor::net {

namespace {

struct StatusRow {
    int32_t code;
    const char* text;
};

// The row with code 0 ends the search in statusTextOf, and the 500 row lends its text to codes
// that are not listed. An answer with such a code, 413 for one, therefore has to bring its own
// statusText.
const StatusRow statusTable[] = {{200, "OK"},
                                 {301, "Moved Permanently"},
                                 {302, "Found"},
                                 {304, "Not Modified"},
                                 {401, "Unauthorized"},
                                 {404, "Object Not Found"},
                                 {500, "Internal Server Error"},
                                 {501, "Not Implemented"},
                                 {0, nullptr}};

// Indexed by tm_wday, which is 0 on Sunday.
constexpr const char* weekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The build's date and time, "Jan 17 2025-17:13:20".
constexpr const char* serverLine = "Server: QORLIB Web Server Toolkit (" __DATE__ "-" __TIME__ ")";

STRING trimmed(const STRING& text)
{
    STRING result = text;
    result.stripBlanks();
    return result;
}

// The first word of text, separated by a blank, and the rest after it, both trimmed.
void splitWord(const STRING& text, STRING& word, STRING& rest)
{
    const STRING all = trimmed(text);
    const int blank = all.searchChar(' ');
    word = blank < 0 ? all : all.leftString(blank);
    rest = blank < 0 ? STRING() : trimmed(all.subString(blank + 1, all.getLength() - blank - 1));
}

} // namespace

const char* statusTextOf(int32_t status)
{
    const char* fallback = nullptr;
    for (const StatusRow* row = statusTable; row->code >= 1; ++row) {
        if (row->code == status)
            return row->text;
        if (row->code == 500)
            fallback = row->text;
    }
    return fallback;
}

// Time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". The names come from the tables above because those
// of strftime follow the locale, while HTTP requires the English ones.
STRING httpDate(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    ::gmtime_r(&t, &parts);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", weekdayNames[parts.tm_wday % 7],
                  parts.tm_mday, monthNames[parts.tm_mon % 12], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                  parts.tm_sec);
    return STRING(text);
}

void HTTPserverResponse::writeStatusLine(std::ostream& stream)
{
    stream << "HTTP/1.1 " << status << ' ' << statusText.getText() << lineEnd;
}

// Writes one of three bodies: a page made from message, the location as text, or content. A
// message wins over the rest, and cookies, caching fields, location and content are then left out.
// With status 0 no status line is written.
void HTTPserverResponse::write(std::ostream& stream, const ArrayOfData& content)
{
    if (status != 0) {
        if (statusText.isEmpty())
            statusText = statusTextOf(status);
        writeStatusLine(stream);
    }
    stream << "Connection: close" << lineEnd;
    stream << serverLine << lineEnd;
    stream << "Date: " << httpDate(currentTime.load()()).getText() << lineEnd;
    if (!message.isEmpty()) {
        // The page goes out without a Content-Length; the close announced above marks its end.
        html::HTML page(message.getText());
        auto* run = new html::HTML_TEXT(message.getText());
        run->size = html::largestFontSize;
        page.getBody()->addObject(run, false);
        stream << "Pragma: no-cache" << lineEnd << "Cache-Control: no-cache" << lineEnd
               << "Content-Type: text/html" << lineEnd << lineEnd;
        stream << page.generate(xml::htmlOutput).getText();
        stream.flush();
        return;
    }
    for (uint32_t i = 0; i < cookies.size(); ++i) {
        const Named_Field& cookie = cookies[i];
        // Only the value is encoded. The name and cookieAttributes are written as they stand and
        // must already be valid header text.
        stream << "Set-Cookie: " << cookie.name.getText() << '='
               << encodeURL(cookie.value.toString().getText()).getText();
        if (!cookieAttributes.isEmpty())
            stream << "; " << cookieAttributes.getText();
        stream << lineEnd;
    }
    STRING directives;
    if (noCache) {
        stream << "Pragma: no-cache" << lineEnd;
        directives = "no-cache";
    }
    // A maxAge of 0 is a real value and is sent; a negative one means none.
    if (maxAge >= 0) {
        if (!directives.isEmpty())
            directives += "; ";
        directives += "max-age=";
        directives += std::to_string(maxAge).c_str();
    }
    if (!directives.isEmpty())
        stream << "Cache-Control: " << directives.getText() << lineEnd;
    if (!expires.isEmpty())
        stream << "Expires: " << expires.getText() << lineEnd;
    if (location.isEmpty()) {
        if (!lastModified.isEmpty())
            stream << "Last-Modified: " << lastModified.getText() << lineEnd;
        if (!etag.isEmpty())
            stream << "ETag: " << etag.getText() << lineEnd;
        stream << "Content-Type: " << (contentType.isEmpty() ? "text/plain" : contentType.getText());
        if (!charset.isEmpty())
            stream << "; charset=\"" << charset.getText() << '"';
        stream << lineEnd;
        if (content.size() > 0) {
            stream << "Content-Length: " << content.size() << lineEnd << lineEnd;
            stream.write(content.getStorage(), static_cast<std::streamsize>(content.size()));
        }
    } else {
        stream << "Location: " << location.getText() << lineEnd;
        stream << "Content-Type: text/plain" << lineEnd;
        // The line end after the URL is part of the body: a location of 18 characters with CR LF
        // gives 20.
        stream << "Content-Length: " << location.getLength() + static_cast<int>(std::char_traits<char>::length(lineEnd))
               << lineEnd << lineEnd;
        stream << location.getText() << lineEnd;
    }
    stream.flush();
}

// Returns false only for a line that is too long. The end of the stream returns true with what was
// read so far, so an empty line may also mean that nothing more came; callers look at
// deadlinePassed before they use the line.
bool HTTPserverBase::readBoundedLine(STRING& line)
{
    line = STRING();
    endOfStream = false;
    controlInLine = false;
    for (;;) {
        // Tested before each byte, so a line of exactly maxLineLength characters still passes when
        // its line end follows.
        if (line.getLength() > maxLineLength)
            return false;
        const int_type c = sbumpc();
        // Line ends and dropped CRs are counted too, because handleRequest uses charCount as the
        // size of the head in bytes.
        ++charCount;
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            endOfStream = true;
            return true;
        }
        if (c == '\n')
            return true;
        if (c == '\r')
            continue;
        // No control byte belongs in a request line; a NUL would also vanish from the
        // text, so it is noted here.
        if (c < 0x20 || c == 0x7f)
            controlInLine = true;
        line.appendChar(traits_type::to_char_type(c));
    }
}

// Looks for the empty line that ends a head without taking anything from a stream. In "GET /
// HTTP/1.0\r\n\r\n" the first line feed ends the request line and the second finds an empty line.
// An empty first line counts as the request line, and no data gives false.
bool HTTPserverBase::headArrived(const char* data, std::size_t size)
{
    // A line of its own after the request line, CRs left out as readBoundedLine does.
    bool afterRequestLine = false;
    bool lineEmpty = true;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            if (afterRequestLine && lineEmpty)
                return true;
            afterRequestLine = true;
            lineEmpty = true;
        } else if (c != '\r') {
            lineEmpty = false;
        }
    }
    return false;
}

// Does not wait for the client: the reads and the send use MSG_DONTWAIT, and at most 16 times 4096
// bytes are dropped. The result of the send is ignored, MSG_NOSIGNAL keeps a client that has gone
// from raising SIGPIPE, and the socket is left open for the caller to close.
void HTTPserverBase::refuseConnection(int socket)
{
    HTTPserverResponse busy;
    busy.status = 503;
    busy.statusText = "Service Unavailable";
    std::ostringstream text;
    busy.write(text, busy.body);
    const std::string answer = text.str();
    // What the client sent already is taken, so that the close does not reset the
    // connection before the client has read the refusal.
    char dropped[4096];
    for (int i = 0; i < 16 && ::recv(socket, dropped, sizeof dropped, MSG_DONTWAIT) > 0; ++i) {
    }
    (void)!::send(socket, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
}

void HTTPserverBase::handleRequest()
{
    request = HTTPserverRequest();
    response = HTTPserverResponse();
    readingHeader = true;
    charCount = 0;
    received = 0;
    limit = 0;
    deadlinePassed = false;
    // Counted from acceptedTicks and not from now, so time that passed before this call uses up
    // part of the wait.
    headerDeadline = acceptedTicks + receiveWaitMilliseconds.load();

    STRING line;
    if (!readBoundedLine(line))
        return refuse(431, "Request Header Fields Too Large");
    // A deadline reaches readBoundedLine as the end of the stream, so the line may be a fragment
    // and must not be parsed.
    if (deadlinePassed)
        return;
    // "/a\0/../x" must not reach a handler as "/a/../x".
    if (controlInLine)
        return refuse(400, "Bad Request");
    STRING rest;
    // "GET /a HTTP/1.1" gives the method "GET" and leaves "/a HTTP/1.1", from which the URL "/a"
    // is split next.
    splitWord(line, request.method, rest);
    STRING protocol;
    splitWord(rest, request.url, protocol);

    request.contentLength = 0;
    bool chunked = false;
    bool lengthSeen = false;
    for (int32_t lines = 0;;) {
        if (!readBoundedLine(line))
            return refuse(431, "Request Header Fields Too Large");
        if (deadlinePassed)
            return;
        // The end of the stream also arrives as an empty line and ends the loop.
        if (line.isEmpty())
            break;
        if (++lines > maxHeaderLines)
            return refuse(431, "Request Header Fields Too Large");
        // A folded line continues the one before it for some readers and starts a
        // field for others; so does a name that ends in a blank.
        const char first = line.getText()[0];
        if (first == ' ' || first == '\t')
            return refuse(400, "Bad Request");
        const int colon = line.searchChar(':');
        if (colon < 0) {
            // A line without a colon is kept as a field that has the whole line as both name and
            // value.
            request.headers.getOrCreateField(CI_STRING(line)).value = DynamicVar(line);
        } else {
            // With the colon at index 0 there is no character before it; ':' is put in so that the
            // test for a blank fails without reading index -1.
            const char beforeColon = colon > 0 ? line.getText()[colon - 1] : ':';
            if (beforeColon == ' ' || beforeColon == '\t')
                return refuse(400, "Bad Request");
            const CI_STRING name(line.leftString(colon));
            const STRING value = trimmed(line.subString(colon + 1, line.getLength() - colon - 1));
            if (name == "Content-Length") {
                // The exception leaves handleRequest, and no answer has been sent by then.
                if (value.isEmpty())
                    throw BadNumericFormatError();
                const uint32_t length = textToNumber<uint32_t>(value);
                // A repeated Content-Length is accepted only with the same number, because two
                // different ones would leave the end of the body open. The length is kept in
                // contentLength and not among the headers.
                if (lengthSeen && length != request.contentLength)
                    return refuse(400, "Bad Request");
                lengthSeen = true;
                request.contentLength = limit = length;
            } else {
                if (name == "Transfer-Encoding")
                    chunked = true;
                request.headers.getOrCreateField(name).value = DynamicVar(value);
            }
        }
        if (lastError != 0)
            break;
    }
    if (deadlinePassed)
        return;
    // From here underflow and deadline follow the rules for a body, so this and bodyStartTicks
    // must be set before a handler reads.
    readingHeader = false;
    bodyStartTicks = clockTicks();
    // Now the count of bytes the whole request may have: a head of 120 bytes and a body of 30 give
    // 150. Without a length it is the size of the head alone, which deadline subtracts to find how
    // much of the body has come.
    limit += static_cast<uint32_t>(charCount);

    // Read raw, a chunked body would keep its framing: nothing here decodes it.
    if (chunked)
        return refuse(501, "Not Implemented");
    if (request.contentLength > maxBodyLength)
        return refuse(413, "Payload Too Large");

    // A result of 0 means that nothing is left to send here; any other becomes the status of the
    // answer. Only "post" has its body read before its handler is called.
    int32_t result;
    if (request.method == "get")
        result = handleGet(request.url);
    else if (request.method == "head")
        result = handleHead();
    else if (request.method == "post")
        result = readPostBody(request.url);
    else if (request.method == "put")
        result = handlePut();
    else
        result = 500;
    // Whatever a handler made of a body cut off by its deadline is not sent.
    if (deadlinePassed)
        return;
    // Goes through refuse because part of the body may still be on its way. A handler that returns
    // 413 with a status text of its own gets the ordinary answer.
    if (result == 413 && response.statusText.isEmpty())
        return refuse(413, "Payload Too Large");
    if (result != 0) {
        response.status = result;
        sendResponse();
    }
}

// These defaults answer 501 for each of the four methods, whatever the request holds.
int32_t HTTPserverBase::handleGet(const STRING&) { return 501; }
int32_t HTTPserverBase::handlePut() { return 501; }
int32_t HTTPserverBase::handlePost(const STRING&, ArrayOfData&) { return 501; }
int32_t HTTPserverBase::handleHead() { return 501; }

// Reads the body into request.body and passes it to handlePost, whose result it returns. A result
// of 413 or, after a passed deadline, 0 means that handlePost was not called.
int32_t HTTPserverBase::readPostBody(const STRING& url)
{
    ArrayOfData& body = request.body;
    const uint32_t piece = static_cast<uint32_t>(bufferSize > 0 ? bufferSize : 4096);
    body.setGrowthStep(piece);
    const uint32_t announced = request.contentLength;
    // The body ends at its announced length (bytes behind it are no part of it), or
    // without one at the end of the stream; more than maxBodyLength is refused. Room
    // grows with what arrives, not with what a client only announces.
    uint32_t total = 0;
    for (;;) {
        uint32_t wanted = piece;
        if (announced != 0) {
            if (total >= announced)
                break;
            // With pieces of 4096 an announced 5000 bytes are read as 4096 and then 904; the next
            // pass ends the loop.
            wanted = std::min(piece, announced - total);
        } else if (total > maxBodyLength) {
            return 413;
        }
        // The additional byte keeps room for the NUL stored after the loop. The first pass makes
        // this room even when nothing arrives.
        if (total + wanted + 1 > body.getCapacity())
            body.setCapacity(std::max(body.getCapacity() * 2, total + wanted + 1), true);
        const std::streamsize got = sgetn(body.getStorage() + total, static_cast<std::streamsize>(wanted));
        if (got > 0) {
            total += static_cast<uint32_t>(got);
            body.elementAt(total - 1);
        }
        charCount += static_cast<int32_t>(got);
        if (got < static_cast<std::streamsize>(wanted)) {
            ++charCount; // the attempt that met the end
            break;
        }
    }
    if (deadlinePassed)
        return 0;
    // The loop tests the size only before another read, so a last short piece that passes the
    // bound is caught here.
    if (announced == 0 && total > maxBodyLength)
        return 413;
    body.getStorage()[total] = 0;
    // From now on the count that really arrived, which is below the announced one when the stream
    // ended early.
    request.contentLength = total;
    return handlePost(url, body);
}

void HTTPserverBase::sendResponse()
{
    // HTTPserverResponse::write leaves out the status line for status 0, so a missing status
    // becomes 500 first.
    if (response.status == 0)
        response.status = 500;
    std::ostream stream(this);
    response.write(stream, response.body);
    stream.flush();
}

// Only fills in the response and sends nothing. handleRequest later puts a handler's non-zero
// result in place of the status set here, so the handler should return the redirect's own code.
void HTTPserverBase::redirect(const STRING& url)
{
    STRING absolute;
    if (std::strncmp(url.getText(), "http://", 7) == 0 || std::strncmp(url.getText(), "https://", 8) == 0) {
        absolute = url;
    } else {
        // The Host value is used as it came, with any port in it. Without one, port 8080 and the
        // url "/a" give "localhost:8080/a" after the scheme. The url is appended directly, so it
        // has to start with a slash.
        const STRING host = request.headers.getOrCreateField(CI_STRING("host")).value.toString();
        absolute = "http://";
        if (!host.isEmpty()) {
            absolute += host;
        } else {
            absolute += "localhost";
            if (port != 80) {
                absolute += ":";
                absolute += std::to_string(port).c_str();
            }
        }
        absolute += url;
    }
    // A status chosen beforehand, such as 302, is kept.
    if (response.status == 0)
        response.status = 301;
    response.location = absolute;
}

// The body's time is one wait plus the time its length takes at bodyFloorRate bytes a second,
// counted from bodyStartTicks. For a body without length it is worked out anew from what has
// arrived, so it moves on as long as data comes.
int32_t HTTPserverBase::deadline() const
{
    if (readingHeader)
        return headerDeadline;
    // A body without length may take as long as what arrived of it needs, and then the
    // whole wait of silence that ends it.
    const int32_t wait = receiveWaitMilliseconds.load();
    uint64_t length = request.contentLength;
    int32_t closingSilence = 0;
    if (length == 0) {
        // received can still be at or below limit while no byte of the body has come; the test
        // keeps the unsigned difference from wrapping.
        length = std::min<uint64_t>(received > limit ? received - limit : 0, maxBodyLength);
        closingSilence = wait;
    }
    const uint64_t allowance = length * 1000 / bodyFloorRate;
    return bodyStartTicks + wait + closingSilence + static_cast<int32_t>(allowance);
}

HTTPserverBase::int_type HTTPserverBase::underflow()
{
    // Once the head and the announced body are in, this reports the end at once. Otherwise a
    // client that keeps its connection open would make the reader wait for bytes that do not
    // belong to the request.
    if (!readingHeader && request.contentLength != 0 && received >= limit)
        return traits_type::eof();
    const int32_t start = clockTicks();
    lastError = 0;
    if (!connected) {
        lastError = ENOTCONN;
        errorMessage = "Receive failed";
        return traits_type::eof();
    }
    if (!buffer || bufferSize <= 0)
        return traits_type::eof();
    // Each wait ends at the request's deadline: a header or a body sent a byte at a
    // time is cut off as a whole, not after the wait per byte. Bytes that are there
    // are taken also after it.
    const int32_t wait = receiveWaitMilliseconds.load();
    // With a wait of 5000 and the deadline 2000 away only 2000 are allowed, and silence then means
    // that the deadline has passed. With 9000 left the full 5000 are allowed, and silence ends a
    // body normally. A deadline already behind gives 0, so poll only looks.
    const int32_t allowed = std::clamp(deadline() - start, 0, wait);
    pollfd waiting{socket, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&waiting, 1, allowed);
    while (ready < 0 && errno == EINTR);
    ssize_t n = 0;
    if (ready == 0) {
        lastError = ETIMEDOUT;
        // Silence within the wait ends a body without length; the header has no such end.
        deadlinePassed = readingHeader || allowed < wait;
    } else if (ready < 0) {
        lastError = errno;
    } else {
        char* position = receivePosition();
        do
            n = ::recv(socket, position, static_cast<std::size_t>(bufferSize), 0);
        while (n < 0 && errno == EINTR);
        // A count of 0 is the client's orderly close: the stream ends without an error being
        // recorded.
        if (n > 0) {
            // Makes the new bytes readable through gptr. The qualified name is needed because this
            // class has a counter that is also called received.
            SocketStreambuf::received(position, static_cast<int>(n));
            received += static_cast<uint32_t>(n);
        } else if (n < 0) {
            lastError = errno;
        }
    }
    if (lastError != 0)
        errorMessage = "Receive failed";
    receiveTicks += clockTicks() - start;
    // Returns the first new byte without consuming it, as a streambuf requires. to_int_type keeps
    // a byte of 0xFF apart from the end of the stream.
    return n > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

// Starts from a fresh response, so cookies or headers set before do not go out with the refusal.
// After the answer only the sending side is shut down, and input is read and dropped for a while:
// closing with unread bytes could reset the connection and cost the client the answer.
void HTTPserverBase::refuse(int32_t status, const char* text)
{
    response = HTTPserverResponse();
    response.status = status;
    response.statusText = text;
    sendResponse();
    if (!connected)
        return;
    ::shutdown(socket, SHUT_WR);
    const int32_t start = clockTicks();
    char dropped[4096];
    for (;;) {
        // The time is measured from the start of the draining, so a client that keeps sending
        // cannot extend it.
        const int32_t left = lingerMilliseconds - (clockTicks() - start);
        if (left <= 0)
            break;
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, left) <= 0)
            break;
        const ssize_t n = ::recv(socket, dropped, sizeof dropped, 0);
        // Ends at the client's close or an error; only an interrupted receive is tried again.
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
    }
}

} // namespace qor::net
