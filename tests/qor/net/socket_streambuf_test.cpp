/*
 * Checks a stream buffer over a TCP socket against small scripted peers on the loopback address. A
 * typical test starts a peer whose handler sends or receives fixed bytes, connects the stream with
 * a buffer size, and then reads lines or characters or sends data. Failures of the connection come
 * back as error numbers and stay readable in the stream's lastError and error text, while an
 * unknown host raises an exception. One test swaps the process-wide send call for a recording one
 * and has to put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "qor/net/socket_streambuf.h"
#include "tests/qor/net/net_test_support.h"

namespace {

using net_test::ScriptedServer;
using net_test::sendAll;
using qor::net::SocketStreambuf;
using qor_test::bytes;
using qor_test::outcome;

constexpr int bufferSize = 10240;

// A server that sends these bytes without waiting for a request, then closes.
ScriptedServer sending(const std::string& answer)
{
    // The answer is captured by copy because the handler may run after this function has returned
    // and its parameter is gone.
    return ScriptedServer([answer](int fd, const std::string&) { sendAll(fd, answer); }, false, 1);
}

// Every line readLine gives until the end of the stream, joined by '|'; the last one
// is the empty text of the end.
TEST(SocketStreambuf, ReadsLinesWithoutTheirEnds)
{
    // The cases fix three rules: a carriage return is dropped wherever it stands, so "a\rb\n"
    // gives ab; a last line without a line feed still counts; and blank lines are kept.
    struct Case {
        const char* sent;
        const char* lines;
    } cases[] = {
        {"abc\r\n", "abc|"},
        {"a\rb\n", "ab|"},
        {"one\ntwo\r\nthree", "one|two|three|"},
        {"\n\r\n", "||"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        ScriptedServer server([&c](int fd, const std::string&) { sendAll(fd, c.sent); }, false, 1);
        SocketStreambuf stream;
        ASSERT_EQ(stream.connect("127.0.0.1", server.port, bufferSize), 0);
        std::string lines;
        // The limit makes a stream that never reports its end fail the comparison instead of
        // hanging the test.
        for (int i = 0; i < 10; ++i) {
            const std::string line = bytes(stream.readLine());
            // Both conditions are needed. An empty line alone may be a real blank one, as in the
            // case with two of them, and the end may be met together with text, as with three in
            // "one\ntwo\r\nthree".
            if (stream.metEndOfStream() && line.empty())
                break;
            lines += line + "|";
        }
        EXPECT_EQ(lines, c.lines);
        // An orderly close by the peer is an end, not an error.
        EXPECT_EQ(stream.lastError, 0);
        EXPECT_EQ(bytes(stream.getErrorText()), "");
    }
}

// Each attempt to take a character counts, also the one that meets the end.
TEST(SocketStreambuf, CountsEveryAttemptToTakeACharacter)
{
    auto server = sending("ab\ncd");
    SocketStreambuf stream;
    ASSERT_EQ(stream.connect("127.0.0.1", server.port, bufferSize), 0);
    // The first line takes a, b and the line feed, which makes 3. The second takes c and d and
    // then meets the end, which makes 6.
    stream.readLine();
    EXPECT_EQ(stream.charCount, 3);
    stream.readLine();
    EXPECT_EQ(stream.charCount, 6);
}

// A peer that sends nothing fails the read after the wait: a silent server is not an
// answer that ended.
TEST(SocketStreambuf, SilentPeerFailsTheReadAfterTheWait)
{
    // The wait of 200 ms is far shorter than the peer's silence of 1500 ms. A read that ended
    // through the peer's close would therefore break the upper bound of 1200 below, and one that
    // gave up at once would break the lower bound of 190.
    net_test::ShortWaits waits(200);
    ScriptedServer server([](int, const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); },
                          false, 1);
    SocketStreambuf stream;
    ASSERT_EQ(stream.connect("127.0.0.1", server.port, bufferSize), 0);
    const auto start = qor_test::Clock::now();
    EXPECT_EQ(bytes(stream.readLine()), "");
    const long long waited = qor_test::msSince(start);
    EXPECT_GE(waited, 190);
    EXPECT_LT(waited, 1200);
    EXPECT_EQ(stream.lastError, ETIMEDOUT);
    EXPECT_EQ(bytes(stream.getErrorText()), std::string("Receive failed ") + std::strerror(ETIMEDOUT));
}

TEST(SocketStreambuf, SendWithoutConnectionKeepsTheMessage)
{
    SocketStreambuf stream;
    // The message of an earlier failure has to survive the refused send, while lastError takes the
    // new reason.
    stream.errorMessage = "Connect failed";
    EXPECT_EQ(stream.send("x", 1), SocketStreambuf::notConnected);
    EXPECT_EQ(stream.lastError, ENOTCONN);
    EXPECT_EQ(bytes(stream.errorMessage), "Connect failed");
    EXPECT_EQ(stream.sendTicks, 0);
}

// The sizes handed to the system's send, recorded for one test.
std::mutex sendSizesMutex;
std::vector<unsigned long> sendSizes;
// Takes the place of the system's send and passes the call on unchanged. The lock covers just the
// recording and is released before the real send, which may block.
long recordingSend(int socket, const void* data, unsigned long length, int flags)
{
    {
        std::lock_guard<std::mutex> guard(sendSizesMutex);
        sendSizes.push_back(length);
    }
    return ::send(socket, data, length, flags);
}

TEST(SocketStreambuf, SendsLargeDataInPiecesOfAtMostOneMebibyte)
{
    // Declared before the server, so it is destroyed after it: the handler writes to this string
    // through a reference.
    std::string received;
    ScriptedServer server(
        [&received](int fd, const std::string&) {
            char chunk[65536];
            // Runs until the sender closes, when recv returns 0, or until an error.
            for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
                received.append(chunk, static_cast<std::size_t>(n));
        },
        false, 1);
    // Three full pieces and 5 bytes more, so at least four sends are needed.
    std::string payload(3 * 1048576 + 5, '\0');
    // The term i / 251 keeps the pattern from repeating every 256 bytes, which would hide lost or
    // swapped pieces. Byte 0 is 0, while byte 1048576, the first of the second piece, is 81.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 + i / 251);

    SocketStreambuf stream;
    ASSERT_EQ(stream.connect("127.0.0.1", server.port, bufferSize), 0);
    sendSizes.clear();
    // The exchange returns the call that was in place, and it is restored right after the send so
    // that later tests do not record.
    const qor::net::detail::SendCall systemSend = qor::net::detail::sendCall.exchange(recordingSend);
    const int32_t result = stream.send(payload.data(), static_cast<uint32_t>(payload.size()));
    qor::net::detail::sendCall = systemSend;
    EXPECT_EQ(result, 0);
    // Closing ends the peer's receive loop. After the wait that follows, the handler no longer
    // writes to received, so it can be compared.
    stream.close();
    server.waitUntilServed();

    // More than four calls are allowed, because the system may take less than it was offered. The
    // first call must still offer a full piece.
    EXPECT_GE(sendSizes.size(), 4u);
    for (unsigned long size : sendSizes)
        EXPECT_LE(size, SocketStreambuf::maxSendPiece);
    EXPECT_EQ(sendSizes.front(), SocketStreambuf::maxSendPiece);
    // Compared as a truth value, so that a failure prints the two sizes and not megabytes of data.
    EXPECT_TRUE(received == payload) << "received " << received.size() << " of " << payload.size() << " bytes";
}

// One character read leaves room for nine to be put back: one in the data area and
// eight in the reserve in front of it.
TEST(SocketStreambuf, TakesNinePutBacksAfterARead)
{
    auto server = sending("abc");
    SocketStreambuf stream;
    ASSERT_EQ(stream.connect("127.0.0.1", server.port, bufferSize), 0);
    EXPECT_EQ(stream.sbumpc(), 'a');
    std::string putBack;
    // The characters 0 to 8 differ from the one that was read, so each put-back has to store its
    // character and not just step back.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(stream.sputbackc(static_cast<char>('0' + i)), '0' + i) << "put-back " << i + 1;
    // The tenth put-back is refused and must leave the position as it was. The eleven reads below
    // then give the nine characters in reverse order, followed by the unread b and c.
    EXPECT_EQ(stream.sputbackc('X'), SocketStreambuf::traits_type::eof());
    for (int i = 0; i < 11; ++i)
        putBack += static_cast<char>(stream.sbumpc());
    EXPECT_EQ(putBack, "87654321" "0bc");
}

TEST(SocketStreambuf, DeliversByte255AsACharacter)
{
    // As a signed char the first byte would be -1, the value of the end of the stream, so it must
    // arrive as 255.
    auto server = sending("\xff\x01");
    SocketStreambuf stream;
    ASSERT_EQ(stream.connect("127.0.0.1", server.port, bufferSize), 0);
    EXPECT_EQ(stream.sbumpc(), 255);
    EXPECT_EQ(stream.sbumpc(), 1);
    EXPECT_EQ(stream.sbumpc(), SocketStreambuf::traits_type::eof());
}

// Flushing the output drops what was received and not yet read.
TEST(SocketStreambuf, FlushDropsUnreadInput)
{
    ScriptedServer server(
        [](int fd, const std::string&) {
            sendAll(fd, "abcdef");
            // The peer waits here until the flush sends a character, so its second text cannot
            // arrive before the unread input is dropped.
            char c = 0;
            ::recv(fd, &c, 1, 0);
            sendAll(fd, std::string("got ") + c);
        },
        false, 1);
    SocketStreambuf stream;
    ASSERT_EQ(stream.connect("127.0.0.1", server.port, bufferSize), 0);
    ASSERT_EQ(stream.sbumpc(), 'a');
    stream.sputc('x');
    EXPECT_EQ(stream.pubsync(), 0);
    // If the unread input were kept, this line would begin with bcdef.
    EXPECT_EQ(bytes(stream.readLine()), "got x");
}

// Without a buffer each character goes out as it is written.
TEST(SocketStreambuf, WithoutBufferSendsEachCharacterAtOnce)
{
    ScriptedServer server(
        [](int fd, const std::string&) {
            char c = 0;
            if (::recv(fd, &c, 1, 0) == 1)
                sendAll(fd, std::string("got ") + c);
        },
        false, 1);
    SocketStreambuf stream;
    ASSERT_EQ(stream.connect("127.0.0.1", server.port, 0), 0);
    EXPECT_EQ(stream.bufferSize, 0);
    EXPECT_EQ(stream.sputc('Z'), 'Z');
    stream.setBufferSize(64);
    // The peer answers only after it has received a character, and the test calls no flush, so
    // this answer shows that Z went out by itself.
    EXPECT_EQ(bytes(stream.readLine()), "got Z");
}

TEST(SocketStreambuf, UnknownHostRaisesResolverError)
{
    SocketStreambuf stream;
    // The top-level name invalid is reserved, so no resolver should find this host.
    EXPECT_EQ(outcome([&] { stream.connect("no.such.host.invalid", 80, bufferSize); }),
              "ResolverError: Cannot resolve host: no.such.host.invalid");
    EXPECT_FALSE(stream.connected);
    sockaddr_in address;
    // A numeric address goes through the same function. The address and port are stored in network
    // byte order and are converted before they are compared.
    qor::net::resolveHost(address, "127.0.0.1", 8080);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(address.sin_port), 8080);
}

TEST(SocketStreambuf, RefusedConnectionNamesTheSystemText)
{
    SocketStreambuf stream;
    // Nobody listens on the free port, so the system refuses at once. Unlike an unknown host, this
    // comes back as an error number and raises nothing.
    EXPECT_EQ(stream.connect("127.0.0.1", net_test::freePort(), bufferSize), ECONNREFUSED);
    EXPECT_FALSE(stream.connected);
    EXPECT_EQ(bytes(stream.getErrorText()), "Connect failed Connection refused");
    EXPECT_EQ(stream.send("x", 1), SocketStreambuf::notConnected);
}

// A connect that the peer never completes (its queue of handshakes full, so that its
// system drops further ones) ends at the deadline; with or without one, a connect that
// succeeds leaves the socket as a plain blocking one.
TEST(SocketStreambuf, AConnectEndsAtTheDeadline)
{
    int port = 0;
    const int listener = net_test::listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::listen(listener, 0), 0); // the shortest queue

    // The queue filled by connections nobody accepts.
    std::vector<std::unique_ptr<SocketStreambuf>> waiting;
    // The results of these connects are ignored: the first may still succeed, while later ones run
    // into their 200 ms. One that met its deadline is enough to show that the queue is full.
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(std::make_unique<SocketStreambuf>());
        waiting.back()->setDeadline(200);
        waiting.back()->connect("127.0.0.1", port, bufferSize);
    }
    ASSERT_TRUE(std::any_of(waiting.begin(), waiting.end(), [](const auto& s) { return s->deadlineMet; }))
        << "the system completed every handshake: the queue was not full";

    SocketStreambuf stream;
    stream.setDeadline(300);
    // The bounds enclose the deadline of 300 ms: not before 250 ms, and well before the system
    // would give up by itself.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stream.connect("127.0.0.1", port, bufferSize), ETIMEDOUT);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(stream.deadlineMet);
    EXPECT_FALSE(stream.connected);
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_GE(took, std::chrono::milliseconds(250));
    ::close(listener);

    ScriptedServer server([](int fd, const std::string&) { net_test::sendAll(fd, "hi\r\n"); }, false);
    // A deadline of 0 means none. Reading a line directly after the connect matters, because a
    // socket left non-blocking could fail when the data has not arrived yet.
    for (const int deadline : {0, 5000}) {
        SCOPED_TRACE(deadline);
        SocketStreambuf served;
        served.setDeadline(deadline);
        ASSERT_EQ(served.connect("127.0.0.1", server.port, bufferSize), 0);
        ASSERT_TRUE(served.connected);
        EXPECT_EQ(bytes(served.readLine()), "hi");
        EXPECT_FALSE(served.deadlineMet);
    }
}

// A peer that resets the connection while data goes out fails the send; the process
// gets no SIGPIPE.
TEST(SocketStreambuf, PeerResetDuringSendFailsTheSend)
{
    ScriptedServer server(
        [](int fd, const std::string&) {
            // Lingering switched on with a time of zero makes the close send a reset instead of an
            // orderly end.
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        },
        false, 1);
    SocketStreambuf stream;
    ASSERT_EQ(stream.connect("127.0.0.1", server.port, bufferSize), 0);
    const std::string payload(1048576, 'x');
    int32_t result = 0;
    // The first sends may succeed, as the data goes into system buffers before the reset arrives,
    // so the test repeats them with short pauses, at most 64 times.
    for (int i = 0; i < 64 && result == 0; ++i) {
        result = stream.send(payload.data(), static_cast<uint32_t>(payload.size()));
        if (result == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Which of the two errors appears depends on whether the reset is being reported for the first
    // time or was already known.
    EXPECT_TRUE(result == EPIPE || result == ECONNRESET) << result;
    EXPECT_EQ(bytes(stream.errorMessage), "Send failed");
}

TEST(SocketStreambuf, CloseEndsTheConnectionAndMeasuresIt)
{
    auto server = sending("x");
    SocketStreambuf stream;
    ASSERT_EQ(stream.connect("127.0.0.1", server.port, bufferSize), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int32_t duration = stream.close();
    // The duration is in milliseconds. The lower bound lies a little under the sleep of 30 to
    // allow for rounding.
    EXPECT_GE(duration, 25);
    EXPECT_LT(duration, 5000);
    EXPECT_FALSE(stream.connected);
    // The x that the peer sent can no longer be read after the close. lastError tells this apart
    // from a stream that ended normally.
    EXPECT_EQ(stream.sbumpc(), SocketStreambuf::traits_type::eof());
    EXPECT_EQ(stream.lastError, ENOTCONN);
}

// The server side listens on the loopback address only and hands over connections.
TEST(SocketStreambuf, ListensOnLoopbackAndAccepts)
{
    net_test::ShortWaits waits(100);
    const int port = net_test::freePort();
    SocketStreambuf listener;
    ASSERT_EQ(listener.listen(static_cast<uint16_t>(port)), 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener.socket, reinterpret_cast<sockaddr*>(&bound), &length);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);

    // Nobody has connected yet, so accept gives up after its shortened wait and returns -1 as the
    // socket.
    EXPECT_EQ(listener.accept().socket, -1);

    SocketStreambuf client;
    // The system completes the handshake for a listening socket by itself, so one thread can
    // connect first and accept afterwards.
    ASSERT_EQ(client.connect("127.0.0.1", port, bufferSize), 0);
    const qor::net::ClientConnection connection = listener.accept();
    ASSERT_GE(connection.socket, 0);
    EXPECT_EQ(ntohl(connection.peerAddress.sin_addr.s_addr), INADDR_LOOPBACK);
    SocketStreambuf served;
    // attachSocket takes no buffer size, unlike connect, so the size is set separately before it.
    served.setBufferSize(bufferSize);
    served.attachSocket(connection.socket);
    ASSERT_EQ(client.send("hello\r\n", 7), 0);
    EXPECT_EQ(bytes(served.readLine()), "hello");

    // The first listener still holds the port, so a second one must fail and name the step that
    // failed.
    SocketStreambuf second;
    EXPECT_NE(second.listen(static_cast<uint16_t>(port)), 0);
    EXPECT_EQ(bytes(second.errorMessage), "Listen failed");
}

} // namespace
