/*
 * Runs a real server and talks to it over TCP with raw request bytes, then compares the raw bytes
 * that come back. What a handler received is recorded in the shared object seen, which the tests
 * read under its mutex because the handlers run on the server's side. Tests that count calls reset
 * seen before each exchange. Timing is part of the contract: several tests give the server a
 * receive wait and measure whether it closed at once or only after that wait. Tests that provoke
 * refusals end with a plain GET to show that the server still answers.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/qor/net/server_test_support.h"

namespace {

using namespace server_test;

// The answer with its Server and Date values replaced by "<build>" and "<date>", after
// checking their form: the build's date and time, and an HTTP date in GMT.
std::string normalized(const std::string& answer)
{
    // Only the captured value is replaced, not the whole line. A value in another form stays as it
    // is, so the later comparison with fixedLines fails and shows it. The date search runs on the
    // already changed text, so its positions fit that text.
    std::string text = answer;
    // The day may be padded with a blank, as in __DATE__: "Jun  5 2026" matches as well as "Jun 15
    // 2026".
    const std::regex server("Server: QORLIB Web Server Toolkit \\(([A-Z][a-z]{2} [ 0-9]\\d \\d{4}-\\d\\d:\\d\\d:\\d\\d)\\)\r\n");
    const std::regex date("Date: ((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                          "\\d{4} \\d\\d:\\d\\d:\\d\\d GMT)\r\n");
    std::smatch found;
    if (std::regex_search(text, found, server))
        text.replace(static_cast<size_t>(found.position(1)), static_cast<size_t>(found.length(1)), "<build>");
    if (std::regex_search(text, found, date))
        text.replace(static_cast<size_t>(found.position(1)), static_cast<size_t>(found.length(1)), "<date>");
    return text;
}

// The lines that follow the status line in each answer of the table below, in this order; the
// comparison is byte for byte, so a change of order fails too.
const std::string fixedLines = "Connection: close\r\nServer: QORLIB Web Server Toolkit (<build>)\r\nDate: <date>\r\n";

TEST(HttpServer, AnswersEachRequestAsItsHandlerSays)
{
    struct Case {
        const char* name;
        std::string request;
        std::string answer; // normalized
        const char* method; // the handler called, "" for none
    } cases[] = {
        {"the base's GET", "GET /base HTTP/1.1\r\n\r\n",
         "HTTP/1.1 501 Not Implemented\r\n" + fixedLines + "Content-Type: text/plain\r\n", "GET"},
        {"an unknown method", "DELETE /hello HTTP/1.1\r\n\r\n",
         "HTTP/1.1 500 Internal Server Error\r\n" + fixedLines + "Content-Type: text/plain\r\n", ""},
        {"a body", "GET /hello HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\n" + fixedLines + "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello", "GET"},
        {"methods in any case", "get /hello HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\n" + fixedLines + "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello", "GET"},
        {"Post", "Post /other HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 204 Internal Server Error\r\n" + fixedLines + "Content-Type: text/plain\r\n", "POST"},
        {"HEAD", "HEAD /x HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\n" + fixedLines + "Content-Type: text/plain\r\n", "HEAD"},
        {"a relative redirect with a Host", "GET /moved HTTP/1.1\r\nHost: example.com:81\r\n\r\n",
         "HTTP/1.1 301 Moved Permanently\r\n" + fixedLines +
             "Location: http://example.com:81/target\r\nContent-Type: text/plain\r\nContent-Length: 30\r\n\r\n"
             "http://example.com:81/target\r\n",
         "GET"},
        {"an absolute redirect with its status", "GET /found HTTP/1.1\r\n\r\n",
         "HTTP/1.1 302 Found\r\n" + fixedLines +
             "Location: https://example.org/x\r\nContent-Type: text/plain\r\nContent-Length: 23\r\n\r\n"
             "https://example.org/x\r\n",
         "GET"},
        {"no-cache with max-age 0", "GET /cache0 HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\n" + fixedLines +
             "Pragma: no-cache\r\nCache-Control: no-cache; max-age=0\r\nContent-Type: text/plain\r\n",
         "GET"},
        {"max-age 60", "GET /cache60 HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\n" + fixedLines + "Cache-Control: max-age=60\r\nContent-Type: text/plain\r\n", "GET"},
        {"a message page", "GET /message HTTP/1.1\r\n\r\n",
         "HTTP/1.1 404 Object Not Found\r\n" + fixedLines +
             "Pragma: no-cache\r\nCache-Control: no-cache\r\nContent-Type: text/html\r\n\r\n"
             "<HTML><HEAD><TITLE>Line one\nLine two</TITLE></HEAD>\n<BODY><SPAN  style=\"font-size:300%;\">"
             "Line one<BR>Line two</SPAN></BODY></HTML>",
         "GET"},
        {"403 lacks a text", "GET /forbidden HTTP/1.1\r\n\r\n",
         "HTTP/1.1 403 Internal Server Error\r\n" + fixedLines + "Content-Type: text/plain\r\n", "GET"},
        {"299 lacks a text", "GET /odd HTTP/1.1\r\n\r\n",
         "HTTP/1.1 299 Internal Server Error\r\n" + fixedLines + "Content-Type: text/plain\r\n", "GET"},
        {"a streaming handler", "GET /stream HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\n" + fixedLines + "Content-Type: text/plain\r\n\r\nstreamed", "GET"},
        {"the cookies go percent-encoded", "GET /dirty HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 Dirty\r\n" + fixedLines +
             "Set-Cookie: session=a%20b;c\r\nPragma: no-cache\r\nCache-Control: no-cache; max-age=60\r\n"
             "Expires: never\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nETag: \"e1\"\r\n"
             "Content-Type: text/html; charset=\"utf-8\"\r\nContent-Length: 5\r\n\r\ndirty",
         "GET"},
    };
    // One server takes all the cases, so an answer that kept something from the case before would
    // also fail here.
    RunningServer<> running;
    for (const Case& c : cases) {
        {
            // The inner block releases the lock before the exchange, during which the handler
            // records into seen.
            std::lock_guard<std::mutex> guard(seen.mutex);
            seen.calls = 0;
            seen.method.clear();
        }
        const Answer answer = exchange(running.port, c.request);
        EXPECT_TRUE(answer.closed) << c.name;
        EXPECT_EQ(normalized(answer.bytes), c.answer) << c.name;
        std::lock_guard<std::mutex> guard(seen.mutex);
        EXPECT_EQ(seen.method, c.method) << c.name;
        // An empty method name means that no handler may run, so the expected count is 0;
        // otherwise it is exactly 1.
        EXPECT_EQ(seen.calls, *c.method ? 1 : 0) << c.name;
    }
}

TEST(HttpServer, TheDateIsTodaysInGmt)
{
    RunningServer<> running;
    // The second may turn while the server answers, so the Date may match the time taken before or
    // the one taken after.
    const int64_t before = qor::net::systemTime();
    const Answer answer = exchange(running.port, "GET /hello HTTP/1.1\r\n\r\n");
    const int64_t after = qor::net::systemTime();
    const bool either = answer.bytes.find(std::string("Date: ") + qor::net::httpDate(before).getText() + "\r\n") !=
                            std::string::npos ||
                        answer.bytes.find(std::string("Date: ") + qor::net::httpDate(after).getText() + "\r\n") !=
                            std::string::npos;
    EXPECT_TRUE(either) << answer.bytes;
    // 1797538400 is 20804 whole days and 72800 seconds after the start of 1970. 72800 s is
    // 20:13:20, and 20804 divides by 7, so the weekday is that of 1 January 1970, a Thursday.
    EXPECT_EQ(std::string(qor::net::httpDate(1797538400).getText()), "Thu, 17 Dec 2026 20:13:20 GMT");
}

TEST(HttpServer, ReadsHeadersAndBodies)
{
    struct Case {
        const char* name;
        std::string request;
        bool closeAfterSend; // the client ends its side: a body without length ends there
        const char* body;    // what handlePost saw
        // Without an announced length the handler gets the number of bytes read, 13 for "up to the
        // end". With one, the body stops there: 5 of the 8 bytes sent.
        uint32_t contentLength;
        // One "name=value" line per header. A repeated name keeps its last value, and a line
        // without a colon serves as both name and value.
        const char* headers; // what the handler saw
    } cases[] = {
        {"a body of the announced length, more bytes in the same segment",
         "POST /p HTTP/1.1\r\ncontent-length: 5\r\n\r\nabcdefgh", false, "abcde", 5, ""},
        {"a body without length, to the close", "POST /p HTTP/1.1\r\n\r\nup to the end", true, "up to the end", 13,
         ""},
        {"a header that the close ends", "POST /p HTTP/1.1\r\nX-One: a", true, "", 0, "X-One=a\n"},
        {"values trimmed, a line without colon under itself",
         "POST /p HTTP/1.1\r\nX-One:   a  b   \r\nodd line\r\nX-One: last\r\nContent-Length: 0\r\n\r\n", true, "", 0,
         "X-One=last\nodd line=odd line\n"},
    };
    RunningServer<> running;
    for (const Case& c : cases) {
        const int fd = connectTo(running.port);
        net_test::sendAll(fd, c.request);
        // Only the sending side is closed, so the answer can still be read. The case with a length
        // of 0 needs this too: such a body would otherwise end only after the wait, as the next
        // test shows.
        if (c.closeAfterSend)
            ::shutdown(fd, SHUT_WR);
        const Answer answer = readToClose(fd, 3000);
        ::close(fd);
        EXPECT_TRUE(answer.closed) << c.name;
        EXPECT_LT(answer.ms, 250) << c.name << ": the server waited for more";
        EXPECT_EQ(answer.bytes.substr(0, 12), "HTTP/1.1 204") << c.name;
        std::lock_guard<std::mutex> guard(seen.mutex);
        EXPECT_EQ(seen.body, c.body) << c.name;
        EXPECT_EQ(seen.contentLength, c.contentLength) << c.name;
        EXPECT_EQ(seen.headers, c.headers) << c.name;
    }
}

// A body without length (or with a length of 0) ends with a whole wait of silence, and
// its request is answered, however its pieces came within the wait.
TEST(HttpServer, ABodyWithoutLengthEndsWithAWaitOfSilence)
{
    // Three times the 100 ms between pieces, so that no gap counts as the silence that ends the
    // body.
    constexpr int waitMs = 300;
    struct Case {
        const char* name;
        std::string head;
        std::vector<std::string> pieces; // sent 100 ms apart after the head
        const char* body;
    } cases[] = {
        {"a length of 0 and nothing after the head", "POST /p HTTP/1.1\r\nContent-Length: 0\r\n\r\n", {}, ""},
        {"a body with the head", "POST /p HTTP/1.1\r\n\r\nab", {}, "ab"},
        {"a body in three pieces", "POST /p HTTP/1.1\r\n\r\nab", {"cd", "ef"}, "abcdef"},
    };
    RunningServer<> running(1, waitMs);
    for (const Case& c : cases) {
        const int fd = connectTo(running.port);
        net_test::sendAll(fd, c.head);
        for (const std::string& piece : c.pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            net_test::sendAll(fd, piece);
        }
        const Answer answer = readToClose(fd, 3000);
        ::close(fd);
        EXPECT_TRUE(answer.closed) << c.name;
        // The client starts to measure only after its last send, when the server's wait may
        // already be running; the 50 ms allow for that.
        EXPECT_GE(answer.ms, waitMs - 50) << c.name << ": the body ended before the silence";
        EXPECT_EQ(answer.bytes.substr(0, 12), "HTTP/1.1 204") << c.name;
        std::lock_guard<std::mutex> guard(seen.mutex);
        EXPECT_EQ(seen.body, c.body) << c.name;
    }
}

// What a browser page, a broken client or a slow one sends must not hang the server,
// fill its memory, or leave a connection open.
TEST(HttpServer, RefusesHostileRequestsAtOnce)
{
    // The lines run from X-0 to X-100, which makes 101. The case that must pass cuts the text
    // before "X-100:", keeping X-0 to X-99, and adds the blank line again: 100 is accepted, 101 is
    // refused.
    const std::string manyHeaders = [] {
        std::string text = "GET /hello HTTP/1.1\r\n";
        for (int i = 0; i < 101; ++i)
            text += "X-" + std::to_string(i) + ": v\r\n";
        return text + "\r\n";
    }();
    // The 1 GiB case sends no body at all, so the refusal has to come from the announced length
    // alone, before anything is read or stored for it.
    struct Case {
        const char* name;
        std::string request;
        const char* statusLine; // "" for a close without answer
    } cases[] = {
        {"a 9 KiB request line", "GET /" + std::string(9 * 1024, 'a') + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
        {"a 9 KiB header line", "GET /hello HTTP/1.1\r\nX-Big: " + std::string(9 * 1024, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
        {"101 header lines", manyHeaders, "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
        {"100 header lines are fine", manyHeaders.substr(0, manyHeaders.find("X-100:")) + "\r\n", "HTTP/1.1 200 OK\r\n"},
        {"a Content-Length of 1 GiB", "POST /p HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large\r\n"},
        {"a chunked body", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 501 Not Implemented\r\n"},
        {"a Content-Length that is no number", "POST /p HTTP/1.1\r\nContent-Length: x\r\n\r\n", ""},
        {"an empty Content-Length", "POST /p HTTP/1.1\r\nContent-Length:\r\n\r\n", ""},
        {"a handler that raises", "GET /raise HTTP/1.1\r\n\r\n", ""},
    };
    RunningServer<> running(1, 2000); // a wait would show as a late close
    for (const Case& c : cases) {
        const Answer answer = exchange(running.port, c.request, 5000);
        EXPECT_TRUE(answer.closed) << c.name;
        EXPECT_LT(answer.ms, 1000) << c.name << ": not at once";
        EXPECT_EQ(answer.bytes.substr(0, std::string(c.statusLine).size()), c.statusLine) << c.name;
        // With an empty statusLine the prefix check above compares two empty strings and cannot
        // fail, so this asks for a close without a single byte.
        if (!*c.statusLine) {
            EXPECT_EQ(answer.bytes, "") << c.name;
        }
    }
    // The server is still there.
    EXPECT_EQ(exchange(running.port, "GET /hello HTTP/1.1\r\n\r\n").bytes.substr(0, 15), "HTTP/1.1 200 OK");
}

// Framing that two readers could take in two ways (a proxy in front and this server,
// say) is refused before any handler sees the request.
TEST(HttpServer, RefusesAmbiguousFramingBeforeAnyHandler)
{
    const char* const badRequest = "HTTP/1.1 400 Bad Request\r\n";
    struct Case {
        const char* name;
        // The case with the NUL gives its length of 29 bytes, because a string built from the bare
        // literal would end at the NUL and the rest of the request would never be sent.
        std::string request;
        // Compared as a prefix, so "HTTP/1.1 204 " leaves the status text open.
        const char* statusLine;
        // The count matters as much as the status: a 400 sent after a handler had run would still
        // fail. Two equal lengths are no conflict, so that request reaches its handler once.
        int calls; // the handlers called
    } cases[] = {
        {"two different Content-Length values",
         "POST /p HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef", badRequest, 0},
        {"a blank before the colon", "POST /p HTTP/1.1\r\nTransfer-Encoding : chunked\r\nContent-Length: 5\r\n\r\nhello",
         badRequest, 0},
        {"a tab before the colon", "GET /hello HTTP/1.1\r\nHost\t: a.example\r\n\r\n", badRequest, 0},
        {"a folded line", "GET /headers HTTP/1.1\r\nX-One: a\r\n  b\r\n\r\n", badRequest, 0},
        {"a folded line with a tab", "GET /headers HTTP/1.1\r\nX-One: a\r\n\tb\r\n\r\n", badRequest, 0},
        {"a NUL in the request target", std::string("GET /a\0/../hello HTTP/1.1\r\n\r\n", 29), badRequest, 0},
        {"a control byte in the request target", "GET /a\x01/../hello HTTP/1.1\r\n\r\n", badRequest, 0},
        {"DEL in the request target", "GET /a\x7f/../hello HTTP/1.1\r\n\r\n", badRequest, 0},
        {"the same Content-Length twice is one", "POST /p HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello",
         "HTTP/1.1 204 ", 1},
    };
    RunningServer<> running(1, 2000);
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> guard(seen.mutex);
            seen.calls = 0;
        }
        const Answer answer = exchange(running.port, c.request, 5000);
        EXPECT_TRUE(answer.closed) << c.name;
        EXPECT_EQ(answer.bytes.substr(0, std::string(c.statusLine).size()), c.statusLine) << c.name;
        std::lock_guard<std::mutex> guard(seen.mutex);
        EXPECT_EQ(seen.calls, c.calls) << c.name;
    }
    // The server is still there.
    EXPECT_EQ(exchange(running.port, "GET /hello HTTP/1.1\r\n\r\n").bytes.substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(HttpServer, ABodyWithoutLengthStopsAt16MiB)
{
    RunningServer<> running(1, 2000);
    const int fd = connectTo(running.port);
    // Sends 20 MiB, 4 more than the limit, from a thread of its own: send can block once the
    // server stops reading, and the main thread must be free to read the answer meanwhile.
    std::thread sender([fd] {
        net_test::sendAll(fd, "POST /p HTTP/1.1\r\n\r\n" + std::string(20u << 20, 'b'));
    });
    const Answer answer = readToClose(fd, 10000);
    // The sender uses the same descriptor, so it has to finish before the close.
    sender.join();
    ::close(fd);
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.bytes.substr(0, 32), "HTTP/1.1 413 Payload Too Large\r\n");
    std::lock_guard<std::mutex> guard(seen.mutex);
    EXPECT_NE(seen.method, "POST") << "the handler got the body";
}

TEST(HttpServer, ASlowHeaderIsCutAfterTheReceiveWait)
{
    RunningServer<> running(1, 300);
    const int fd = connectTo(running.port);
    const auto start = Clock::now();
    // A byte every 100 ms: each receive comes in time, the header as a whole does not.
    bool closed = false;
    // The text has 129 bytes, so sending it all would take about 13 seconds. Each gap is well
    // below the wait of 300 ms; only a limit on the header as a whole can end this early.
    for (char c : std::string("GET /hello HTTP/1.1\r\nX-Slow: ") + std::string(100, 'a')) {
        // MSG_NOSIGNAL turns a send on a closed connection into an error return; without it
        // SIGPIPE could end the test process.
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
            closed = true;
            break;
        }
        // The poll is both the 100 ms pause and the watch for the end: a socket becomes readable
        // when the other side closes or sends something.
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 100) == 1) {
            closed = true;
            break;
        }
    }
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_LT(msSince(start), 1500);
    EXPECT_EQ(exchange(running.port, "GET /hello HTTP/1.1\r\n\r\n").bytes.substr(0, 15), "HTTP/1.1 200 OK");
}

// One worker serves both visitors with the same object.
TEST(HttpServer, ASecondVisitorSeesNothingOfTheFirst)
{
    RunningServer<> running(1);
    const Answer first =
        exchange(running.port, "GET /dirty HTTP/1.1\r\nCookie: secret=1\r\nHost: a.example\r\n\r\n");
    // Makes sure that the first visit really set a cookie; without it the final check would prove
    // little.
    ASSERT_NE(first.bytes.find("Set-Cookie"), std::string::npos);
    // These two visits add other things that could be left over: an HTML page with no-cache lines,
    // then a redirect with a Location.
    exchange(running.port, "GET /message HTTP/1.1\r\n\r\n");
    exchange(running.port, "GET /moved HTTP/1.1\r\nHost: a.example\r\n\r\n");
    const Answer second = exchange(running.port, "GET /headers HTTP/1.1\r\n\r\n");
    // The whole answer is compared, so any header line left from the earlier visits fails, as does
    // a cookie of the first visitor in the count.
    EXPECT_EQ(normalized(second.bytes),
              "HTTP/1.1 200 OK\r\n" + fixedLines + "Content-Type: text/plain\r\nContent-Length: 9\r\n\r\ncookies=0");
}

TEST(HttpServer, ListensOnLoopbackOnly)
{
    RunningServer<> running;
    // Linux lists its IPv4 TCP sockets here, with address and port in hex. Port 8080 would appear
    // as ":1F90" after eight address digits, and state 0A means listening.
    std::ifstream table("/proc/net/tcp");
    char portHex[8];
    std::snprintf(portHex, sizeof portHex, ":%04X", running.port);
    std::string line;
    std::string local;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        if (state == "0A" && address.size() > 8 && address.substr(8) == portHex)
            local = address.substr(0, 8);
    }
    EXPECT_EQ(local, "0100007F") << "the listening socket is not bound to 127.0.0.1";
}

} // namespace
