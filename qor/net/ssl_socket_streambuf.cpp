/*
 * Puts TLS on top of the plain socket buffer. A connect loads the certificate files into a fresh
 * context, opens TCP to the host or to a proxy that is asked for a tunnel, then runs the
 * handshake. While ssl is null, sending and reading fall through to the base class, and the tunnel
 * request relies on that. Afterwards OpenSSL moves its bytes through the BIO below, whose
 * callbacks work on the owner's socket and leave socket errors in its lastError. The TLS objects
 * must be released before the socket closes, since the closing notification still has to travel
 * over it.
 */
#include "qor/net/ssl_socket_streambuf.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "qor/net/http_response.h"
#include "qor/number_text.h"

namespace qor::net {

namespace {

// One PEM file supplies both the client's certificate chain and its private key; createContext
// loads it twice, once for each.
constexpr const char* defaultCertificateName = "client.pem";
constexpr const char* trustedCAsName = "root.pem";

// ---- The socket BIO ---------------------------------------------------------------------
// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the peer has
// reset the connection; this one sends with MSG_NOSIGNAL. Its reads wait at most the
// receive wait and never past the exchange's deadline, so that neither the handshake
// nor a read hangs on a silent or dripping server.

SSLsocketStreambuf* ownerOf(BIO* bio) { return static_cast<SSLsocketStreambuf*>(BIO_get_data(bio)); }

// No retry flag is ever set, so OpenSSL takes a failure here as final instead of asking for the
// call to be repeated. A short send is fine: the count goes back and OpenSSL offers the rest
// again.
int bioWrite(BIO* bio, const char* data, int length)
{
    SSLsocketStreambuf* owner = ownerOf(bio);
    BIO_clear_retry_flags(bio);
    for (;;) {
        const ssize_t sent = ::send(owner->socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<int>(sent);
        if (errno != EINTR) {
            owner->lastError = errno;
            return -1;
        }
    }
}

// Waits with poll first and receives only once the socket is readable. A result of 0 from recv
// means that the peer closed the TCP connection; it leaves lastError untouched, and underflow then
// decides whether that end was a proper one.
int bioRead(BIO* bio, char* out, int length)
{
    SSLsocketStreambuf* owner = ownerOf(bio);
    BIO_clear_retry_flags(bio);
    pollfd waiting{owner->socket, POLLIN, 0};
    for (;;) {
        // Asked anew after each interrupted poll, so that signals cannot stretch the wait past the
        // deadline. A negative value means the deadline has already passed and is treated as a
        // time-out without polling.
        const int wait = owner->nextReceiveWait();
        const int ready = wait < 0 ? 0 : ::poll(&waiting, 1, wait);
        if (ready > 0)
            break;
        if (ready == 0 || errno != EINTR) {
            if (ready == 0)
                owner->nextReceiveWait(); // marks the deadline when the wait was cut to it
            owner->lastError = ready == 0 ? ETIMEDOUT : errno;
            return -1;
        }
    }
    for (;;) {
        const ssize_t n = ::recv(owner->socket, out, static_cast<std::size_t>(length), 0);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR) {
            owner->lastError = errno;
            return -1;
        }
    }
}

// OpenSSL flushes the BIO during the handshake and gives up when that does not report success.
// Nothing is buffered here, so 1 is the true answer; other commands get 0, meaning unsupported.
long bioControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// Without the init mark BIO_read and BIO_write refuse to work. No destroy callback is registered,
// so freeing the BIO leaves the socket open and in the hands of the base class.
int bioCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

// The method table is built on first use, which the language makes thread-safe for a static local,
// and is then shared by all connections for the life of the process.
BIO_METHOD* socketMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qor socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioControl);
        BIO_meth_set_create(m, bioCreate);
        return m;
    }();
    return method;
}

// ---- Certificate files ------------------------------------------------------------------

STRING configFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as it would make the lookup depend on the current
    // directory. An empty result tells certificatePath that there is no configuration folder.
    if (config && config[0] == '/')
        return STRING(config);
    const char* home = std::getenv("HOME");
    if (!home || !home[0])
        return STRING();
    return STRING(home) + "/.config";
}

// Follows the Linux link to the running executable, so the result does not depend on how the
// program was started. Failure gives an empty text, not an exception.
STRING programFolder()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        return STRING();
    return STRING(program.parent_path().string().c_str());
}

bool isFile(const STRING& path)
{
    std::error_code failed;
    return !path.isEmpty() && std::filesystem::is_regular_file(path.getText(), failed);
}

