/*
 * Drives SSLsocketStreambuf end to end against TLS servers and scripted peers on the local
 * machine. The fixture supplies certificates, a configuration folder and servers; a test then
 * builds a stream, calls connect, sends a request or reads with sbumpc, and closes. The state
 * connect returns tells success from failure, and getErrorText, lastError and deadlineMet tell the
 * reason. A read reports its end and its failure by the same eof, so the error fields have to be
 * looked at as well.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "qor/net/ssl_socket_streambuf.h"
#include "tests/qor/net/net_test_support.h"

namespace {

using net_test::ScriptedServer;
using net_test::TlsSetup;
using qor::net::SSLsocketStreambuf;
using qor_test::bytes;

constexpr int bufferSize = 10240;

// Everything the stream gives until its end.
std::string readAll(SSLsocketStreambuf& stream)
{
    std::string text;
    // The int keeps eof apart from the data: in a signed char the byte 0xFF would equal -1 and end
    // the loop early. A failed read ends it too, so callers that care look at lastError
    // afterwards.
    for (int c; (c = stream.sbumpc()) != SSLsocketStreambuf::traits_type::eof();)
        text += static_cast<char>(c);
    return text;
}

class SSLsocketStreambufTest : public ::testing::Test {
protected:
    TlsSetup tls;
};

// The good server works by address and by name; the others fail the handshake with
// OpenSSL's reason.
TEST_F(SSLsocketStreambufTest, VerifiesTheServerAndItsName)
{
    struct Case {
        const char* certificate;
        const char* host;
        int32_t state;
        const char* reason;
    } cases[] = {
        {"server-ip.pem", "127.0.0.1", SSLsocketStreambuf::sslOk, ""},
        {"server-ip.pem", "localhost", SSLsocketStreambuf::sslOk, ""},
        {"server-foreign.pem", "127.0.0.1", SSLsocketStreambuf::handshakeFailed, "certificate verify failed"},
        {"server-name.pem", "127.0.0.1", SSLsocketStreambuf::handshakeFailed, "IP address mismatch"},
        {"server-name.pem", "localhost", SSLsocketStreambuf::handshakeFailed, "hostname mismatch"},
        {"server-expired.pem", "127.0.0.1", SSLsocketStreambuf::handshakeFailed, "certificate has expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + " as " + c.host);
        int port = 0;
        const auto server = tls.startServer(c.certificate, port);
        ASSERT_TRUE(server);
        // No proxy name and port 0 mean a direct connection; the two empty texts stand for the
        // default certificate file and no password.
        SSLsocketStreambuf stream("", 0, "", "");
        EXPECT_EQ(stream.connect(c.host, port, bufferSize), c.state);
        if (c.state == SSLsocketStreambuf::sslOk) {
            const std::string request = "GET /hello.txt HTTP/1.0\r\n\r\n";
            ASSERT_EQ(stream.send(request.data(), static_cast<uint32_t>(request.size())), 0);
            const std::string answer = readAll(stream);
            EXPECT_NE(answer.find("\r\n\r\nhello over TLS\n"), std::string::npos) << answer;
            EXPECT_EQ(stream.lastError, 0) << bytes(stream.getErrorText());
        } else {
            const std::string text = bytes(stream.getErrorText());
            EXPECT_EQ(text.rfind("Connect failed Lib Error ", 0), 0u) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            EXPECT_EQ(stream.sslError, -1);
        }
        stream.close();
    }
}

// The certificate files: what is missing or does not open stops before any connection.
TEST_F(SSLsocketStreambufTest, StopsAtTheCertificateFiles)
{
    int port = 0;
    const auto server = tls.startServer("server-ip.pem", port);
    ASSERT_TRUE(server);
    // The locked certificate is put into the configuration folder because its cases give a bare
    // file name, which is looked up there; the absolute name points into the certificate folder
    // instead.
    std::filesystem::copy_file(tls.certificates.path("client-locked.pem"), tls.inConfig("client-locked.pem"));
    const std::string absolute = tls.certificates.path("client.pem");
    struct Case {
        const char* name;
        std::string certificateFile;
        const char* password;
        const char* removed; // from the configuration folder
        int32_t state;
    } cases[] = {
        {"default files", "", "", nullptr, SSLsocketStreambuf::sslOk},
        {"absolute name", absolute, "", nullptr, SSLsocketStreambuf::sslOk},
        {"locked key, its password", "client-locked.pem", net_test::TestCertificates::keyPassword, nullptr,
         SSLsocketStreambuf::sslOk},
        {"locked key, wrong password", "client-locked.pem", "wrong", nullptr, SSLsocketStreambuf::noPrivateKey},
        {"locked key, no password", "client-locked.pem", "", nullptr, SSLsocketStreambuf::noPrivateKey},
        {"unknown certificate file", "nothing.pem", "", nullptr, SSLsocketStreambuf::noCertificate},
        {"no root.pem", "", "", "root.pem", SSLsocketStreambuf::noTrustedCAs},
        {"no client.pem", "", "", "client.pem", SSLsocketStreambuf::noCertificate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so a removed file is only moved aside and comes back below.
        // Nothing between the two renames is an ASSERT, since a fatal failure returns from the
        // test and would leave the file missing.
        if (c.removed)
            std::filesystem::rename(tls.inConfig(c.removed), tls.folder / "aside.pem");
        SSLsocketStreambuf stream("", 0, c.certificateFile.c_str(), c.password);
        EXPECT_EQ(stream.connect("127.0.0.1", port, bufferSize), c.state);
        if (c.state != SSLsocketStreambuf::sslOk) {
            EXPECT_FALSE(stream.connected);
            EXPECT_EQ(bytes(stream.getErrorText()).rfind("Connect failed Lib Error ", 0), 0u);
        }
        stream.close();
        if (c.removed)
            std::filesystem::rename(tls.folder / "aside.pem", tls.inConfig(c.removed));
    }
}

// A "root.pem" in the current directory is no trust anchor.
TEST_F(SSLsocketStreambufTest, IgnoresCertificatesInTheCurrentDirectory)
{
    const std::string workingFolder = tls.folder / "working";
    std::filesystem::create_directories(workingFolder);
    // The file is moved, not copied: with a copy left in the configuration folder, connect would
    // find its trust anchor there and the test would show nothing.
    std::filesystem::rename(tls.inConfig("root.pem"), workingFolder + "/root.pem");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(workingFolder);
    SSLsocketStreambuf stream("", 0, "", "");
    // No server is started for this port, so noTrustedCAs has to come from the certificate files.
    // The state is kept and the directory, which belongs to the whole process, is restored before
    // anything is checked.
    const int32_t state = stream.connect("127.0.0.1", net_test::freePort(), bufferSize);
    std::filesystem::current_path(before);
    EXPECT_EQ(state, SSLsocketStreambuf::noTrustedCAs);
    EXPECT_EQ(bytes(qor::net::certificatePath("root.pem")), tls.inConfig("root.pem"));
}

TEST_F(SSLsocketStreambufTest, ClosingTwiceIsHarmless)
{
    int port = 0;
    const auto server = tls.startServer("server-ip.pem", port);
    ASSERT_TRUE(server);
    SSLsocketStreambuf stream("", 0, "", "");
    ASSERT_EQ(stream.connect("127.0.0.1", port, bufferSize), 0);
    stream.close();
    // Both pointers must be null after the first close, because the second close and the read
    // after it work on the same object and a stale pointer would refer to freed OpenSSL data.
    EXPECT_EQ(stream.ssl, nullptr);
    EXPECT_EQ(stream.sslContext, nullptr);
    stream.close();
    EXPECT_FALSE(stream.connected);
    EXPECT_EQ(stream.sbumpc(), SSLsocketStreambuf::traits_type::eof());
}

// A server silent after the handshake, and one silent before it: the wait ends both.
TEST_F(SSLsocketStreambufTest, SilentServerEndsTheReadAfterTheWait)
{
    net_test::ShortWaits waits(300);
    int port = 0;
    const auto server = tls.startServer("server-ip.pem", port, true);
    ASSERT_TRUE(server);
    SSLsocketStreambuf stream("", 0, "", "");
    ASSERT_EQ(stream.connect("127.0.0.1", port, bufferSize), 0);
    auto start = qor_test::Clock::now();
    EXPECT_EQ(stream.sbumpc(), SSLsocketStreambuf::traits_type::eof());
    EXPECT_LT(qor_test::msSince(start), 3000);
    EXPECT_EQ(stream.lastError, ETIMEDOUT);
    EXPECT_EQ(bytes(stream.errorMessage), "Receive failed");
    stream.close();

    ScriptedServer mute([](int, const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); },
                        false, 1);
    start = qor_test::Clock::now();
    EXPECT_EQ(stream.connect("127.0.0.1", mute.port, bufferSize), SSLsocketStreambuf::handshakeFailed);
    // The mute server holds the connection for 1000 ms, so staying under 900 shows that the wait
    // of 300 ended the handshake and not the server's closing.
    EXPECT_LT(qor_test::msSince(start), 900);
}

// The deadline of an exchange cuts the waits of the TLS layer short, the receive wait
// being long: a read from a server silent after the handshake, and the handshake with
// one that says nothing.
TEST_F(SSLsocketStreambufTest, TheDeadlineEndsTheHandshakeAndTheRead)
{
    net_test::ShortWaits waits(5000);
    int port = 0;
    const auto server = tls.startServer("server-ip.pem", port, true);
    ASSERT_TRUE(server);
    ScriptedServer mute([](int, const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(2000)); },
                        false, 1);
    struct Case {
        const char* name;
        int port;
        bool reads; // the connect succeeds and the read meets the deadline
    } cases[] = {{"read", port, true}, {"handshake", mute.port, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSLsocketStreambuf stream("", 0, "", "");
        const auto start = qor_test::Clock::now();
        // Set before connect, so that one deadline covers the connection, the handshake and the
        // read together.
        stream.setDeadline(1000);
        const int32_t connected = stream.connect("127.0.0.1", c.port, bufferSize);
        if (c.reads) {
            ASSERT_EQ(connected, 0);
            EXPECT_EQ(stream.sbumpc(), SSLsocketStreambuf::traits_type::eof());
        } else {
            EXPECT_EQ(connected, SSLsocketStreambuf::handshakeFailed);
        }
        // The deadline of 1000 has to win over the wait of 5000, hence a bound between them. The
        // mute server gives up after 2000, which is also below the bound, so deadlineMet and
        // ETIMEDOUT are what tell that the deadline ended the handshake.
        EXPECT_LT(qor_test::msSince(start), 2500);
        EXPECT_TRUE(stream.deadlineMet);
        EXPECT_EQ(stream.lastError, ETIMEDOUT);
        stream.close();
    }
}

// Builds long texts with one allocation. The tunnel test uses it for 80000 lines of 10 + 90 + 2 =
// 102 bytes, 8,160,000 bytes in all: each line is short, so only a bound on the whole header can
// refuse it.
std::string repeated(const std::string& text, std::size_t times)
{
    std::string all;
    all.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

// The tunnel: the proxy gets exactly the CONNECT request naming the target, and the
// certificate is checked against the target, never the proxy.
TEST_F(SSLsocketStreambufTest, ConnectsThroughTheProxyTunnel)
{
    int port = 0;
    const auto server = tls.startServer("server-ip.pem", port);
    ASSERT_TRUE(server);
    struct Case {
        const char* name;
        // Pieces of the proxy's answer in sending order. The first case breaks inside the status
        // line, so the stream has to go on reading until the blank line instead of judging the
        // first piece.
        std::vector<std::string> answer;
        int32_t state;
        const char* inText;
    } cases[] = {
        {"200 in two pieces", {"HTTP/1.1 200 Connection", " established\r\nProxy-Agent: test\r\n\r\n"},
         SSLsocketStreambuf::sslOk, ""},
        {"407", {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"},
         SSLsocketStreambuf::handshakeFailed, "407 Proxy Authentication Required"},
        {"no end of header", {"HTTP/1.1 200 OK\r\n"}, SSLsocketStreambuf::handshakeFailed, "200 OK"},
        // A proxy's header has the bounds of an answer's header.
        {"a header line too long", {"HTTP/1.1 200 OK\r\nX-Long: " + std::string(8u << 20, 'a') + "\r\n\r\n"},
         SSLsocketStreambuf::handshakeFailed, "Answer too large"},
        {"a header too long", {"HTTP/1.1 200 OK\r\n" + repeated("X-Filler: " + std::string(90, 'f') + "\r\n", 80000) + "\r\n"},
         SSLsocketStreambuf::handshakeFailed, "Answer too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer proxy(net_test::tunnelProxy(c.answer, port), true, 1);
        SSLsocketStreambuf stream("127.0.0.1", proxy.port, "", "");
        EXPECT_EQ(stream.connect("127.0.0.1", port, bufferSize), c.state);
        if (c.state == SSLsocketStreambuf::sslOk) {
            const std::string request = "GET /hello.txt HTTP/1.0\r\n\r\n";
            ASSERT_EQ(stream.send(request.data(), static_cast<uint32_t>(request.size())), 0);
            EXPECT_NE(readAll(stream).find("hello over TLS"), std::string::npos);
        } else {
            EXPECT_NE(bytes(stream.getErrorText()).find(c.inText), std::string::npos) << bytes(stream.getErrorText());
        }
        stream.close();
        // The proxy is stopped first, so that its list of requests is final when it is compared.
        // The whole list is compared, so a second request or an extra header line fails as well.
        proxy.stop();
        EXPECT_EQ(proxy.requests(), std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(port) + " HTTP/1.1\r\n\r\n"});
    }

    // "localhost" goes directly.
    ScriptedServer proxy(net_test::tunnelProxy({"HTTP/1.1 200 OK\r\n\r\n"}, port), true, 1);
    SSLsocketStreambuf stream("127.0.0.1", proxy.port, "", "");
    EXPECT_EQ(stream.connect("localhost", port, bufferSize), SSLsocketStreambuf::sslOk);
    stream.close();
    proxy.stop();
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(SSLsocketStreambuf, PasswordCallbackCopiesWhatFits)
{
    // Filled without a gap, so the comparison with "secret" succeeds only if the callback writes
    // the terminating null itself.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(qor::net::pemPasswordCallback(buffer, 8, 0, const_cast<char*>("secret")), 6);
    EXPECT_STREQ(buffer, "secret");
    // Six letters need seven bytes with the terminator. A size of 6 gives 0, not a shortened
    // password, and a null password gives 0 too.
    EXPECT_EQ(qor::net::pemPasswordCallback(buffer, 6, 0, const_cast<char*>("secret")), 0);
    EXPECT_EQ(qor::net::pemPasswordCallback(buffer, 8, 0, nullptr), 0);
}

} // namespace
