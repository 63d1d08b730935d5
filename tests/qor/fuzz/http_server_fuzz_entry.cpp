#include <atomic>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "fuzz_entry.h"
#include "qor/exceptions.h"
#include "qor/net/http_server.h"
#include "qor/net/socket_streambuf.h"

namespace qor_fuzz {

namespace {

// The base's handlers with one that reads the body, so that every part of a request
// is read: line, headers, length and body.
class FuzzServer : public qor::net::HTTPserverBase {
public:
    int32_t handlePost(const qor::STRING&, qor::ArrayOfData& body) override
    {
        check(body.size() == request.contentLength, "the body holds contentLength bytes");
        check(body.getCapacity() > body.size() && body.getStorage()[body.size()] == 0, "a NUL follows the body");
        check(body.size() <= maxBodyLength + static_cast<uint32_t>(bufferSize), "the body is bounded");
        return 200;
    }
};

std::string readAll(int fd)
{
    std::string bytes;
    char chunk[4096];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

} // namespace

int serveHttpInput(const uint8_t* data, std::size_t size)
{
    // A client that stops sending is cut off soon; the input's end is a close anyway.
    qor::net::receiveWaitMilliseconds = 100;
    int ends[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "a socket pair");
    const int client = ends[0];
    std::string answer;
    std::thread peer([&] {
        std::size_t at = 0;
        while (at < size) {
            const ssize_t n = ::send(client, data + at, size - at, MSG_NOSIGNAL);
            if (n <= 0)
                break; // the server closed early: it refused the request
            at += static_cast<std::size_t>(n);
        }
        ::shutdown(client, SHUT_WR);
        answer = readAll(client);
    });
    FuzzServer server;
    qor::net::ClientConnection connection;
    connection.socket = ends[1];
    bool raised = false;
    try {
        server.serve(connection);
    } catch (const qor::BadNumericFormatError&) {
        raised = true; // a Content-Length that is no number: no answer
    }
    peer.join();
    ::close(client);
    check(server.socket < 0, "the connection is closed");
    if (raised) {
        check(answer.empty(), "no answer after a refused number");
        return 0;
    }
    check(answer.compare(0, 9, "HTTP/1.1 ") == 0, "an answer with a status line");
    check(answer.find("\r\nConnection: close\r\n") != std::string::npos, "every answer closes");
    return std::atoi(answer.c_str() + 9);
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::serveHttpInput(data, size);
    return 0;
}
#endif
