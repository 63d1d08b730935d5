/*
 * Runs the HTTP client against real servers started as child processes, one for plain http and one
 * for https, the latter also reached through a scripted proxy or relay. Each request returns the
 * size of the answer, or 0 when none was taken, and leaves its details in the client's cache under
 * the URL. The tests read status, body and failure reason from there, so they must look up exactly
 * the URL they requested.
 */
#include <gtest/gtest.h>

#include <string>

#include "qor/net/http_request.h"
#include "qor/net/proxy.h"
#include "tests/qor/net/net_test_support.h"

namespace {

using net_test::ChildProcess;
using net_test::ScriptedServer;
using net_test::TlsSetup;
using qor::net::HTTPclientResponse;
using qor::net::HTTPrequest;
using qor_test::bytes;

constexpr int bufferSize = 10240;

// The result refers into the cache and is no copy: a later request for the same URL changes what
// it shows, which the HEAD check below relies on.
const HTTPclientResponse& entryOf(HTTPrequest& request, const std::string& url)
{
    return request.responseCache[qor::CI_STRING(url.c_str())];
}

// Python's http.server over a folder with a 20 MB file.
TEST(HTTPpeers, FetchesFromPythonsServer)
{
    qor_test::TempFolder folder;
    std::filesystem::create_directories(folder / "www");
    std::string content(20 * 1000 * 1000, '\0');
    // The shifted part changes every 2048 bytes, so a block that is lost, doubled or out of place
    // does not go unnoticed as it could with a plainly repeating pattern.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131) ^ (i >> 11));
    qor_test::writeBytes(folder / "www/big.bin", content);

    int port = 0;
    std::unique_ptr<ChildProcess> server;
    // Another process may take the port between the search and the server's own bind, so up to
    // five ports are tried; a server that does not listen is dropped, which keeps the loop going.
    for (int attempt = 0; attempt < 5 && !server; ++attempt) {
        port = net_test::freePort();
        server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port)},
            folder / "www", folder / "server.log");
        if (!server->listensOn(port))
            server.reset();
    }
    ASSERT_TRUE(server) << "python3 -m http.server did not start";
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    HTTPrequest request;
    // The size counts the header too, so it exceeds the 20000000 bytes of the body.
    EXPECT_GT(request.sendRequest("GET", (base + "/big.bin").c_str(), bufferSize, nullptr, nullptr, 0), 20000000);
    const HTTPclientResponse& big = entryOf(request, base + "/big.bin");
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.contentLength, content.size());
    EXPECT_TRUE(bytes(big.body) == content) << "the body differs";

    request.sendRequest("GET", (base + "/missing").c_str(), bufferSize, nullptr, nullptr, 0);
    const HTTPclientResponse& missing = entryOf(request, base + "/missing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(bytes(missing.statusText), "File not found");

    EXPECT_GT(request.sendRequest("HEAD", (base + "/big.bin").c_str(), bufferSize, nullptr, nullptr, 0), 0);
    // The same entry now holds the answer to HEAD: the length still comes from the header while
    // the body is empty, so contentLength is no measure of the bytes stored.
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.contentLength, content.size());
    EXPECT_EQ(big.body.size(), 0u);
}

