/*
 * Carries a TCP connection as a stream buffer: connect or attachSocket supplies the socket,
 * underflow fills the get area from it, and overflow and sync pass the put area to send; listen
 * and accept are the server's side. Both areas lie in one buffer, so reading and writing take
 * turns: a flush drops unread input, a receive drops unsent output. Connecting, sending and
 * receiving leave errno values in lastError, which getErrorText puts into words, while an unknown
 * host throws.
 */
#include "qor/net/socket_streambuf.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <netdb.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor::net {

std::atomic<int> receiveWaitMilliseconds{defaultWaitMilliseconds};
std::atomic<int> acceptWaitMilliseconds{defaultWaitMilliseconds};

namespace detail {
namespace {
long systemSend(int socket, const void* data, unsigned long length, int flags)
{
    return ::send(socket, data, length, flags);
}
} // namespace
// send() loads this pointer for every piece, so a replacement must keep the contract of ::send:
// the number of bytes taken, or a negative result with errno set.
std::atomic<SendCall> sendCall{systemSend};
} // namespace detail

int32_t clockTicks()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t ms = int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
    // Going through uint32_t keeps the low 32 bits: after 2147483647 ms, about 24.8 days, the
    // count turns negative.
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

// Looks up IPv4 addresses only and takes the first. A null host or a failed lookup throws
// ResolverError, with address already zeroed.
sockaddr_in& resolveHost(sockaddr_in& address, const char* host, int32_t port)
{
    std::memset(&address, 0, sizeof address);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (!host || ::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        throw ResolverError(host ? host : "");
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

SocketStreambuf::SocketStreambuf() = default;

SocketStreambuf::~SocketStreambuf()
{
    if (connected)
        SocketStreambuf::close();
    else if (socket >= 0)
        ::close(socket);
}

// Leaves the get area empty, so the next read calls underflow, and the put area free over the
// whole data part. Unread and unsent bytes are forgotten.
void SocketStreambuf::resetAreas()
{
    if (!buffer) {
        setg(nullptr, nullptr, nullptr);
        setp(nullptr, nullptr);
        return;
    }
    char* start = dataStart();
    char* end = start + bufferSize;
    setg(start, end, end);
    setp(start, end);
}

void SocketStreambuf::setBufferSize(int32_t size)
{
    // A buffer of the wanted size is kept. Otherwise the size is halved until an allocation
    // succeeds: 10240, 5120, 2560 and so on. At 0 there is no buffer: characters are sent singly
    // and reads give end of file.
    if (!(buffer && size == bufferSize)) {
        buffer.reset();
        bufferSize = 0;
        while (size > 0) {
            buffer.reset(new (std::nothrow) char[static_cast<std::size_t>(size) + putBackReserve + 1]);
            if (buffer)
                break;
            size >>= 1;
        }
        if (buffer)
            bufferSize = size;
    }
    resetAreas();
}

int SocketStreambuf::connectSocket(const sockaddr_in& address)
{
    const auto* peer = reinterpret_cast<const sockaddr*>(&address);
    if (!hasDeadline) {
        int result;
        do
            result = ::connect(socket, peer, sizeof address);
        while (result != 0 && errno == EINTR);
        return result;
    }
    // With a deadline the connect may not outlast it either (a peer that drops the
    // handshake would hold the caller for the system's minutes): started without
    // blocking, waited for, then the socket made blocking again as the others are.
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return -1;
    int result = ::connect(socket, peer, sizeof address);
    if (result != 0 && (errno == EINPROGRESS || errno == EINTR)) {
        // POLLOUT reports that the connect has ended, well or badly; SO_ERROR below tells which.
        pollfd waiting{socket, POLLOUT, 0};
        for (;;) {
            // Rounded up, so that 0.3 ms left waits 1 ms instead of passing for an expired
            // deadline; computed again after an interrupted poll.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                deadlineMet = true;
                errno = ETIMEDOUT;
                return -1;
            }
            const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
            if (ready > 0)
                break;
            if (ready < 0 && errno != EINTR)
                return -1;
        }
        int failure = 0;
        socklen_t length = sizeof failure;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &failure, &length) != 0)
            return -1;
        if (failure != 0) {
            errno = failure;
            return -1;
        }
        result = 0;
    }
    // Only a successful connect gets the old flags back; after a failure connect() closes the
    // socket anyway.
    if (result == 0 && ::fcntl(socket, F_SETFL, flags) != 0)
        return -1;
    return result;
}

