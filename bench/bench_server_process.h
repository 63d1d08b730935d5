#pragma once
// Loopback helpers for the benchmarks that run a peer server in a process of its own:
// a free port to give it, whether something listens there, and the process itself.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace bench {

// A port on 127.0.0.1 that nothing holds at the moment of asking.
inline int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool listens(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A server command run in a folder, its output in server.log there; waited for until it
// listens on its port (at most 10 s), stopped by its process id.
class ServerProcess {
public:
    ServerProcess(const std::string& command, const std::string& folder, int port)
    {
        // Some servers (openssl s_server) end at the end of their input; /dev/zero never ends.
        const std::string line = "cd '" + folder + "' && exec " + command + " >server.log 2>&1 </dev/zero";
        const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
        if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        for (int i = 0; i < 500 && pid > 0 && !listens(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        up = pid > 0 && listens(port);
    }
    ~ServerProcess()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t pid = -1;
    bool up = false;
};

} // namespace bench
