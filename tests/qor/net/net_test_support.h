#pragma once
// What the network tests share; every server of them listens on 127.0.0.1 only:
//   - a free loopback port, and a wait until something listens on one;
//   - a child process (python3 -m http.server, openssl s_server) that ends with its
//     test;
//   - a scripted server: it records each request and answers it as the test says;
//   - certificates made at run time: two CAs, servers for 127.0.0.1 and localhost, one
//     from the other CA, one for another name, an expired one, and client certificates
//     with and without a key password;
//   - shortened waits of the stream buffers for the length of a test.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <mutex>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qor/net/socket_streambuf.h"
#include "tests/qor/support.h"

extern char** environ;

namespace net_test {

using qor_test::Clock;
using qor_test::TempFolder;

// ---- Ports ------------------------------------------------------------------------------

// A socket listening on 127.0.0.1 at a port the system chose; -1 on failure.
inline int listenOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback port that nothing listens on (chosen by the system, then released).
inline int freePort()
{
    int port = 0;
    const int fd = listenOnLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// A socket connected to 127.0.0.1:port; -1 when nothing listens there.
inline int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool canConnect(int port)
{
    const int fd = connectTo(port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Whether the socket listening on the port (IPv4 or IPv6, as /proc/net lists them)
// is one of the process's open files: a port that another test took between the
// look for a free one and the child's bind is not the child's.
inline bool ownsListener(pid_t pid, int port)
{
    std::vector<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line); // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const std::size_t colon = local.rfind(':');
            if (state == "0A" && colon != std::string::npos &&
                std::strtol(local.c_str() + colon + 1, nullptr, 16) == port)
                inodes.push_back("socket:[" + inode + "]");
        }
    }
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), failed).string();
        if (std::find(inodes.begin(), inodes.end(), target) != inodes.end())
            return true;
    }
    return false;
}

// ---- Child processes --------------------------------------------------------------------

// A program started with its arguments in a folder, its output in a log file; it is
// ended (SIGTERM, then SIGKILL) and reaped when the object goes.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::string& folder, const std::string& log)
    {
        // The child's standard input is a pipe that stays open: openssl s_server ends
        // at the end of its input.
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            return;
        inputEnd = input[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string command = "cd '" + folder + "' && exec \"$@\"";
        std::vector<std::string> all = {"/bin/sh", "-c", command, "sh"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
    }
    ~ChildProcess()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            int status = 0;
            while (::waitpid(pid, &status, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (inputEnd >= 0)
            ::close(inputEnd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }

    // Waits (at most ten seconds) until the port takes connections.
    bool listensOn(int port) const
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (canConnect(port) && ownsListener(pid, port))
                return true;
            if (!running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    pid_t pid = -1;
    int inputEnd = -1;
};

// ---- The scripted server ----------------------------------------------------------------

// Reads one request from fd: the header up to its empty line, then as many body bytes
// as its Content-Length names; gives up after two seconds of silence.
inline std::string readRequest(int fd)
{
    std::string request;
    std::size_t bodyStart = std::string::npos;
    std::size_t wanted = 0;
    char chunk[65536];
    for (;;) {
        if (bodyStart != std::string::npos && request.size() >= bodyStart + wanted)
            return request;
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 2000) != 1)
            return request;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return request;
        request.append(chunk, static_cast<std::size_t>(n));
        if (bodyStart == std::string::npos) {
            const std::size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            bodyStart = end + 4;
            std::string header = request.substr(0, bodyStart);
            for (char& c : header)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::size_t length = header.find("\r\ncontent-length:");
            if (length != std::string::npos)
                wanted = std::stoul(header.substr(length + 17));
        }
    }
}

inline void sendAll(int fd, const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += static_cast<std::size_t>(n);
    }
}

// A server on a loopback port that serves one connection after the other: it reads the
// request (unless told not to), records it, and runs the handler with the socket; the
// connection is closed afterwards. It takes at most maxConnections and ends with the
// object.
class ScriptedServer {
public:
    using Handler = std::function<void(int fd, const std::string& request)>;

    explicit ScriptedServer(Handler handler, bool readsRequest = true, int maxConnections = 64)
        : handler(std::move(handler)), readsRequest(readsRequest), maxConnections(maxConnections)
    {
        listener = listenOnLoopback(port);
        worker = std::thread([this] { serve(); });
    }
    // Answers every request with the same bytes.
    explicit ScriptedServer(const std::string& answer)
        : ScriptedServer([answer](int fd, const std::string&) { sendAll(fd, answer); })
    {
    }
    ~ScriptedServer() { stop(); }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // Stops taking connections; the port is free afterwards.
    void stop()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
        if (listener >= 0)
            ::close(listener);
        listener = -1;
    }

    // Waits until the server has served its connections (maxConnections), then stops:
    // for a client whose data the kernel took whole before the server accepted it.
    void waitUntilServed()
    {
        if (worker.joinable())
            worker.join();
        stop();
    }

    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return recorded;
    }
    std::string lastRequest()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return recorded.empty() ? std::string() : recorded.back();
    }
    std::string url(const std::string& path = "/") const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    int port = 0;