// Returns 0 or an errno value. An unknown host throws before the old connection is closed, but
// setBufferSize has already dropped its buffered bytes.
int32_t SocketStreambuf::connect(const char* host, int32_t port, int32_t size)
{
    // Both hold the start time for now; connectTicks becomes a duration at the end of this method,
    // startTicks in close().
    startTicks = connectTicks = clockTicks();
    lastError = 0;
    setBufferSize(size);
    sockaddr_in address;
    resolveHost(address, host, port);
    if (connected || socket >= 0) {
        ::close(socket);
        socket = -1;
        connected = false;
    }
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0) {
        lastError = errno;
    } else {
        const int result = connectSocket(address);
        if (result == 0) {
            connected = true;
        } else {
            // Saved before ::close, which may change errno.
            lastError = errno;
            ::close(socket);
            socket = -1;
        }
    }
    connectTicks = clockTicks() - connectTicks;
    if (!connected)
        errorMessage = "Connect failed";
    return lastError;
}

int32_t SocketStreambuf::send(const char* data, uint32_t length)
{
    const int32_t start = clockTicks();
    lastError = 0;
    if (!connected) {
        lastError = ENOTCONN;
        return notConnected;
    }
    while (length > 0) {
        const std::size_t piece = length < maxSendPiece ? length : maxSendPiece;
        // MSG_NOSIGNAL: a peer that reset the connection gives EPIPE, not SIGPIPE.
        // MSG_DONTWAIT: a peer that stops reading must not hold the sender beyond the
        // wait, which waitWritable keeps.
        const long sent = detail::sendCall.load()(socket, data, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // A full send buffer is waited out and the piece tried again. When the wait fails,
            // waitWritable has set lastError, which the next test keeps.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable())
                continue;
            if (lastError == 0)
                lastError = errno;
            // The peer took part of the data or none: nothing later may follow it on
            // this connection, so later sends fail at once instead of waiting again.
            if (lastError == ETIMEDOUT)
                ::shutdown(socket, SHUT_RDWR);
            break;
        }
        data += sent;
        length -= static_cast<uint32_t>(sent);
    }
    sendTicks += clockTicks() - start;
    if (lastError != 0)
        errorMessage = "Send failed";
    return lastError;
}

int32_t SocketStreambuf::close()
{
    if (connected) {
        ::close(socket);
        socket = -1;
        connected = false;
    }
    startTicks = clockTicks() - startTicks;
    return startTicks;
}

STRING SocketStreambuf::getErrorText()
{
    if (lastError == 0)
        return STRING();
    return errorMessage + " " + std::strerror(lastError);
}

int32_t SocketStreambuf::listen(uint16_t port)
{
    if (lastError != 0)
        return lastError;
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket >= 0) {
        // Lets a restarted server bind the port while connections of the earlier run are still in
        // TIME_WAIT.
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The server serves the local browser only.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(socket, SOMAXCONN) == 0) {
            connected = true;
            return 0;
        }
    }
    lastError = errno;
    errorMessage = "Listen failed";
    if (socket >= 0) {
        ::close(socket);
        socket = -1;
    }
    return lastError;
}

// Waits at most acceptWaitMilliseconds for one connection, whose socket the caller then owns. A
// wait that ran out leaves lastError at 0.
ClientConnection SocketStreambuf::accept()
{
    ClientConnection connection;
    lastError = 0;
    pollfd waiting{socket, POLLIN, 0};
    if (::poll(&waiting, 1, acceptWaitMilliseconds.load()) == 1 && (waiting.revents & POLLIN)) {
        socklen_t length = sizeof connection.peerAddress;
        connection.socket =
            ::accept4(socket, reinterpret_cast<sockaddr*>(&connection.peerAddress), &length, SOCK_CLOEXEC);
        // A connection the peer gave up before it was taken is no failure of the server.
        if (connection.socket < 0 && errno != EAGAIN && errno != ECONNABORTED && errno != EINTR) {
            lastError = errno;
            errorMessage = "Accept failed";
        }
    }
    return connection;
}

// Takes ownership of the descriptor and closes a different one held before. A negative value
// leaves the object unconnected. The buffer stays, but bytes of the earlier connection are
// dropped.
void SocketStreambuf::attachSocket(int acceptedSocket)
{
    if (socket >= 0 && socket != acceptedSocket)
        ::close(socket);
    socket = acceptedSocket;
    connected = acceptedSocket >= 0;
    lastError = 0;
    resetAreas();
}

STRING SocketStreambuf::readLine() { return readLine(INT32_MAX); }

// The line feed is consumed but not returned. With maxLength 3, "abc" and a line feed give abc; of
// "abcd" the d is consumed and dropped, longLine is set and the rest stays unread.
STRING SocketStreambuf::readLine(int32_t maxLength)
{
    STRING line;
    endOfStream = false;
    longLine = false;
    // Every character counts against the length, the carriage returns that are dropped too.
    for (int32_t taken = 0;; ++taken) {
        const int_type c = sbumpc();
        ++charCount;
        // An empty line and the end of the stream both give an empty string; endOfStream tells
        // them apart.
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            endOfStream = true;
            break;
        }
        if (c == '\n')
            break;
        if (taken >= maxLength) {
            longLine = true;
            break;
        }
        if (c != '\r')
            line.appendChar(traits_type::to_char_type(c));
    }
    return line;
}

