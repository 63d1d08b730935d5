#pragma once
// The TLS stream buffer: a socket stream buffer that connects directly or through an
// HTTP proxy's tunnel, runs the TLS handshake with the client's certificate and reads
// and writes through OpenSSL. The server must present a certificate that verifies
// against "root.pem" and names the host; nothing turns that off.
//
// The certificate files are looked up by name: an absolute name as it stands, a
// relative one in $XDG_CONFIG_HOME/qor/ (default ~/.config/qor/), then beside the
// program; never in the current directory.

#include <cstdint>

#include "qor/net/socket_streambuf.h"
#include "qor/string.h"

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

namespace qor::net {

// Starts OpenSSL once per process; 1.
int32_t loadOpenSSL();

// The password callback of OpenSSL: userdata is the password as a NUL-terminated text,
// or null for none. Copies it into buffer when it fits; returns its length, else 0.
int pemPasswordCallback(char* buffer, int size, int rwflag, void* userdata);

// Where a certificate file of that name is looked for: the absolute name, or the first
// existing of $XDG_CONFIG_HOME/qor/<name> and <program folder>/<name> (the former when
// neither exists).
STRING certificatePath(const STRING& name);

class SSLsocketStreambuf : public SocketStreambuf {
public:
    // The results of the TLS steps.
    static constexpr int32_t sslOk = 0;
    static constexpr int32_t noCertificate = 1;   // the certificate chain did not load
    static constexpr int32_t noPrivateKey = 2;    // the key did not load (also a wrong password)
    static constexpr int32_t noTrustedCAs = 3;    // "root.pem" did not load
    static constexpr int32_t noConnection = 4;    // the TCP connection failed
    static constexpr int32_t handshakeFailed = 6; // handshake, tunnel or write failed

    SSLsocketStreambuf(const STRING& proxyHost, int32_t proxyPort, const STRING& certificateFile,
                       const STRING& keyPassword);
    ~SSLsocketStreambuf() override;

    // 0, or the step that failed ("Connect failed"). ResolverError as the plain connect.
    int32_t connect(const char* host, int32_t port, int32_t bufferSize) override;
    // 0 or handshakeFailed ("Send failed"); the plain send while there is no TLS.
    int32_t send(const char* data, uint32_t length) override;
    // Releases the TLS objects (once), then closes the socket.
    int32_t close() override;
    // The message, " Lib Error ", OpenSSL's reason (or the proxy's status line), then
    // the plain error text.
    STRING getErrorText() override;

    // Sets up sslContext with the certificate, the key and the trusted CAs: 0 or 1-3.
    int32_t createContext();

    int32_t sslState = sslOk;
    int32_t sslError = 0;
    ssl_ctx_st* sslContext = nullptr;
    ssl_st* ssl = nullptr;
    bio_st* bio = nullptr;
    STRING proxyHost;
    int32_t proxyPort = 0;
    STRING certificateFile;
    STRING keyPassword;
    // What went wrong, as OpenSSL's error queue or the proxy said it.
    STRING sslReason;

protected:
    int_type underflow() override;

private:
    // Sends the CONNECT request and reads the proxy's answer up to its empty line;
    // false (with sslReason) unless the answer is 2xx.
    bool openTunnel(const char* host, int32_t port);
    // The reason of the failure from OpenSSL's error queue and the verification result.
    void takeReason();
    // Connects the TLS layer over the socket; false on failure.
    bool handshake(const char* host);
    void releaseTLS();
};

} // namespace qor::net