private:
    void serve()
    {
        for (int served = 0; served < maxConnections && !stopping;) {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++served;
            const std::string request = readsRequest ? readRequest(fd) : std::string();
            {
                std::lock_guard<std::mutex> guard(mutex);
                recorded.push_back(request);
            }
            handler(fd, request);
            ::close(fd);
        }
    }

    Handler handler;
    bool readsRequest;
    int maxConnections;
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<std::string> recorded;
    std::thread worker;
};

// ---- Waits ------------------------------------------------------------------------------

// The receive and accept waits of the stream buffers, shortened for one test.
class ShortWaits {
public:
    explicit ShortWaits(int milliseconds)
    {
        qor::net::receiveWaitMilliseconds = milliseconds;
        qor::net::acceptWaitMilliseconds = milliseconds;
    }
    ~ShortWaits()
    {
        qor::net::receiveWaitMilliseconds = qor::net::defaultWaitMilliseconds;
        qor::net::acceptWaitMilliseconds = qor::net::defaultWaitMilliseconds;
    }
};

// ---- Certificates -----------------------------------------------------------------------

struct KeyAndCertificate {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    ~KeyAndCertificate()
    {
        EVP_PKEY_free(key);
        X509_free(certificate);
    }
};

// A certificate for subject, signed by issuer (itself when null); names go into the
// subject alternative names ("DNS:localhost", "IP:127.0.0.1"); valid from notBefore to
// notAfter seconds from now.
inline void makeCertificate(KeyAndCertificate& made, const char* subject, const char* names,
                            const KeyAndCertificate* issuer, bool authority, long notBefore = -3600,
                            long notAfter = 86400)
{
    made.key = EVP_EC_gen("P-256");
    made.certificate = X509_new();
    X509_set_version(made.certificate, 2);
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(made.certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(made.certificate), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(made.certificate), notAfter);
    X509_set_pubkey(made.certificate, made.key);
    X509_NAME* name = X509_get_subject_name(made.certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subject), -1, -1, 0);
    X509_set_issuer_name(made.certificate, issuer ? X509_get_subject_name(issuer->certificate) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer->certificate : made.certificate, made.certificate, nullptr, nullptr, 0);
    auto extend = [&](int nid, const char* value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(made.certificate, extension, -1);
        X509_EXTENSION_free(extension);
    };
    extend(NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    extend(NID_key_usage, authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    extend(NID_subject_key_identifier, "hash");
    if (!authority)
        extend(NID_ext_key_usage, "serverAuth,clientAuth");
    if (names)
        extend(NID_subject_alt_name, names);
    X509_sign(made.certificate, issuer ? issuer->key : made.key, EVP_sha256());
}

// Writes the certificate, then its key (encrypted with password when given), as PEM.
inline void writePem(const std::string& path, const KeyAndCertificate& made, const char* password = nullptr,
                     bool withCertificate = true, bool withKey = true)
{
    BIO* out = BIO_new_file(path.c_str(), "w");
    if (withCertificate)
        PEM_write_bio_X509(out, made.certificate);
    if (withKey)
        PEM_write_bio_PrivateKey(out, made.key, password ? EVP_aes_256_cbc() : nullptr, nullptr, 0, nullptr,
                                 const_cast<char*>(password));
    BIO_free(out);
}

// The test's certificates in a folder: "ca.pem", "other-ca.pem", server certificates
// with their keys ("server-ip.pem" for 127.0.0.1 and localhost, "server-foreign.pem"
// from the other CA, "server-name.pem" for another name, "server-expired.pem"), client
// files "client.pem" (no password) and "client-locked.pem" (password "secret").
class TestCertificates {
public:
    static constexpr const char* keyPassword = "secret";

    explicit TestCertificates(const std::string& folder) : folder(folder)
    {
        makeCertificate(ca, "Ledra Test CA", nullptr, nullptr, true);
        makeCertificate(otherCa, "Other Test CA", nullptr, nullptr, true);
        writePem(path("ca.pem"), ca, nullptr, true, false);
        writePem(path("other-ca.pem"), otherCa, nullptr, true, false);
        issue("server-ip.pem", "127.0.0.1", "IP:127.0.0.1,DNS:localhost", ca);
        issue("server-foreign.pem", "127.0.0.1", "IP:127.0.0.1,DNS:localhost", otherCa);
        issue("server-name.pem", "elsewhere.test", "DNS:elsewhere.test", ca);
        issue("server-expired.pem", "127.0.0.1", "IP:127.0.0.1,DNS:localhost", ca, -7200, -3600);
        KeyAndCertificate client;
        makeCertificate(client, "Ledra Test Client", nullptr, &ca, false);
        writePem(path("client.pem"), client);
        writePem(path("client-locked.pem"), client, keyPassword);
    }

    std::string path(const std::string& name) const { return folder + "/" + name; }

private:
    void issue(const std::string& file, const char* subject, const char* names, const KeyAndCertificate& issuer,
               long notBefore = -3600, long notAfter = 86400)
    {
        KeyAndCertificate server;
        makeCertificate(server, subject, names, &issuer, false, notBefore, notAfter);
        writePem(path(file), server);
    }

    std::string folder;
    KeyAndCertificate ca;
    KeyAndCertificate otherCa;
};

} // namespace net_test

