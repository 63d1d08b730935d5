#include "qor/net/socket_server.h"

#include <unistd.h>

namespace qor::net {

void ServerProcessorBase::serve(const ClientConnection& connection)
{
    close(); // nothing is left open by an earlier job; kept for safety
    setBufferSize(workerBufferSize);
    attachSocket(connection.socket);
    peerAddress = connection.peerAddress;
    port = connection.port;
    try {
        handleRequest();
    } catch (...) {
        close();
        throw;
    }
    close();
}

void ServerProcessorBase::discard(ClientConnection& connection)
{
    if (connection.socket >= 0)
        ::close(connection.socket);
    connection.socket = -1;
}

} // namespace qor::net
