/*
 * Pins down the HTTP client from both sides: the bytes it sends and what it keeps of an answer.
 * Scripted servers record each request and reply with a fixed text or through a handler that
 * writes to the socket; the tests then compare the record and the cache entry stored under the
 * URL. A client object carries credentials, their home URL and cookies from one request to the
 * next, so the order of calls within a test matters. An answer that is not taken gives size 0 and
 * an empty entry whose status text is the reason.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qor/net/http_request.h"
#include "qor/net/proxy.h"
#include "tests/qor/net/net_test_support.h"

namespace {

using net_test::ScriptedServer;
using net_test::sendAll;
using qor::net::HTTPclientResponse;
using qor::net::HTTPrequest;
using qor_test::bytes;
using qor_test::outcome;

constexpr int bufferSize = 10240;
constexpr const char* okAnswer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";

// A GET without content type or body. It returns the size of the answer, 0 when none was taken; a
// malformed number or an unknown host throws instead.
int32_t get(HTTPrequest& request, const std::string& url)
{
    return request.sendRequest("GET", url.c_str(), bufferSize, nullptr, nullptr, 0);
}

// The proxy at server:port, the hosts of noProxy reached without it.
qor::net::ProxySettings proxyAt(const char* server, int port, const std::vector<const char*>& noProxy)
{
    qor::net::ProxySettings settings;
    settings.proxyServer = server;
    settings.proxyPort = static_cast<uint16_t>(port);
    // The index size() is the place just past the last element, so each round lengthens the list
    // by one host.
    for (const char* host : noProxy)
        settings.noProxy.elementAt(settings.noProxy.size()) = host;
    return settings;
}

// What goes out: the request line, then the header lines in their order.
TEST(HTTPrequest, WritesTheRequestInOrder)
{
    // One server serves all cases, so each case compares only the newest request.
    ScriptedServer server(okAnswer);
    const std::string port = std::to_string(server.port);
    const std::string host = "host: 127.0.0.1:" + port + "\r\n";
    const std::string agent = "User-Agent: QORLIB HTTP Client\r\n";
    const std::string end = "Connection: close\r\n\r\n";
    struct Case {
        const char* name;
        std::function<int32_t(HTTPrequest&)> send;
        std::string sent;
    } cases[] = {
        {"plain GET, query kept, host lower case",
         [&](HTTPrequest& r) { return get(r, "HTTP://127.0.0.1:" + port + "/a?b=1"); },
         "GET /a?b=1 HTTP/1.0\r\n" + host + agent + end},
        {"no path", [&](HTTPrequest& r) { return get(r, "http://127.0.0.1:" + port); },
         "GET / HTTP/1.0\r\n" + host + agent + end},
        {"every header",
         [&](HTTPrequest& r) {
             r.referer = "http://from/";
             r.userAgent = "Tester";
             r.user = "anna";
             // The password holds a colon itself: "anna:pw:1" is encoded as a whole and gives
             // YW5uYTpwdzox.
             r.password = "pw:1";
             // Two header lines in one string, with CRLF between them but not at the end: the
             // client adds the last one and puts the lines before Connection.
             r.extraHeader = "SOAPAction: \"x\"\r\nX-Two: 2";
             return r.sendRequest("POST", ("http://127.0.0.1:" + port + "/s").c_str(), bufferSize, "text/xml",
                                  "<a/>", 4);
         },
         "POST /s HTTP/1.0\r\n" + host + "Referer: http://from/\r\nUser-Agent: Tester\r\n"
             "Authorization: Basic YW5uYTpwdzox\r\nContent-Type: text/xml\r\nContent-Length: 4\r\n"
             "SOAPAction: \"x\"\r\nX-Two: 2\r\n" + end + "<a/>"},
        {"user without password",
         [&](HTTPrequest& r) {
             // A user alone is not enough: without a password no Authorization line goes out.
             r.user = "anna";
             return get(r, "http://127.0.0.1:" + port + "/");
         },
         "GET / HTTP/1.0\r\n" + host + agent + end},
        {"content type without body",
         [&](HTTPrequest& r) {
             // A null body of length 0 still sends the content type but no Content-Length line.
             return r.sendRequest("POST", ("http://127.0.0.1:" + port + "/").c_str(), bufferSize, "text/plain",
                                  nullptr, 0);
         },
         "POST / HTTP/1.0\r\n" + host + agent + "Content-Type: text/plain\r\n" + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each case, so credentials and header fields set in one do not leak into
        // the next.
        HTTPrequest request;
        EXPECT_GT(c.send(request), 0);
        // The whole request is compared, so an extra line or a changed order fails too.
        EXPECT_EQ(server.lastRequest(), c.sent);
    }
}

TEST(HTTPrequest, SendsTheExtraHeaderOnce)
{
    ScriptedServer server(okAnswer);
    HTTPrequest request;
    request.extraHeader = "X-Once: 1";
    get(request, server.url("/a"));
    get(request, server.url("/a"));
    // Two requests for one URL both reach the server: the cache keeps the last answer but does not
    // stand in for a request.
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("\r\nX-Once: 1\r\n"), std::string::npos);
    EXPECT_EQ(sent[1].find("X-Once"), std::string::npos);
    // The client empties the field after sending it, so a caller who wants the header again must
    // set it before each request.
    EXPECT_TRUE(bytes(request.extraHeader).empty());
    // Both loads are counted in the one entry of the URL.
    EXPECT_EQ(request.responseCache[qor::CI_STRING(server.url("/a").c_str())].loadCount, 2);
}

// Authorization and cookies go back only to the host and port they belong to.
TEST(HTTPrequest, KeepsCredentialsAndCookiesWithTheirHost)
{
    ScriptedServer home("HTTP/1.0 200 OK\r\nSet-Cookie: sid=abc; path=/\r\nContent-Length: 2\r\n\r\nok");
    ScriptedServer foreign(okAnswer);
    HTTPrequest request;
    request.user = "anna";
    request.password = "secret";
    // Path and query differ from those requested below: for the credentials only scheme, host and
    // port count, so /first and /second both get them.
    request.loginURL = home.url("/service?wsdl").c_str();
    get(request, home.url("/first"));
    get(request, foreign.url("/x"));
    get(request, home.url("/second"));
    const auto atHome = home.requests();
    const auto abroad = foreign.requests();
    ASSERT_EQ(atHome.size(), 2u);
    ASSERT_EQ(abroad.size(), 1u);
    EXPECT_NE(atHome[0].find("Authorization: Basic "), std::string::npos);
    // The cookie arrives with the answer to this request, so only the next one can carry it.
    EXPECT_EQ(atHome[0].find("Cookie:"), std::string::npos);
    // Only name and value go back, not the path attribute, and each pair is followed by a
    // semicolon and a space, the last one too.
    EXPECT_NE(atHome[1].find("Cookie: sid=abc; \r\n"), std::string::npos);
    EXPECT_NE(atHome[1].find("Authorization: Basic "), std::string::npos);
    EXPECT_EQ(abroad[0].find("Authorization"), std::string::npos);
    EXPECT_EQ(abroad[0].find("Cookie"), std::string::npos);

    // The same server by another host name is another host.
    get(request, "http://localhost:" + std::to_string(home.port) + "/third");
    const std::string byName = home.lastRequest();
    // Shows first that the request arrived here; otherwise the two checks for absence could be
    // looking at an earlier request.
    EXPECT_EQ(byName.rfind("GET /third ", 0), 0u);
    EXPECT_EQ(byName.find("Authorization"), std::string::npos);
    EXPECT_EQ(byName.find("Cookie"), std::string::npos);
}

// What was set for https never goes to http, not even on the same host and port.
TEST(HTTPrequest, SendsNothingOfHttpsOverHttp)
{
    ScriptedServer server(okAnswer);
    HTTPrequest request;
    request.user = "anna";
    request.password = "secret";
    // Same host and port as the server below, so the scheme is the only difference that can hold
    // the credentials back.
    request.loginURL = ("https://127.0.0.1:" + std::to_string(server.port) + "/").c_str();
    get(request, server.url());
    EXPECT_EQ(server.lastRequest().find("Authorization"), std::string::npos);
    // The counter-check: with nothing changed but the scheme of loginURL, the same credentials go
    // out.
    request.loginURL = server.url().c_str();
    get(request, server.url());
    // This is "anna:secret" in Base64; the trailing = fills up the last group of its 11 bytes.
    EXPECT_NE(server.lastRequest().find("Authorization: Basic YW5uYTpzZWNyZXQ=\r\n"), std::string::npos);
}

// Without loginURL the credentials belong to the first place they go to.
TEST(HTTPrequest, BindsCredentialsToTheirFirstHost)
{
    ScriptedServer first(okAnswer);
    ScriptedServer second(okAnswer);
    HTTPrequest request;
    request.user = "anna";
    request.password = "secret";
    get(request, first.url());
    get(request, second.url());
    // The client fills the empty loginURL itself with scheme, host and port. From then on the
    // credentials stay there until the caller sets another loginURL.
    EXPECT_EQ(bytes(request.loginURL), "http://127.0.0.1:" + std::to_string(first.port));
    EXPECT_NE(first.lastRequest().find("Authorization"), std::string::npos);
    EXPECT_EQ(second.lastRequest().find("Authorization"), std::string::npos);
}

// The proxy: the absolute form to the proxy, unless the host is local or on the list.
TEST(HTTPrequest, GoesThroughTheProxyUnlessExcepted)
{
    ScriptedServer proxy(okAnswer);
    ScriptedServer server(okAnswer);
    const std::string port = std::to_string(server.port);
    struct Case {
        std::vector<const char*> noProxy;
        std::string url;
        std::string toProxy; // the request line the proxy gets; empty: it gets none
    } cases[] = {
        {{}, "http://h.test/x", "GET http://h.test/x HTTP/1.0\r\nhost: h.test\r\n"},
        {{}, "http://localhost:" + port + "/x",
         "GET http://localhost:" + port + "/x HTTP/1.0\r\nhost: localhost:" + port + "\r\n"},
        {{"*.local", "localhost"}, "http://localhost:" + port + "/x", ""},
        {{"127.0.0.?"}, "http://127.0.0.1:" + port + "/x", ""},
        {{"other"}, "http://H.Test:81/x", "GET http://h.test:81/x HTTP/1.0\r\nhost: h.test:81\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Made anew in each round, so every case runs with its own exception list.
        const qor::net::ProxySettingsInstaller proxied(proxyAt("127.0.0.1", proxy.port, c.noProxy));
        // The proxy collects requests over all cases, so only the growth since here tells whether
        // this one reached it.
        const std::size_t before = proxy.requests().size();
        HTTPrequest request;
        EXPECT_GT(get(request, c.url), 0);
        const auto reached = proxy.requests();
        if (c.toProxy.empty()) {
            EXPECT_EQ(reached.size(), before);
            // Sent directly, the request line holds only the path; the absolute form is for the
            // proxy.
            EXPECT_EQ(server.lastRequest().rfind("GET /x HTTP/1.0\r\n", 0), 0u);
        } else {
            ASSERT_EQ(reached.size(), before + 1);
            // Only the beginning is compared, the request line and the host line; the other fields
            // have their own test.
            EXPECT_EQ(reached.back().rfind(c.toProxy, 0), 0u) << reached.back();
        }
    }

    // "localhost" without a port always goes directly (here: to a port nobody serves).
    const qor::net::ProxySettingsInstaller proxied(proxyAt("127.0.0.1", proxy.port, {}));
    const std::size_t before = proxy.requests().size();
    HTTPrequest request;
    get(request, "http://localhost/x");
    EXPECT_EQ(proxy.requests().size(), before);
}

// The status line, the header fields and the body as the entry keeps them.
TEST(HTTPrequest, ReadsTheAnswer)
{
    // The cases draw the line between three outcomes. With Content-Length 5, ten bytes are cut to
    // "01234" but three bytes are no answer at all. A code or length that is not a number, such as
    // abc or x, raises an error, while digits that are no valid code only give status 0.
    struct Case {
        const char* answer;
        const char* result; // outcome of the request
        // Valid codes run from 100 to 999. 4294967295 is the largest 32-bit value and would turn
        // into -1 in a signed field, so it has to be refused and not wrapped. A header with a
        // Location but no code counts as 301.
        int status;
        const char* statusText;
        // An invalid status line does not discard the body: the x after it is still kept.
        const char* body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", "ok", 200, "OK", ""},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnf!", "ok", 404, "Not Found", "nf!"},
        {"HTTP/1.0 200\r\n\r\n", "ok", 0, "Invalid Response Header", ""},
        {"HTTP/1.1 abc OK\r\n\r\n", "BadNumericFormatError: Bad Numeric Format: abc", 0, "", ""},
        {"\r\nHTTP/1.1 200 OK\r\n\r\nx", "ok", 200, "OK", "x"},
        {"\r\n\r\nHTTP/1.1 200 OK\r\n\r\nx", "ok", 0, "Invalid Response Header", "x"},
        {"HTTP/1.0\r\nLocation: /x\r\n\r\n", "ok", 301, "Invalid Response Header", ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n0123456789", "ok", 200, "OK", "01234"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n012", "ok", 0, "Incomplete Answer", ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\n", "BadNumericFormatError: Bad Numeric Format: x", 0, "", ""},
        {"HTTP/1.0 200 OK\r\ncontent-length:  \t2 \r\n\r\nabc", "ok", 200, "OK", "ab"},
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "ok", 0,
         "Unsupported Transfer-Encoding", ""},
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: identity\r\n\r\nplain", "ok", 200, "OK", "plain"},
        {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n", "ok", 0, "Incomplete Answer", ""},
        {"", "ok", 0, "Incomplete Answer", ""},
        // A status code has three digits: any other number is no status.
        {"HTTP/1.0 100 Continue\r\n\r\n", "ok", 100, "Continue", ""},
        {"HTTP/1.0 999 Top\r\n\r\n", "ok", 999, "Top", ""},
        {"HTTP/1.0 4294967295 Wraps\r\n\r\nx", "ok", 0, "Invalid Response Header", "x"},
        {"HTTP/1.0 99999999999999999999 Overflows\r\n\r\n", "ok", 0, "Invalid Response Header", ""},
        {"HTTP/1.0 1000 Long\r\n\r\n", "ok", 0, "Invalid Response Header", ""},
        {"HTTP/1.0 099 Short\r\n\r\n", "ok", 0, "Invalid Response Header", ""},
        {"HTTP/1.0 0 Zero\r\n\r\n", "ok", 0, "Invalid Response Header", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedServer server(c.answer);
        HTTPrequest request;
        // Starts at a value no finished request returns, so a size that was never assigned would
        // be noticed.
        int32_t size = -1;
        EXPECT_EQ(outcome([&] { size = get(request, server.url("/r")); }), c.result);
        // When the request threw, only the error text is compared, not the entry.
        if (std::string(c.result) != "ok")
            continue;
        const HTTPclientResponse& entry = request.responseCache.getElement(qor::CI_STRING(server.url("/r").c_str()));
        EXPECT_EQ(entry.status, c.status);
        EXPECT_EQ(bytes(entry.statusText), c.statusText);
        EXPECT_EQ(bytes(entry.body), c.body);
        // Counts the bytes kept, also when the server sent no Content-Length: the body x gives 1.
        EXPECT_EQ(entry.contentLength, std::strlen(c.body));
        // These two texts mark answers that were not taken. An invalid status line is different:
        // the answer was read and has a size.
        if (std::string(c.statusText).find("Incomplete") == 0 || std::string(c.statusText).find("Unsupported") == 0) {
            EXPECT_EQ(size, 0);
            EXPECT_EQ(entry.size, 0);
        } else {
            // Two more than raw header and body together: with the three bytes of "nf!" the size
            // is the header length plus 5.
            EXPECT_EQ(size, entry.rawHeader.getLength() + static_cast<int32_t>(entry.contentLength) + 2);
            // A zero follows the body so that it can be read as a C string. It is not part of
            // contentLength: "nf!" has length 3, its zero at index 3 and needs a capacity of at
            // least 4.
            ASSERT_GE(entry.body.getCapacity(), entry.contentLength + 1);
            EXPECT_EQ(entry.body.getStorage()[entry.contentLength], 0);
        }
    }
}

TEST(HTTPrequest, KeepsTheHeaderFields)
{
    // The last line has no colon and belongs to no field; it must neither spoil the fields before
    // it nor get lost from the raw header.
    ScriptedServer server("HTTP/1.1 401 Unauthorized\r\nContent-Type: text/xml\r\nExpires: never\r\n"
                          "Last-Modified: Tue, 15 Nov 1994 12:45:26 GMT\r\nETag: \"v1\"\r\n"
                          "WWW-Authenticate: Basic realm=\"Ledra\"\r\nCache-Control: private, max-age=60\r\n"
                          "X-Other: y\r\nno colon here\r\n\r\n");
    HTTPrequest request;
    get(request, server.url());
    const HTTPclientResponse& entry = request.responseCache[qor::CI_STRING(server.url().c_str())];
    EXPECT_EQ(entry.status, 401);
    EXPECT_EQ(bytes(entry.contentType), "text/xml");
    EXPECT_EQ(bytes(entry.expires), "never");
    EXPECT_EQ(bytes(entry.lastModified), "Tue, 15 Nov 1994 12:45:26 GMT");
    EXPECT_EQ(bytes(entry.etag), "\"v1\"");
    EXPECT_EQ(entry.hasRealm, 1);
    // The realm keeps its quotation marks, as does the ETag.
    EXPECT_EQ(bytes(entry.realm), "\"Ledra\"");
    // Found although another directive stands before it in the same field.
    EXPECT_EQ(entry.maxAge, 60);
    EXPECT_NE(entry.maxAgeTime, 0);
    EXPECT_NE(bytes(entry.rawHeader).find("\r\nno colon here\r\n"), std::string::npos);
    // 25 characters of status line, the CRLF and the C of Content-Type make 28: the raw header
    // begins with the status line itself.
    EXPECT_EQ(bytes(entry.rawHeader).substr(0, 28), "HTTP/1.1 401 Unauthorized\r\nC");
}

TEST(HTTPrequest, HeadReadsTheHeaderOnly)
{
    ScriptedServer server("HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\n");
    HTTPrequest request;
    // HEAD is recognised in any case of letters but sent as the caller wrote it.
    EXPECT_GT(request.sendRequest("Head", server.url().c_str(), bufferSize, nullptr, nullptr, 0), 0);
    EXPECT_EQ(server.lastRequest().rfind("Head / HTTP/1.0\r\n", 0), 0u);
    const HTTPclientResponse& entry = request.responseCache[qor::CI_STRING(server.url().c_str())];
    EXPECT_EQ(entry.status, 200);
    // Seven bytes are announced and none come. For a GET that would be an incomplete answer; here
    // it is the normal end.
    EXPECT_EQ(entry.contentLength, 7u);
    EXPECT_EQ(entry.body.size(), 0u);
}

// Cookies: the value after the first '=' up to ';'; a later value replaces an earlier
// in its place; an empty value changes nothing.
TEST(HTTPrequest, KeepsTheCookiesTheServerSets)
{
    std::vector<std::string> answers = {
        "HTTP/1.0 200 OK\r\nSet-Cookie: sid=abc; path=/\r\nSet-Cookie: a=b=c\r\nSet-Cookie: b=2\r\n\r\n",
        "HTTP/1.0 200 OK\r\nSet-Cookie: SID=new\r\nSet-Cookie: b=\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\n",
    };
    int turn = 0;
    // Each connection gets the next answer in turn, so the test may send no more than three
    // requests.
    ScriptedServer server([&](int fd, const std::string&) { sendAll(fd, answers[static_cast<std::size_t>(turn++)]); });
    HTTPrequest request;
    get(request, server.url());
    const HTTPclientResponse& entry = request.responseCache[qor::CI_STRING(server.url().c_str())];
    ASSERT_EQ(entry.cookies.size(), 3u);
    // Only the first = separates, so a=b=c is the cookie a with the value b=c.
    EXPECT_EQ(bytes(entry.cookies[1].value.toString()), "b=c");
    EXPECT_EQ(bytes(request.getCookieHeader()), "sid=abc; a=b=c; b=2; ");
    get(request, server.url());
    // The entry lists the cookies of its latest answer, the empty b included, while the client's
    // own collection still holds three.
    EXPECT_EQ(entry.cookies.size(), 2u);
    // SID replaces sid because names are compared without regard to case; the first spelling and
    // place stay. The empty b leaves 2 as it was.
    EXPECT_EQ(bytes(request.getCookieHeader()), "sid=new; a=b=c; b=2; ");
    get(request, server.url());
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].find("Cookie"), std::string::npos);
    EXPECT_NE(sent[1].find("\r\nCookie: sid=abc; a=b=c; b=2; \r\n"), std::string::npos);
    EXPECT_NE(sent[2].find("\r\nCookie: sid=new; a=b=c; b=2; \r\n"), std::string::npos);
}

// An answer that is not whole is none: the entry is empty with the reason as its text.
TEST(HTTPrequest, AnAnswerThatIsNotWholeIsNone)
{
    // Waiting is cut to 200 ms while the server pauses for 800 ms, so the client gives up before
    // the close. That close would otherwise count as the regular end of a body without a length.
    net_test::ShortWaits waits(200);
    ScriptedServer stalling([](int fd, const std::string&) {
        sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<partial");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    });
    HTTPrequest request;
    EXPECT_EQ(get(request, stalling.url()), 0);
    const HTTPclientResponse& stalled = request.responseCache[qor::CI_STRING(stalling.url().c_str())];
    EXPECT_EQ(stalled.status, 0);
    EXPECT_EQ(bytes(stalled.statusText), std::string("socket: Receive failed ") + std::strerror(ETIMEDOUT));
    EXPECT_EQ(stalled.body.size(), 0u);
    // The header had arrived whole, yet its fields are dropped together with the partial body.
    EXPECT_EQ(bytes(stalled.contentType), "");

    // A server stopped after an earlier answer: the earlier answer is gone.
    auto server = std::make_unique<ScriptedServer>("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nold");
    const std::string url = server->url("/same");
    ASSERT_GT(get(request, url), 0);
    server.reset();
    EXPECT_EQ(get(request, url), 0);
    const HTTPclientResponse& entry = request.responseCache[qor::CI_STRING(url.c_str())];
    // A failed request empties the entry, so a caller never finds an old answer under a new
    // failure.
    EXPECT_EQ(entry.status, 0);
    EXPECT_EQ(entry.size, 0);
    EXPECT_EQ(entry.body.size(), 0u);
    EXPECT_EQ(bytes(entry.contentType), "");
    EXPECT_EQ(bytes(entry.statusText), "socket: Connect failed Connection refused");
}

// Sends head, then filler again and again until the client stops reading, up to most
// bytes, then the end of a header and a body: a peer that would send without end, and
// an answer taken as good by a client that reads it all.
void sendWithoutEnd(int fd, const std::string& head, const std::string& filler, std::size_t most)
{
    sendAll(fd, head);
    // A failing send() means that the client has hung up. MSG_NOSIGNAL makes it a plain error; the
    // signal would otherwise end the whole test program.
    for (std::size_t sent = 0; sent < most; sent += filler.size())
        if (::send(fd, filler.data(), filler.size(), MSG_NOSIGNAL) <= 0)
            return;
    sendAll(fd, " OK\r\n\r\nbody");
}

// Sends head, then the bytes of drip one at a time with a pause between them.
void sendDripping(int fd, const std::string& head, const std::string& drip, std::chrono::milliseconds pause)
{
    sendAll(fd, head);
    for (char c : drip) {
        // Each pause is short, so data keeps trickling in and only a limit on the whole request
        // can end it.
        std::this_thread::sleep_for(pause);
        if (::send(fd, &c, 1, MSG_NOSIGNAL) <= 0)
            return;
    }
}

// A peer that sends too much or too slowly gets no answer taken: the entry is empty
// with the reason as its text, no cookie of it is kept, and the client stops reading
// at the bound, not at the peer's end.
TEST(HTTPrequest, APeerPastABoundGetsNoAnswerTaken)
{
    using namespace std::chrono_literals;
    // Ends without the empty line, so each case can add fields or close the header itself. The
    // cookie line is complete long before a bound is reached, which makes the check on cookies
    // meaningful.
    const std::string head = "HTTP/1.0 200 OK\r\nSet-Cookie: sid=taken\r\nContent-Type: text/plain\r\n";
    const std::string line(1000, 'a');
    // 96 MiB, a stop for the sender only, so a client without a bound would end in a failed check
    // and not in an endless run.
    constexpr std::size_t endless = 96u << 20; // beyond every bound
    struct Case {
        const char* name;
        ScriptedServer::Handler peer;
        uint32_t bodyLimit;
        // 0 leaves the client's own default in place.
        int32_t deadline;
        const char* statusText;
    } cases[] = {
        {"a header line without end",
         [&](int fd, const std::string&) { sendWithoutEnd(fd, head + "X-Long: ", line, endless); },
         HTTPclientResponse::defaultBodyLimit, 0, "Answer too large"},
        {"a status line without end",
         [&](int fd, const std::string&) { sendWithoutEnd(fd, "HTTP/1.0 200 ", line, endless); },
         HTTPclientResponse::defaultBodyLimit, 0, "Answer too large"},
        {"carriage returns without a line feed",
         [&](int fd, const std::string&) { sendWithoutEnd(fd, head + "X-Returns: ", std::string(1000, '\r'), endless); },
         HTTPclientResponse::defaultBodyLimit, 0, "Answer too large"},
        {"a header without end",
         [&](int fd, const std::string&) { sendWithoutEnd(fd, head, "X-Filler: " + line + "\r\n", endless); },
         HTTPclientResponse::defaultBodyLimit, 0, "Answer too large"},
        {"a body without length and without end",
         [&](int fd, const std::string&) { sendWithoutEnd(fd, head + "\r\n", line, endless); },
         HTTPclientResponse::defaultBodyLimit, 0, "Answer too large"},
        {"a body without length one byte beyond the caller's limit",
         [&](int fd, const std::string&) { sendAll(fd, head + "\r\n" + std::string(1001, 'b')); }, 1000, 0,
         "Answer too large"},
        {"a body whose length is beyond the caller's limit",
         [&](int fd, const std::string&) {
             // Refused for the announced length of 1001 against a limit of 1000, although the body
             // would arrive whole.
             sendAll(fd, head + "Content-Length: 1001\r\n\r\n" + std::string(1001, 'b'));
         },
         1000, 0, "Answer too large"},
        {"a header dripped past the deadline",
         [&](int fd, const std::string&) { sendDripping(fd, "HTTP/1.0 200 OK\r\n", "Set-Cookie: sid=taken\r\n\r\n", 60ms); },
         HTTPclientResponse::defaultBodyLimit, 300, "Time-out"},
        {"a body dripped past the deadline",
         [&](int fd, const std::string&) {
             // 30 bytes at 60 ms each take 1800 ms, six times the deadline.
             sendDripping(fd, head + "Content-Length: 30\r\n\r\n", std::string(30, 'd'), 60ms);
         },
         HTTPclientResponse::defaultBodyLimit, 300, "Time-out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.peer);
        HTTPrequest request;
        // The limit must be set before sending, and on this object: each case has its own client.
        request.bodyLimit = c.bodyLimit;
        if (c.deadline != 0)
            request.deadlineMilliseconds = c.deadline;
        const auto start = net_test::Clock::now();
        EXPECT_EQ(get(request, server.url()), 0);
        const auto took = net_test::Clock::now() - start;
        const HTTPclientResponse& entry = request.responseCache[qor::CI_STRING(server.url().c_str())];
        EXPECT_EQ(bytes(entry.statusText), c.statusText);
        EXPECT_EQ(entry.status, 0);
        EXPECT_EQ(entry.size, 0);
        EXPECT_EQ(entry.body.size(), 0u);
        EXPECT_EQ(bytes(entry.contentType), "");
        // The Set-Cookie line had been received in most cases, but cookies are taken over only
        // with an accepted answer.
        EXPECT_EQ(request.cookies.size(), 0u);
        if (c.deadline != 0) {
            // 800 ms at most, well below the 1500 ms and 1800 ms that the two dripping peers need
            // for their 25 and 30 bytes, so the client cannot have waited for the end.
            EXPECT_LT(took, std::chrono::milliseconds(c.deadline) + 500ms);
        }
        // The extra 1 MiB leaves room for the header and for bytes read ahead: a limit of 1000
        // allows up to 1049576. The sum is formed in 64 bits so that a large limit cannot wrap.
        EXPECT_LT(request.streambuf->charCount, int64_t{c.bodyLimit} + (1 << 20)) << "read on past the bound";
    }

    // Within the bounds the same answers are taken.
    const std::string body(1000, 'b');
    // Exactly 1000 bytes against a limit of 1000: the limit itself is still allowed, and only the
    // byte after it is too much.
    ScriptedServer fitting(head + "\r\n" + body);
    HTTPrequest request;
    request.bodyLimit = 1000;
    EXPECT_GT(get(request, fitting.url()), 0);
    const HTTPclientResponse& entry = request.responseCache[qor::CI_STRING(fitting.url().c_str())];
    EXPECT_EQ(entry.status, 200);
    EXPECT_EQ(bytes(entry.body), body);
    // The same cookie is kept here, so its absence above comes from the refused answer.
    EXPECT_EQ(request.cookies.size(), 1u);
}

TEST(HTTPrequest, RefusesAPortAbove65535BeforeConnecting)
{
    HTTPrequest request;
    // Cut to 16 bits, 70000 would become 4464 and the client would connect to a port nobody asked
    // for.
    EXPECT_EQ(outcome([&] { get(request, "http://127.0.0.1:70000/"); }), "IntegerOverflowError: Integer Overflow: 70000");
    // No stream buffer exists yet, so the port was checked before any connection was begun.
    EXPECT_EQ(request.streambuf, nullptr);
}

TEST(HTTPrequest, UnknownHostRaisesResolverError)
{
    HTTPrequest request;
    // Names under .invalid are reserved and never resolve. Unlike a refused connection, which
    // returns 0, an unknown host throws.
    EXPECT_EQ(outcome([&] { get(request, "http://no.such.host.invalid/"); }),
              "ResolverError: Cannot resolve host: no.such.host.invalid");
    // The entry is made before the host is looked up, so it stays in the cache after the error.
    EXPECT_GE(request.responseCache.findElement(qor::CI_STRING("http://no.such.host.invalid/")), 0);
}

} // namespace
