#pragma once
// The threaded TCP server: a listener thread accepts connections on a loopback port and
// keeps each until the head of its request has arrived (PendingConnections), so that a
// slow or silent peer holds no worker; then it queues it, and the pool's dispatcher
// hands it to the first idle worker, which serves it with its own object of the server
// class T, a ServerProcessorBase whose handleRequest answers one connection. Every
// connection is closed after it was served, also when handleRequest raised;
// connections still waiting or queued when the server stops are closed unanswered.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

#include "qor/handle.h"
#include "qor/shared_object.h"
#include "qor/thread.h"
#include "qor/thread_pool.h"
#include "qor/net/pending_connections.h"
#include "qor/net/socket_streambuf.h"

namespace qor::net {

// The stream buffer of one accepted connection, base of every server class.
class ServerProcessorBase : public SocketStreambuf {
public:
    using Job = ClientConnection;
    // The receive buffer of a worker's server object.
    static constexpr int32_t workerBufferSize = 10240;

    // Reads one request from the connection and answers it.
    virtual void handleRequest() = 0;

    // Takes the connection, handles it and closes it; an exception of handleRequest
    // goes on to the caller after the close, with no answer written. acceptedTicks
    // tells when the connection came in (now when it is not given).
    void serve(const ClientConnection& connection);
    void serve(const ClientConnection& connection, int32_t acceptedTicks);
    // Closes a connection that will not be served.
    static void discard(ClientConnection& connection);

    // Whether what a connection sent so far is enough to be served: any byte here;
    // a server class with a request head of its own says when that has arrived.
    static bool headArrived(const char* data, std::size_t size);
    // Answers a connection beyond the server's limit; it may not wait. Nothing here.
    static void refuseConnection(int socket);

    sockaddr_in peerAddress{};
    uint16_t port = 0;
    int32_t acceptedTicks = 0;
};

// The server class as a worker runs it: lowers the listener's count of open
// connections once a connection is closed, served or not.
template <class T>
class CountedServer : public T {
public:
    using Job = AcceptedConnection;

    void serve(const AcceptedConnection& connection)
    {
        struct Closed {
            std::atomic<int32_t>* count;
            ~Closed()
            {
                if (count)
                    count->fetch_sub(1, std::memory_order_acq_rel);
            }
        } closed{connection.openConnections};
        T::serve(connection, connection.acceptedTicks);
    }
    static void discard(AcceptedConnection& connection)
    {
        const bool wasOpen = connection.socket >= 0;
        T::discard(connection);
        if (wasOpen && connection.openConnections)
            connection.openConnections->fetch_sub(1, std::memory_order_acq_rel);
    }
};

template <class T>
class SocketServer {
public:
    class ListenerThread : public Thread {
    public:
        ListenerThread(uint16_t port, int32_t threadCount, int32_t connectionLimit)
            : Thread(true), port(port), threadCount(threadCount), connectionLimit(connectionLimit)
        {
        }

        void ExecuteThread() override
        {
            using Pool = ThreadPool<AcceptedConnection, PoolThread<CountedServer<T>>>;
            Pool pool(threadCount);
            if (listener.listen(port) != 0)
                return;
            struct ToPool : PendingConnections::Sink {
                explicit ToPool(Pool& pool) : pool(pool) {}
                void take(const AcceptedConnection& connection) override { pool.push(connection); }
                Pool& pool;
            } toPool(pool);
            {
                PendingConnections connections(listener.socket, port, connectionLimit, &T::headArrived,
                                               &T::refuseConnection, toPool);
                listening.store(true, std::memory_order_release);
                pool.start();
                while (!isStopRequested()) {
                    if (!connections.pass(acceptWaitMilliseconds.load())) {
                        // Out of descriptors, say: try again a little later, not at once.
                        acceptFailures.fetch_add(1, std::memory_order_relaxed);
                        getStopEvent().wait(acceptRetryMilliseconds);
                    }
                }
                // The queued connections are closed while the count is still there.
                pool.shutdown();
            }
            listening.store(false, std::memory_order_release);
        }

        // Whether the port is open; false again once the pool has stopped.
        bool isListening() const { return listening.load(std::memory_order_acquire); }
        // The failed listen ("Listen failed" and the system's text); read once the
        // thread has ended.
        STRING getListenError() { return listener.getErrorText(); }
        uint32_t getAcceptFailures() const { return acceptFailures.load(std::memory_order_relaxed); }

        static constexpr uint32_t acceptRetryMilliseconds = 100;

        const uint16_t port;
        const int32_t threadCount;
        const int32_t connectionLimit;

    private:
        SocketStreambuf listener;
        std::atomic<bool> listening{false};
        std::atomic<uint32_t> acceptFailures{0};
    };

    SocketServer() = default;
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;
    // A server that goes stops its threads first: they use the server class's code.
    ~SocketServer() { stop(); }

    // The open connections a server keeps by default; one more is refused at once.
    static constexpr int32_t defaultConnectionLimit = 256;

    // Starts a listener on port with threadCount workers unless one runs already; at
    // most connectionLimit connections are open at a time, waiting or served.
    void start(uint16_t port, int32_t threadCount, int32_t connectionLimit = defaultConnectionLimit)
    {
        if (listenerThread && listenerThread->isRunning())
            return;
        stop();
        listenerThread =
            SharedObjectPointer<ListenerThread>(new ListenerThread(port, threadCount, connectionLimit));
        listenerThread->startThread();
    }

    // Waits until the listener has noticed the stop (within the accept wait), every
    // worker has finished its request and every thread has ended.
    void stop()
    {
        if (listenerThread)
            stopAndWait(*listenerThread);
        listenerThread = nullptr;
    }

    const SharedObjectPointer<ListenerThread>& getListener() const { return listenerThread; }

private:
    SharedObjectPointer<ListenerThread> listenerThread;
};

} // namespace qor::net
