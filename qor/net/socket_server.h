#pragma once
// The threaded TCP server: a listener thread accepts connections on a loopback port and
// queues them; the pool's dispatcher hands each to the first idle worker, and the worker
// serves it with its own object of the server class T, a ServerProcessorBase whose
// handleRequest answers one connection. Every connection is closed after it was served,
// also when handleRequest raised; connections still queued when the server stops are
// closed unanswered.

#include <atomic>
#include <cstdint>
#include <netinet/in.h>

#include "qor/handle.h"
#include "qor/shared_object.h"
#include "qor/thread.h"
#include "qor/thread_pool.h"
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
    // goes on to the caller after the close, with no answer written.
    void serve(const ClientConnection& connection);
    // Closes a connection that will not be served.
    static void discard(ClientConnection& connection);

    sockaddr_in peerAddress{};
    uint16_t port = 0;
};

template <class T>
class SocketServer {
public:
    class ListenerThread : public Thread {
    public:
        ListenerThread(uint16_t port, int32_t threadCount) : Thread(true), port(port), threadCount(threadCount) {}

        void ExecuteThread() override
        {
            ThreadPool<ClientConnection, PoolThread<T>> pool(threadCount);
            if (listener.listen(port) != 0)
                return;
            listening.store(true, std::memory_order_release);
            pool.start();
            while (!isStopRequested()) {
                ClientConnection connection = listener.accept();
                if (connection.socket < 0) {
                    // Out of descriptors, say: try again a little later, not at once.
                    if (listener.lastError != 0) {
                        acceptFailures.fetch_add(1, std::memory_order_relaxed);
                        getStopEvent().wait(acceptRetryMilliseconds);
                    }
                    continue;
                }
                connection.port = port;
                pool.push(connection);
            }
            pool.shutdown();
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

    // Starts a listener on port with threadCount workers unless one runs already.
    void start(uint16_t port, int32_t threadCount)
    {
        if (listenerThread && listenerThread->isRunning())
            return;
        stop();
        listenerThread = SharedObjectPointer<ListenerThread>(new ListenerThread(port, threadCount));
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
