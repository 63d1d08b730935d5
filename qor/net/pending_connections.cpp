#include "qor/net/pending_connections.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor::net {

PendingConnections::PendingConnections(int listeningSocket, uint16_t port, int32_t connectionLimit,
                                       HeadArrived headArrived, Refusal refusal, Sink& sink)
    : listening(listeningSocket), port(port), connectionLimit(connectionLimit), headArrived(headArrived),
      refusal(refusal), sink(sink)
{
    // Accepts run until the backlog is empty, which a blocking socket would wait out.
    const int flags = ::fcntl(listening, F_GETFL);
    if (flags >= 0)
        ::fcntl(listening, F_SETFL, flags | O_NONBLOCK);
    watchListener();
}

bool PendingConnections::watchListener()
{
    events = ::epoll_create1(EPOLL_CLOEXEC);
    if (events < 0) {
        lastError = errno;
        errorMessage = "Accept failed";
        return false;
    }
    epoll_event watched{};
    watched.events = EPOLLIN;
    watched.data.fd = listening;
    ::epoll_ctl(events, EPOLL_CTL_ADD, listening, &watched);
    return true;
}

PendingConnections::~PendingConnections()
{
    for (const auto& [socket, waiting] : pending) {
        ::close(socket);
        open.fetch_sub(1, std::memory_order_acq_rel);
    }
    if (events >= 0)
        ::close(events);
}

bool PendingConnections::pass(int32_t waitMilliseconds)
{
    // Made when descriptors ran out at the start: made again, as an accept is retried.
    if (events < 0 && !watchListener())
        return false;
    closeExpired();
    int32_t wait = std::max<int32_t>(waitMilliseconds, 0);
    if (!byDeadline.empty()) {
        const auto first = pending.find(byDeadline.front().first);
        if (first != pending.end())
            wait = std::min(wait, std::max<int32_t>(first->second.deadline - clockTicks(), 0));
        else
            wait = 0; // a stale entry: drop it at once
    }
    epoll_event ready[64];
    const int count = ::epoll_wait(events, ready, 64, wait);
    bool accepted = true;
    for (int i = 0; i < count; ++i) {
        if (ready[i].data.fd == listening)
            accepted = acceptAll();
        else
            look(ready[i].data.fd, (ready[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
    }
    closeExpired();
    return accepted;
}

bool PendingConnections::acceptAll()
{
    lastError = 0;
    for (int i = 0; i < acceptsPerPass; ++i) {
        ClientConnection connection;
        socklen_t length = sizeof connection.peerAddress;
        connection.socket =
            ::accept4(listening, reinterpret_cast<sockaddr*>(&connection.peerAddress), &length, SOCK_CLOEXEC);
        if (connection.socket < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            // A connection the peer gave up before it was taken is no failure of the server.
            if (errno == ECONNABORTED || errno == EINTR)
                continue;
            lastError = errno;
            errorMessage = "Accept failed";
            return false;
        }
        if (open.load(std::memory_order_acquire) >= connectionLimit) {
            refusal(connection.socket);
            ::close(connection.socket);
            continue;
        }
        open.fetch_add(1, std::memory_order_acq_rel);
        connection.port = port;
        Pending& waiting = pending[connection.socket];
        waiting.connection = connection;
        waiting.acceptedTicks = clockTicks();
        waiting.deadline = waiting.acceptedTicks + receiveWaitMilliseconds.load();
        waiting.serial = ++nextSerial;
        // Most clients have sent their request by the time it is accepted.
        if (look(connection.socket, false))
            continue;
        epoll_event watched{};
        // Edge-triggered: a head that arrived in part is looked at again only when
        // more comes.
        watched.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        watched.data.fd = connection.socket;
        ::epoll_ctl(events, EPOLL_CTL_ADD, connection.socket, &watched);
        byDeadline.emplace_back(connection.socket, waiting.serial);
    }
    return true;
}

bool PendingConnections::look(int socket, bool peerClosed)
{
    ssize_t n;
    do
        n = ::recv(socket, peeked, sizeof peeked, MSG_PEEK | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
    if (n < 0) {
        forget(socket); // reset by its peer: nobody to answer
        return true;
    }
    // A peer that closed its side is served as it was before (its request ends there);
    // a head longer than what is looked at is read by the worker within its deadline.
    if (n > 0 && !peerClosed && static_cast<std::size_t>(n) < sizeof peeked &&
        !headArrived(peeked, static_cast<std::size_t>(n)))
        return false;
    handOver(socket);
    return true;
}

void PendingConnections::handOver(int socket)
{
    const auto found = pending.find(socket);
    if (found == pending.end())
        return;
    ::epoll_ctl(events, EPOLL_CTL_DEL, socket, nullptr);
    AcceptedConnection connection;
    static_cast<ClientConnection&>(connection) = found->second.connection;
    connection.acceptedTicks = found->second.acceptedTicks;
    connection.openConnections = &open;
    pending.erase(found);
    sink.take(connection);
}

void PendingConnections::forget(int socket)
{
    const auto found = pending.find(socket);
    if (found == pending.end())
        return;
    ::epoll_ctl(events, EPOLL_CTL_DEL, socket, nullptr);
    ::close(socket);
    pending.erase(found);
    open.fetch_sub(1, std::memory_order_acq_rel);
}

void PendingConnections::closeExpired()
{
    const int32_t now = clockTicks();
    while (!byDeadline.empty()) {
        const auto [socket, serial] = byDeadline.front();
        const auto found = pending.find(socket);
        if (found != pending.end() && found->second.serial == serial) {
            if (found->second.deadline - now > 0)
                break;
            forget(socket); // a deadline that passes closes, it never answers
        }
        byDeadline.pop_front();
    }
}

} // namespace qor::net