// The buffer has the size of an IPv6 address, the larger of the two forms, because inet_pton
// writes the parsed address there even though only its verdict is used.
bool isAddressLiteral(const char* host)
{
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host, address) == 1 || ::inet_pton(AF_INET6, host, address) == 1;
}

// "HTTP/1.x 2dd ...": the proxy opened the tunnel.
bool isSuccessStatus(const STRING& line)
{
    const int blank = line.searchChar(' ');
    if (blank < 0 || !line.beginsWith("HTTP/"))
        return false;
    const char* code = line.getText() + blank + 1;
    // The tests run left to right and stop at the terminating NUL, so a short line is not read
    // past its end. "HTTP/1.1 200 OK" passes; "HTTP/1.1 407 ..." fails on the first digit and
    // "HTTP/1.1 2000" on the fourth character.
    return code[0] == '2' && code[1] >= '0' && code[1] <= '9' && code[2] >= '0' && code[2] <= '9' &&
           (code[3] == 0 || code[3] == ' ');
}

} // namespace

int32_t loadOpenSSL()
{
    static std::once_flag once;
    std::call_once(once, [] { OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr); });
    return 1;
}

int pemPasswordCallback(char* buffer, int size, int, void* userdata)
{
    const char* password = static_cast<const char*>(userdata);
    if (!password)
        return 0;
    const std::size_t length = std::strlen(password);
    // The terminating NUL is copied too, so a password of 8 characters needs a size of at least 9.
    // One that does not fit is refused, not cut, because a shortened password could only fail
    // later with a misleading reason.
    if (size < 0 || static_cast<std::size_t>(size) < length + 1)
        return 0;
    std::memcpy(buffer, password, length + 1);
    return static_cast<int>(length);
}

STRING certificatePath(const STRING& name)
{
    if (name.beginsWith("/"))
        return name;
    const STRING folder = configFolder();
    const STRING inConfig = folder.isEmpty() ? STRING() : folder + "/qor/" + name;
    if (isFile(inConfig))
        return inConfig;
    const STRING program = programFolder();
    const STRING besideProgram = program.isEmpty() ? STRING() : program + "/" + name;
    if (isFile(besideProgram))
        return besideProgram;
    // With no file in either place the path still names where one was expected, so that loading it
    // fails there. It is empty only when neither folder could be determined.
    return inConfig.isEmpty() ? besideProgram : inConfig;
}

SSLsocketStreambuf::SSLsocketStreambuf(const STRING& proxyHost_, int32_t proxyPort_,
                                       const STRING& certificateFile_, const STRING& keyPassword_)
    : proxyHost(proxyHost_), proxyPort(proxyPort_), certificateFile(certificateFile_), keyPassword(keyPassword_)
{
}

SSLsocketStreambuf::~SSLsocketStreambuf()
{
    releaseTLS();
}

// Turns the oldest entry of OpenSSL's error queue into text and appends the certificate check's
// verdict in brackets, for example "(certificate has expired)". It empties the queue at the end,
// so anything else that needs the queue, such as SSL_get_error, has to run before it.
void SSLsocketStreambuf::takeReason()
{
    sslReason = STRING();
    const unsigned long code = ERR_peek_error();
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        sslReason = text;
    }
    if (ssl) {
        const long verified = SSL_get_verify_result(ssl);
        if (verified != X509_V_OK) {
            sslReason += sslReason.isEmpty() ? "" : " ";
            sslReason = sslReason + "(" + X509_verify_cert_error_string(verified) + ")";
        }
    }
    ERR_clear_error();
}

