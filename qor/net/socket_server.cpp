/*
 * Runs one connection through a server object: the socket is attached, handleRequest answers on
 * it, and the socket is closed whether that returns or throws.
 */
#include "qor/net/socket_server.h"

#include <unistd.h>

namespace qor::net {

void ServerProcessorBase::serve(const ClientConnection& connection) { serve(connection, clockTicks()); }

void ServerProcessorBase::serve(const ClientConnection& connection, int32_t accepted)
{
    close(); // nothing is left open by an earlier job; kept for safety
    // A buffer already of this size is reused, so later jobs do not allocate again.
    setBufferSize(workerBufferSize);
    attachSocket(connection.socket);
    peerAddress = connection.peerAddress;
    port = connection.port;
    acceptedTicks = accepted;
    try {
        handleRequest();
    } catch (...) {
        close();
        throw;
    }
    close();
}

bool ServerProcessorBase::headArrived(const char*, std::size_t size) { return size > 0; }

void ServerProcessorBase::refuseConnection(int) {}

void ServerProcessorBase::discard(ClientConnection& connection)
{
    if (connection.socket >= 0)
        ::close(connection.socket);
    // Marked closed, so a second discard does nothing.
    connection.socket = -1;
}

} // namespace qor::net