// Sets one moment that a connect and all later receives share, not a time for each. Zero or less
// removes it; either way deadlineMet is cleared.
void SocketStreambuf::setDeadline(int32_t milliseconds)
{
    hasDeadline = milliseconds > 0;
    deadlineMet = false;
    if (hasDeadline)
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// Gives the shorter of the ordinary wait and the time left: with 10000 ms allowed and 250.3 ms
// left, 251. Once the deadline has passed it returns -1, and deadlineMet makes later receives fail
// at once until setDeadline is called.
int SocketStreambuf::nextReceiveWait()
{
    const int wait = receiveWaitMilliseconds.load();
    if (!hasDeadline)
        return wait;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (deadlineMet || left <= std::chrono::steady_clock::duration::zero()) {
        deadlineMet = true;
        return -1;
    }
    // Rounded up: a wait that ends before the deadline would not be the deadline's.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return milliseconds < wait ? static_cast<int>(milliseconds) : wait;
}

bool SocketStreambuf::waitReadable()
{
    pollfd waiting{socket, POLLIN, 0};
    for (;;) {
        const int wait = nextReceiveWait();
        if (wait < 0) {
            lastError = ETIMEDOUT;
            return false;
        }
        const int ready = ::poll(&waiting, 1, wait);
        if (ready > 0)
            return true;
        if (ready == 0) {
            nextReceiveWait(); // marks the deadline when the wait was cut to it
            lastError = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            lastError = errno;
            return false;
        }
    }
}

// Bounded by receiveWaitMilliseconds alone, not by the deadline; the time starts afresh whenever
// send() finds the socket full.
bool SocketStreambuf::waitWritable()
{
    pollfd waiting{socket, POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&waiting, 1, receiveWaitMilliseconds.load());
        if (ready > 0)
            return true;
        if (ready == 0) {
            lastError = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            lastError = errno;
            return false;
        }
    }
}

// Once pbackfail has moved eback into the reserve, receiving starts from there; bufferSize bytes
// still fit, as the position never lies beyond dataStart().
char* SocketStreambuf::receivePosition()
{
    char* position = eback();
    if (!position || position < buffer.get() || position > dataStart())
        position = dataStart();
    return position;
}

void SocketStreambuf::received(char* position, int n)
{
    setg(position, position, position + n);
    setp(position, position + n);
}

// Takes what one recv delivers, often less than a full buffer. End of file with lastError at 0
// means that the peer closed or that there is no buffer; otherwise the receive failed or timed
// out.
SocketStreambuf::int_type SocketStreambuf::underflow()
{
    const int32_t start = clockTicks();
    lastError = 0;
    ssize_t n = 0;
    if (!connected) {
        lastError = ENOTCONN;
    } else if (buffer && bufferSize > 0 && waitReadable()) {
        char* position = receivePosition();
        do
            n = ::recv(socket, position, static_cast<std::size_t>(bufferSize), 0);
        while (n < 0 && errno == EINTR);
        if (n > 0)
            received(position, static_cast<int>(n));
        else if (n < 0)
            lastError = errno;
    }
    if (lastError != 0)
        errorMessage = "Receive failed";
    receiveTicks += clockTicks() - start;
    return n > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

SocketStreambuf::int_type SocketStreambuf::overflow(int_type c)
{
    // A send that fails loses what the put area held: the stream is told.
    if (sync() != 0)
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::eof();
    const char ch = traits_type::to_char_type(c);
    if (pptr() && pptr() < epptr()) {
        *pptr() = ch;
        pbump(1);
        return c;
    }
    // Without a buffer the character goes out at once.
    return send(&ch, 1) == 0 ? c : traits_type::eof();
}

// Steps back one place, into the reserve if needed, and writes c there; with end of file as c the
// byte already there stands. It fails at the start of the buffer.
SocketStreambuf::int_type SocketStreambuf::pbackfail(int_type c)
{
    if (!buffer || !gptr() || gptr() <= buffer.get())
        return traits_type::eof();
    char* before = gptr() - 1;
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        *before = traits_type::to_char_type(c);
    setg(before < eback() ? before : eback(), before, egptr());
    return traits_type::not_eof(c);
}

// Nonzero when the send failed. The areas are reset in both cases, so a failed block is not sent
// again.
int SocketStreambuf::sync()
{
    int result = 0;
    if (pptr() && pptr() > pbase())
        result = send(pbase(), static_cast<uint32_t>(pptr() - pbase()));
    resetAreas();
    return result;
}

} // namespace qor::net