// Loads in the order certificate, key, trusted CAs and stops at the first failure. A context that
// failed half way stays in sslContext until releaseTLS or the next call frees it.
int32_t SSLsocketStreambuf::createContext()
{
    sslState = sslOk;
    sslReason = STRING();
    loadOpenSSL();
    // The error queue belongs to the thread and may hold leftovers from other OpenSSL work, which
    // takeReason would otherwise report as the cause of a failure here.
    ERR_clear_error();
    if (sslContext)
        SSL_CTX_free(sslContext);
    sslContext = SSL_CTX_new(TLS_client_method());
    if (!sslContext) {
        takeReason();
        return sslState = noCertificate;
    }
    SSL_CTX_set_min_proto_version(sslContext, TLS1_2_VERSION);

    const STRING certificate = certificatePath(certificateFile.isEmpty() ? STRING(defaultCertificateName) : certificateFile);
    const STRING trusted = certificatePath(trustedCAsName);
    if (SSL_CTX_use_certificate_chain_file(sslContext, certificate.getText()) != 1) {
        takeReason();
        return sslState = noCertificate;
    }

    // The password reaches the callback through its user data only for this load, and
    // its copy is wiped afterwards.
    std::string password(keyPassword.getText(), static_cast<std::size_t>(keyPassword.getLength()));
    // The callback is installed even without a password: OpenSSL's default one would prompt on the
    // terminal and block the program. With null user data ours returns 0, and an encrypted key
    // simply fails to load.
    SSL_CTX_set_default_passwd_cb(sslContext, pemPasswordCallback);
    SSL_CTX_set_default_passwd_cb_userdata(sslContext, password.empty() ? nullptr : password.data());
    const int keyLoaded = SSL_CTX_use_PrivateKey_file(sslContext, certificate.getText(), SSL_FILETYPE_PEM);
    // The context outlives the local password, so the pointer to it must be taken back before the
    // copy is wiped and destroyed.
    SSL_CTX_set_default_passwd_cb_userdata(sslContext, nullptr);
    OPENSSL_cleanse(password.data(), password.size());
    if (keyLoaded != 1) {
        takeReason();
        return sslState = noPrivateKey;
    }

    if (SSL_CTX_load_verify_locations(sslContext, trusted.getText(), nullptr) != 1) {
        takeReason();
        return sslState = noTrustedCAs;
    }
    // On the client side this makes SSL_connect fail when the server's chain does not verify
    // against the CAs loaded above. The check of the name is added for each connection in
    // handshake.
    SSL_CTX_set_verify(sslContext, SSL_VERIFY_PEER, nullptr);
    return sslState;
}

// Runs after the TCP connection to the proxy and before ssl exists, so the request and the lines
// of the answer travel as plain text; readLine reaches the plain receive through underflow.
bool SSLsocketStreambuf::openTunnel(const char* host, int32_t port)
{
    const STRING request = STRING("CONNECT ") + host + ":" + formatNumber(port) + " HTTP/1.1\r\n\r\n";
    if (SocketStreambuf::send(request.getText(), static_cast<uint32_t>(request.getLength())) != 0) {
        sslReason = SocketStreambuf::getErrorText();
        return false;
    }
    // The proxy's header has the bounds of an answer's.
    constexpr int32_t maxLine = HTTPclientResponse::maxLineLength;
    const STRING status = readLine(maxLine);
    bool tooLarge = metLongLine();
    // Despite its name, this starts out as "the status line arrived whole" and turns false when
    // the header breaks off or grows too large. Only an empty line leaves the loop with it still
    // true.
    bool ended = !metEndOfStream() && !tooLarge;
    // The 2 stands for the CR and LF that readLine drops: "HTTP/1.1 200 OK" has 15 characters and
    // counts 17.
    int32_t headerLength = status.getLength() + 2;
    // The rest of the proxy's header, up to its empty line.
    while (ended) {
        const STRING line = readLine(maxLine);
        headerLength += line.getLength() + 2;
        if (metLongLine() || headerLength > HTTPclientResponse::maxHeaderLength) {
            tooLarge = true;
            ended = false;
            break;
        }
        if (metEndOfStream()) {
            ended = false;
            break;
        }
        if (line.isEmpty())
            break;
    }
    // From here on the BIO receives straight from the socket, and the get area is to hold
    // decrypted data only, so nothing of the proxy's answer may remain in it.
    resetAreas();
    if (ended && isSuccessStatus(status))
        return true;
    if (tooLarge)
        sslReason = HTTPclientResponse::tooLargeText;
    else
        sslReason = status.isEmpty() ? STRING("no answer from the proxy") : status;
    return false;
}

// Failures leave ssl and bio in place for releaseTLS to free. The name or address to check must be
// set before SSL_connect, because the certificate is verified during that call.
bool SSLsocketStreambuf::handshake(const char* host)
{
    ERR_clear_error();
    ssl = SSL_new(sslContext);
    if (!ssl) {
        takeReason();
        return false;
    }
    bio = BIO_new(socketMethod());
    if (!bio) {
        takeReason();
        return false;
    }
    BIO_set_data(bio, this);
    // Passing the same BIO for reading and writing hands over its single reference. From here
    // SSL_free frees it, and bio is only a borrowed pointer.
    SSL_set_bio(ssl, bio, bio);
    // The certificate must name the target, never the proxy.
    if (isAddressLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host);
    } else {
        // Tells the server which host is wanted, so that one serving several names can pick the
        // matching certificate; the next call makes OpenSSL compare the certificate with that
        // name. Server name indication does not allow address literals, hence the other branch.
        SSL_set_tlsext_host_name(ssl, host);
        SSL_set1_host(ssl, host);
    }
    const int result = SSL_connect(ssl);
    if (result <= 0) {
        sslError = result;
        takeReason();
        return false;
    }
    return true;
}

