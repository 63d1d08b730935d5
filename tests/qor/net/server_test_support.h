#pragma once
// What the server tests share: a raw client that sends bytes and reads the answer up to
// the close, the test's server class with handlers chosen by URL, and a running server
// of it on a free loopback port.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "qor/net/http_server.h"
#include "qor/net/socket_server.h"
#include "tests/qor/net/net_test_support.h"

namespace server_test {

using qor_test::Clock;
using net_test::connectTo;
using qor_test::msSince;

struct Answer {
    std::string bytes;
    bool closed = false; // the server closed the connection (not our time-out)
    long long ms = 0;    // from the send to the close
};

// Reads until the peer closes or timeoutMs pass.
inline Answer readToClose(int fd, int timeoutMs)
{
    Answer answer;
    const auto start = Clock::now();
    char chunk[65536];
    for (;;) {
        const int left = timeoutMs - static_cast<int>(msSince(start));
        pollfd waiting{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&waiting, 1, left) != 1)
            break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            answer.closed = true; // an orderly close or a reset both end the answer
            break;
        }
        answer.bytes.append(chunk, static_cast<std::size_t>(n));
    }
    answer.ms = msSince(start);
    return answer;
}

// Sends request in one piece and reads the answer to the close.
inline Answer exchange(int port, const std::string& request, int timeoutMs = 3000)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    net_test::sendAll(fd, request);
    Answer answer = readToClose(fd, timeoutMs);
    ::close(fd);
    return answer;
}

// What the handlers saw, for the tests to look at.
struct Seen {
    std::mutex mutex;
    int calls = 0;
    std::string method;
    std::string body;
    uint32_t contentLength = 0;
    std::string headers; // "name=value\n" each
    qor_test::Gate* hold = nullptr;
    std::atomic<int> inHandler{0};
};
inline Seen seen;

inline void setBody(qor::ArrayOfData& body, const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        body.elementAt(static_cast<uint32_t>(i)) = text[i];
}

inline std::string headersOf(const qor::FieldSet& headers)
{
    std::string text;
    for (uint32_t i = 0; i < headers.size(); ++i)
        text += std::string(headers[i].name.getText()) + "=" + headers[i].value.toString().getText() + "\n";
    return text;
}

// The body of "/big".
inline constexpr uint32_t bigAnswerSize = 24u << 20;

// Handlers chosen by URL; the base's for "/base".
class TestServer : public qor::net::HTTPserverBase {
public:
    int32_t handleGet(const qor::STRING& url) override
    {
        const std::string path = url.getText();
        note("GET");
        if (path == "/base")
            return HTTPserverBase::handleGet(url);
        if (path == "/hello") {
            setBody(response.body, "hello");
            return 200;
        }
        if (path == "/raise")
            throw std::runtime_error("handler failed");
        if (path == "/headers") {
            setBody(response.body, headersOf(request.headers) + "cookies=" + std::to_string(response.cookies.size()));
            return 200;
        }
        if (path == "/dirty") { // every field a later visitor must not see
            response.cookies.setField("session", "a b;c");
            response.noCache = true;
            response.maxAge = 60;
            response.etag = "\"e1\"";
            response.lastModified = "Mon, 01 Jan 2024 00:00:00 GMT";
            response.expires = "never";
            response.contentType = "text/html";
            response.charset = "utf-8";
            response.statusText = "Dirty";
            setBody(response.body, "dirty");
            return 200;
        }
        if (path == "/message") {
            response.message = "Line one\nLine two";
            setBody(response.body, "ignored");
            return 404;
        }
        if (path == "/moved") {
            redirect("/target");
            return response.status;
        }
        if (path == "/found") {
            response.status = 302;
            redirect("https://example.org/x");
            return response.status;
        }
        if (path == "/cache0") {
            response.noCache = true;
            response.maxAge = 0;
            return 200;
        }
        if (path == "/cache60") {
            response.maxAge = 60;
            return 200;
        }
        if (path == "/forbidden")
            return 403;
        if (path == "/odd")
            return 299;
        if (path == "/stream") { // the header, then the empty line and the body by hand
            response.status = 200;
            sendResponse();
            std::ostream out(this);
            out << "\r\nstreamed";
            out.flush();
            return 0;
        }
        if (path == "/big") { // more than the sockets' buffers hold
            response.body.setCapacity(bigAnswerSize + 1, true);
            std::memset(response.body.getStorage(), 'b', bigAnswerSize);
            response.body.elementAt(bigAnswerSize - 1);
            return 200;
        }
        if (path == "/hold") {
            ++seen.inHandler;
            if (seen.hold)
                seen.hold->wait();
            setBody(response.body, "held");
            return 200;
        }
        return 404;
    }
    int32_t handleHead() override
    {
        note("HEAD");
        response.contentType = "text/plain";
        return 200;
    }
    int32_t handlePost(const qor::STRING& url, qor::ArrayOfData& body) override
    {
        note("POST");
        {
            std::lock_guard<std::mutex> guard(seen.mutex);
            seen.body.assign(body.getStorage(), body.size());
            seen.contentLength = request.contentLength;
            // The NUL after the body.
            if (body.getStorage()[body.size()] != 0)
                seen.body += "<no NUL>";
        }
        if (std::string(url.getText()) == "/echo") {
            response.body = body;
            return 200;
        }
        return 204;
    }

private:
    void note(const char* method)
    {
        std::lock_guard<std::mutex> guard(seen.mutex);
        ++seen.calls;
        seen.method = method;
        seen.headers = headersOf(request.headers);
    }
};

// A server of T on a free port with shortened waits, started by the constructor and
// stopped by the destructor.
template <class T = TestServer>
class RunningServer {
public:
    explicit RunningServer(int workers = 1, int waitMs = 300,
                           int connectionLimit = qor::net::SocketServer<T>::defaultConnectionLimit)
        : waits(waitMs)
    {
        port = net_test::freePort();
        server.start(static_cast<uint16_t>(port), workers, connectionLimit);
        const auto start = Clock::now();
        while (!server.getListener()->isListening() && msSince(start) < 3000 && server.getListener()->isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RunningServer() { server.stop(); }

    net_test::ShortWaits waits;
    qor::net::SocketServer<T> server;
    int port = 0;
};

// The open descriptors of the process.
inline int openFiles()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace server_test