namespace net_test {

// A configuration folder for TLS tests: $XDG_CONFIG_HOME points at it for the life of
// the object, its "qor/" holds "client.pem" and "root.pem" (the test CA), and a
// document folder holds "hello.txt" for the servers to serve.
class TlsSetup {
public:
    TlsSetup() : certificates(folder.root)
    {
        std::filesystem::create_directories(configFolder());
        std::filesystem::create_directories(documents());
        std::filesystem::copy_file(certificates.path("client.pem"), inConfig("client.pem"));
        std::filesystem::copy_file(certificates.path("ca.pem"), inConfig("root.pem"));
        qor_test::writeBytes(documents() + "/hello.txt", "hello over TLS\n");
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old)
            previous = old;
        hadPrevious = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    }
    ~TlsSetup()
    {
        if (hadPrevious)
            ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    std::string configFolder() const { return folder / "config/qor"; }
    std::string inConfig(const std::string& name) const { return configFolder() + "/" + name; }
    std::string documents() const { return folder / "documents"; }

    // openssl s_server on a free loopback port with one of the server certificates,
    // serving the document folder (-WWW) or, when silent, saying nothing after the
    // handshake.
    std::unique_ptr<ChildProcess> startServer(const std::string& certificate, int& port, bool silent = false) const
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = freePort();
            std::vector<std::string> arguments = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                                  "-cert", certificates.path(certificate), "-key",
                                                  certificates.path(certificate), "-quiet"};
            if (!silent)
                arguments.push_back("-WWW");
            auto server = std::make_unique<ChildProcess>(arguments, documents(), folder / ("s_server-" + std::to_string(port) + ".log"));
            if (server->listensOn(port))
                return server;
        }
        ADD_FAILURE() << "openssl s_server did not start";
        return nullptr;
    }

    TempFolder folder;
    TestCertificates certificates;

private:
    std::string previous;
    bool hadPrevious = false;
};

// Relays bytes both ways between the connection fd and 127.0.0.1:targetPort until
// either side closes (ten seconds at most). Given tlsBytes, the target's bytes go on
// in whole TLS records, and once tlsBytes of them have gone the relay stops and fd is
// closed between two records: a connection cut without TLS's close notification.
inline void relay(int fd, int targetPort, std::size_t tlsBytes = SIZE_MAX)
{
    const int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(targetPort));
    if (::connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(target);
        return;
    }
    const bool cuts = tlsBytes != SIZE_MAX;
    std::string records; // of the target's, not yet whole
    std::size_t relayed = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    pollfd ends[2] = {{fd, POLLIN, 0}, {target, POLLIN, 0}};
    char chunk[16384];
    bool open = true;
    while (open && relayed < tlsBytes && Clock::now() < deadline) {
        if (::poll(ends, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2 && open && relayed < tlsBytes; ++i) {
            if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(ends[i].fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                open = false;
                continue;
            }
            if (i == 0 || !cuts) {
                sendAll(ends[1 - i].fd, std::string(chunk, static_cast<std::size_t>(n)));
                continue;
            }
            // A record: type, version (2 bytes), length (2 bytes, big-endian), the bytes.
            records.append(chunk, static_cast<std::size_t>(n));
            while (records.size() >= 5 && relayed < tlsBytes) {
                const std::size_t length =
                    5 + (static_cast<unsigned char>(records[3]) << 8 | static_cast<unsigned char>(records[4]));
                if (records.size() < length)
                    break;
                sendAll(fd, records.substr(0, length));
                records.erase(0, length);
                relayed += length;
            }
        }
    }
    ::close(target);
}

// A proxy stand-in: it records the tunnel request, answers with the given bytes (the
// pieces sent apart, a pause between them) and, when the answer opens the tunnel,
// relays bytes both ways to 127.0.0.1:targetPort.
inline ScriptedServer::Handler tunnelProxy(std::vector<std::string> answer, int targetPort)
{
    return [answer, targetPort](int fd, const std::string&) {
        for (std::size_t i = 0; i < answer.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sendAll(fd, answer[i]);
        }
        std::string whole;
        for (const std::string& piece : answer)
            whole += piece;
        if (whole.find(" 200") == std::string::npos || whole.find("\r\n\r\n") == std::string::npos)
            return;
        relay(fd, targetPort);
    };
}

} // namespace net_test
