#pragma once
// The stream buffer over one TCP socket (IPv4), the transport of the network library:
// the HTTP client connects it and writes and reads through it, the TLS stream buffer
// derives from it, the server side listens and accepts with it. It keeps the error of
// its last failed step and its timings; it raises nothing but ResolverError for a host
// name that cannot be resolved. Also here: the resolver, the connection an accept
// hands over, the network errors and the two waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <streambuf>

#include "qor/exceptions.h"
#include "qor/string.h"

namespace qor {

// The base of the network errors.
class NETerror : public LibraryException {
public:
    using LibraryException::LibraryException;
};

} // namespace qor

namespace qor::net {

// "Cannot resolve host: <host>".
class ResolverError : public NETerror {
public:
    static constexpr const char* fixedText = "Cannot resolve host";
    explicit ResolverError(const char* host) : NETerror(fixedText, host) {}
};

// How long a receive waits for data and an accept for a connection, in milliseconds.
// A receive that waits longer fails with ETIMEDOUT, and so does a send that waits as
// long for room. Tests shorten them.
inline constexpr int defaultWaitMilliseconds = 10000;
extern std::atomic<int> receiveWaitMilliseconds;
extern std::atomic<int> acceptWaitMilliseconds;

namespace detail {
// The system's send, through which every plain send goes; tests watch it (library use).
using SendCall = long (*)(int socket, const void* data, unsigned long length, int flags);
extern std::atomic<SendCall> sendCall;
} // namespace detail

// Monotonic milliseconds, cut to 32 bits; differences of two values are durations.
int32_t clockTicks();

// One accepted connection.
struct ClientConnection {
    sockaddr_in peerAddress{};
    int socket = -1;   // -1 when accept found nothing
    uint16_t port = 0; // the port it came in on; the listener sets it
};

// Fills address with the first IPv4 address of host (a name or a dotted address) and
// port; ResolverError when there is none.
sockaddr_in& resolveHost(sockaddr_in& address, const char* host, int32_t port);

class SocketStreambuf : public std::basic_streambuf<char> {
public:
    // Room in front of received data for characters put back.
    static constexpr int putBackReserve = 8;
    // The largest piece handed to one send call.
    static constexpr uint32_t maxSendPiece = 1048576;
    // The result of send when the buffer is not connected.
    static constexpr int32_t notConnected = -1;

    SocketStreambuf();
    ~SocketStreambuf() override;
    SocketStreambuf(const SocketStreambuf&) = delete;
    SocketStreambuf& operator=(const SocketStreambuf&) = delete;

    // A data area of size bytes (halved while the allocation fails; 0 and no buffer
    // when every attempt fails); the areas are reset.
    void setBufferSize(int32_t size);

    // 0, or the errno of the failed step ("Connect failed"). ResolverError when the
    // host cannot be resolved. A connected buffer closes its old socket first.
    virtual int32_t connect(const char* host, int32_t port, int32_t bufferSize);
    // Sends all of data in pieces of at most 1 MiB: 0, the errno ("Send failed"), or
    // notConnected (lastError ENOTCONN, the message unchanged). A peer that takes
    // nothing for the receive wait fails it with ETIMEDOUT and shuts the connection
    // down, so that later sends fail at once.
    virtual int32_t send(const char* data, uint32_t length);
    // Closes the socket; returns the connection's duration in ticks.
    virtual int32_t close();
    // Empty when the last step succeeded, else the step's message, a blank and the
    // system's text for the error.
    virtual STRING getErrorText();

    // Server side: listens on the loopback address; 0 or the errno ("Listen failed").
    int32_t listen(uint16_t port);
    // The next connection, waiting at most the accept wait; socket -1 when none came,
    // with lastError set when the accept itself failed ("Accept failed").
    ClientConnection accept();

    // The next line without its end: CR dropped wherever it stands, LF or the end of the
    // stream ends it; charCount counts every attempt to take a character.
    STRING readLine();
    // The same, but a line of more than maxLength characters (its carriage returns
    // counted) ends there with metLongLine set; the rest of it stays unread.
    STRING readLine(int32_t maxLength);
    // Whether the last readLine met the end of the stream.
    bool metEndOfStream() const { return endOfStream; }
    // Whether the last readLine stopped at its maximum length.
    bool metLongLine() const { return longLine; }

    // Client side: neither the connect nor a wait for data lasts past milliseconds from
    // now (no deadline when not above 0), however the data trickles in; the first wait
    // (or connect) that meets the deadline
    // fails with ETIMEDOUT and sets deadlineMet, every later one fails at once. Setting
    // it again starts it anew.
    void setDeadline(int32_t milliseconds);
    // The wait for the next receive: the receive wait, cut to what is left of the
    // deadline; -1 (and deadlineMet) once it has passed.
    int nextReceiveWait();
    bool deadlineMet = false;

    // Server side: serves an accepted socket, which the buffer then owns.
    void attachSocket(int acceptedSocket);

    // Empties the get area and makes the put area the whole data area.
    void resetAreas();

    int socket = -1;
    bool connected = false;
    int32_t bufferSize = 0;
    std::unique_ptr<char[]> buffer; // reserve, data area, one spare byte
    int32_t lastError = 0;
    STRING errorMessage;
    int32_t startTicks = 0;
    int32_t connectTicks = 0;
    int32_t sendTicks = 0;
    int32_t receiveTicks = 0;
    int32_t charCount = 0;

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    int sync() override;

    // Waits for the socket to be readable within the receive wait: true when it is;
    // false with lastError set (ETIMEDOUT, or the error of the wait).
    // ::connect of the open socket to the address; with a deadline, one that does not
    // outlast it (-1 with ETIMEDOUT and deadlineMet when it passed). 0 or -1 and errno.
    int connectSocket(const sockaddr_in& address);
    bool waitReadable();
    // The same for room to send.
    bool waitWritable();
    // Where the next receive goes: the start of the get area (in front of the data area
    // when characters were put back).
    char* receivePosition();
    // Get and put area after n bytes arrived at position.
    void received(char* position, int n);
    char* dataStart() const { return buffer.get() + putBackReserve; }

    bool endOfStream = false;
    bool longLine = false;
    bool hasDeadline = false;
    std::chrono::steady_clock::time_point deadline;
};

} // namespace qor::net