// https from openssl s_server -WWW, directly and through the proxy unless excepted.
TEST(HTTPpeers, FetchesOverTLS)
{
    TlsSetup tls;
    int port = 0;
    // The port is an output: it is 0 before the call and the one to connect to afterwards.
    const auto server = tls.startServer("server-ip.pem", port);
    ASSERT_TRUE(server);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/hello.txt";

    HTTPrequest request;
    EXPECT_GT(request.sendRequest("GET", url.c_str(), bufferSize, nullptr, nullptr, 0), 0);
    EXPECT_EQ(entryOf(request, url).status, 200);
    EXPECT_EQ(bytes(entryOf(request, url).body), "hello over TLS\n");

    ScriptedServer proxy(net_test::tunnelProxy({"HTTP/1.0 200 OK\r\n\r\n"}, port), true, 4);
    qor::net::ProxySettings settings;
    settings.proxyServer = "127.0.0.1";
    settings.proxyPort = static_cast<uint16_t>(proxy.port);
    {
        const qor::net::ProxySettingsInstaller proxied(settings);
        EXPECT_GT(request.sendRequest("GET", url.c_str(), bufferSize, nullptr, nullptr, 0), 0);
        EXPECT_EQ(bytes(entryOf(request, url).body), "hello over TLS\n");
        // One request seen by the proxy shows that the tunnel was used; an equal body alone could
        // have come directly.
        EXPECT_EQ(proxy.requests().size(), 1u);
    }
    settings.noProxy.elementAt(0) = "127.0.0.*";
    {
        const qor::net::ProxySettingsInstaller excepted(settings);
        EXPECT_GT(request.sendRequest("GET", url.c_str(), bufferSize, nullptr, nullptr, 0), 0);
        EXPECT_EQ(bytes(entryOf(request, url).body), "hello over TLS\n");
        // Still 1: the address matches the pattern 127.0.0.* and the request went past the proxy.
        EXPECT_EQ(proxy.requests().size(), 1u);
    }

    // A server of another CA: no answer, and the reason.
    int foreignPort = 0;
    const auto foreign = tls.startServer("server-foreign.pem", foreignPort);
    ASSERT_TRUE(foreign);
    const std::string foreignUrl = "https://127.0.0.1:" + std::to_string(foreignPort) + "/hello.txt";
    // A failed certificate check does not throw. It gives 0 like any connection that fails, and
    // only the status text tells why.
    EXPECT_EQ(request.sendRequest("GET", foreignUrl.c_str(), bufferSize, nullptr, nullptr, 0), 0);
    const std::string text = bytes(entryOf(request, foreignUrl).statusText);
    // Only the fixed beginning and the reason are compared; what stands between them is left open.
    EXPECT_EQ(text.rfind("socket: Connect failed Lib Error ", 0), 0u) << text;
    EXPECT_NE(text.find("certificate verify failed"), std::string::npos) << text;
}

// An https answer without Content-Length ends at the close: a connection cut before
// the server's close notification is no answer, however much of the body came.
TEST(HTTPpeers, ATlsAnswerCutShortIsNone)
{
    TlsSetup tls;
    // At 256 KiB the body is far larger than the 64 KiB let through in the second case, so the cut
    // falls within the body, after the header has gone out.
    std::string content(256 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 26);
    qor_test::writeBytes(tls.documents() + "/big.txt", content);
    int port = 0;
    const auto server = tls.startServer("server-ip.pem", port);
    ASSERT_TRUE(server);
    const struct {
        const char* name;
        // Counts encrypted bytes, so the handshake and the record overhead use up part of it.
        std::size_t relayed; // of the server's TLS bytes
        int status;
        // 0 for the cut answer: the part that did arrive is not kept, so a caller cannot take it
        // for a short but whole document.
        std::size_t body;
    } cases[] = {
        {"relayed whole", SIZE_MAX, 200, content.size()},
        {"cut between records after 64 KiB", 64 * 1024, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The relay passes on TLS bytes without ending the session itself, so its close reaches
        // the client without the server's close notification.
        ScriptedServer relay([&](int fd, const std::string&) { net_test::relay(fd, port, c.relayed); }, false, 1);
        const std::string url = "https://127.0.0.1:" + std::to_string(relay.port) + "/big.txt";
        HTTPrequest request;
        const int32_t size = request.sendRequest("GET", url.c_str(), bufferSize, nullptr, nullptr, 0);
        const HTTPclientResponse& entry = entryOf(request, url);
        EXPECT_EQ(entry.status, c.status) << bytes(entry.statusText);
        EXPECT_EQ(entry.body.size(), c.body);
        if (c.status == 0) {
            EXPECT_EQ(size, 0);
            EXPECT_EQ(bytes(entry.statusText).rfind("socket: Receive failed", 0), 0u) << bytes(entry.statusText);
        }
    }
}

} // namespace