// Old TLS objects go first, while their socket is still open, and this also returns the buffer to
// plain mode for the tunnel. A ResolverError from the base leaves the new context allocated; the
// next connect, close or the destructor frees it.
int32_t SSLsocketStreambuf::connect(const char* host, int32_t port, int32_t size)
{
    releaseTLS();
    sslError = 0;
    const bool tunnel = !proxyHost.isEmpty() && !(CI_STRING(host) == "localhost");

    if (createContext() == sslOk) {
        if (tunnel)
            SocketStreambuf::connect(proxyHost.getText(), proxyPort, size);
        else
            SocketStreambuf::connect(host, port, size);
        if (!connected)
            sslState = noConnection;
        else if ((tunnel && !openTunnel(host, port)) || !handshake(host))
            sslState = handshakeFailed;
    }
    if (sslState != sslOk)
        errorMessage = "Connect failed";
    return sslState;
}

int32_t SSLsocketStreambuf::send(const char* data, uint32_t length)
{
    if (!ssl)
        return SocketStreambuf::send(data, length);
    const int32_t start = clockTicks();
    sslState = sslOk;
    lastError = 0;
    ERR_clear_error();
    // With 2,500,000 bytes the pieces are 1,048,576, 1,048,576 and 402,848. A length of 0 never
    // reaches SSL_write, whose behaviour for empty data is undefined.
    while (length > 0) {
        const int piece = static_cast<int>(length < maxSendPiece ? length : maxSendPiece);
        const int written = SSL_write(ssl, data, piece);
        if (written <= 0) {
            // Must come before takeReason, because SSL_get_error also looks at the error queue
            // that takeReason clears.
            sslError = SSL_get_error(ssl, written);
            sslState = handshakeFailed;
            takeReason();
            break;
        }
        data += written;
        length -= static_cast<uint32_t>(written);
    }
    sendTicks += clockTicks() - start;
    if (sslState != sslOk)
        errorMessage = "Send failed";
    return sslState;
}

// Decrypts directly into the data area, behind any characters kept for putting back. The end of
// the stream and a failure both return eof; only lastError, 0 or not, tells a complete answer from
// a cut one.
SSLsocketStreambuf::int_type SSLsocketStreambuf::underflow()
{
    if (!ssl)
        return SocketStreambuf::underflow();
    const int32_t start = clockTicks();
    lastError = 0;
    int n = 0;
    if (connected && buffer && bufferSize > 0) {
        ERR_clear_error();
        char* position = receivePosition();
        n = SSL_read(ssl, position, bufferSize);
        if (n > 0) {
            received(position, n);
        } else {
            const int error = SSL_get_error(ssl, n);
            // A close notification ends the stream; anything else (a time-out, a reset,
            // an end without the notification) fails the read.
            if (error != SSL_ERROR_ZERO_RETURN) {
                sslError = error;
                takeReason();
                // bioRead has already stored the cause when the socket failed or timed out.
                // Protocol errors and a bare TCP close have no errno, so EPROTO stands in to keep
                // them from looking like a regular end.
                if (lastError == 0)
                    lastError = EPROTO;
            }
        }
    }
    if (lastError != 0)
        errorMessage = "Receive failed";
    receiveTicks += clockTicks() - start;
    // to_int_type keeps a byte of 0xFF at 255, distinct from eof.
    return n > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

void SSLsocketStreambuf::releaseTLS()
{
    if (ssl) {
        // OpenSSL forbids SSL_shutdown after a fatal error, and before the handshake is done there
        // is nothing to close. The notification is sent once and the peer's reply is not awaited.
        if (sslState == sslOk && lastError == 0 && SSL_is_init_finished(ssl))
            SSL_shutdown(ssl);
        SSL_free(ssl); // frees the BIO with it
        ssl = nullptr;
        bio = nullptr;
    } else if (bio) {
        BIO_free(bio);
        bio = nullptr;
    }
    if (sslContext) {
        SSL_CTX_free(sslContext);
        sslContext = nullptr;
    }
    ERR_clear_error();
}

int32_t SSLsocketStreambuf::close()
{
    releaseTLS();
    return SocketStreambuf::close();
}

STRING SSLsocketStreambuf::getErrorText()
{
    return errorMessage + " Lib Error " + sslReason + " " + SocketStreambuf::getErrorText();
}

} // namespace qor::net
