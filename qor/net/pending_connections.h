#pragma once
// The accepting side of the socket server: accepts connections on the listener's
// thread and keeps each until the head of its request has arrived, so that no worker
// waits for a slow or silent peer. The head is looked at in place (peeked), not taken:
// the worker reads it from the socket as if it had come just then. A connection whose
// head has not arrived within the receive wait after its accept is closed unanswered;
// one beyond the limit of open connections is refused at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "qor/net/socket_streambuf.h"

namespace qor::net {

// A connection on its way from the listener to a worker, and the count of the
// listener's open connections that the worker lowers when it has closed it.
struct AcceptedConnection : ClientConnection {
    int32_t acceptedTicks = 0;
    std::atomic<int32_t>* openConnections = nullptr;
};

class PendingConnections {
public:
    // Whether the bytes that arrived so far hold the head of a request.
    using HeadArrived = bool (*)(const char* data, std::size_t size);
    // Answers a connection beyond the limit without waiting, before it is closed.
    using Refusal = void (*)(int socket);
    // Takes a connection whose head arrived (or whose peer stopped sending).
    class Sink {
    public:
        virtual void take(const AcceptedConnection& connection) = 0;

    protected:
        ~Sink() = default;
    };

    // The most bytes looked at for the head: a longer one goes to a worker, whose
    // reading is still bound by the head's deadline.
    static constexpr std::size_t peekSize = 16384;
    // The most connections accepted in one pass, so that the waiting ones get their turn.
    static constexpr int acceptsPerPass = 64;

    PendingConnections(int listeningSocket, uint16_t port, int32_t connectionLimit, HeadArrived headArrived,
                       Refusal refusal, Sink& sink);
    // Closes every connection still waiting for its head.
    ~PendingConnections();
    PendingConnections(const PendingConnections&) = delete;
    PendingConnections& operator=(const PendingConnections&) = delete;

    // Waits at most waitMilliseconds for a connection or data, accepts and looks at what
    // came, hands over every connection whose head arrived and closes those past their
    // deadline. False when an accept failed (lastError and errorMessage tell why): the
    // caller pauses before the next pass.
    bool pass(int32_t waitMilliseconds);

    // Every open connection: waiting here, queued for a worker or being served.
    int32_t openConnections() const { return open.load(std::memory_order_acquire); }
    // Connections waiting for their head.
    std::size_t waiting() const { return pending.size(); }

    int32_t lastError = 0;
    const char* errorMessage = "";

private:
    struct Pending {
        ClientConnection connection;
        int32_t acceptedTicks = 0;
        int32_t deadline = 0;
        uint64_t serial = 0;
    };

    // Makes the set of watched sockets with the listening one in it; false when it fails.
    bool watchListener();
    // Accepts what the backlog holds; false when an accept failed.
    bool acceptAll();
    // Looks at what a connection sent: hands it over when its head is there, or when
    // its peer closed its side (peerClosed, or nothing more to read); closes it when
    // it failed. True when it left the waiting ones.
    bool look(int socket, bool peerClosed);
    void handOver(int socket);
    void closeExpired();
    void forget(int socket);

    const int listening;
    const uint16_t port;
    const int32_t connectionLimit;
    const HeadArrived headArrived;
    const Refusal refusal;
    Sink& sink;
    int events = -1;
    std::atomic<int32_t> open{0};
    uint64_t nextSerial = 0;
    std::unordered_map<int, Pending> pending;
    // The waiting ones in the order of their deadlines (the wait may change between
    // two accepts; the order is kept nonetheless), with the serial that tells a socket
    // from a later one of the same number.
    std::deque<std::pair<int, uint64_t>> byDeadline;
    char peeked[peekSize];
};

} // namespace qor::net
