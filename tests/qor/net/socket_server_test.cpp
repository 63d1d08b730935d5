/*
 * Runs a real server on the loopback address and judges it by the bytes its clients read back.
 * Several tests park a request in a worker: they ask for /hold, wait until the shared record seen
 * counts it in the handler, check something while the worker is busy, then open the fixture's
 * gate. The gate has to open before the held answer is read or the stop is joined, or the test
 * would wait on itself. The other tests cover a port in use, failing accepts, load and foreign
 * clients.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/qor/net/server_test_support.h"

namespace {

using namespace server_test;

const char* const okLine = "HTTP/1.1 200 OK\r\n";

// A text shorter than start compares as unequal instead of raising an error, so an empty answer
// gives false.
bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

class SocketServerTest : public ::testing::Test {
protected:
    // The record seen outlives each test, so the count goes back to 0 here. A count left over from
    // an earlier test would upset the waits for exactly 1.
    SocketServerTest()
    {
        std::lock_guard<std::mutex> guard(seen.mutex);
        seen.hold = &hold;
        seen.inHandler = 0;
    }
    // The gate opens first, so that a handler still waiting at it can go on even when an assertion
    // ended the test early. The pointer is cleared before the member hold is destroyed and would
    // dangle.
    ~SocketServerTest() override
    {
        hold.open();
        std::lock_guard<std::mutex> guard(seen.mutex);
        seen.hold = nullptr;
    }
    qor_test::Gate hold;
};

TEST_F(SocketServerTest, OneWorkerServesTwoConnectionsOneAfterTheOther)
{
    RunningServer<> running(1);
    const int first = connectTo(running.port);
    const int second = connectTo(running.port);
    net_test::sendAll(first, "GET /hold HTTP/1.1\r\n\r\n");
    // The first request is in the worker before the second one's head arrives: the
    // listener hands over whichever head is whole first.
    ASSERT_TRUE(qor_test::eventually([] { return seen.inHandler == 1; }));
    net_test::sendAll(second, "GET /hello HTTP/1.1\r\n\r\n");
    // No bytes within 300 ms is the expected result here: the single worker still stands at the
    // gate with the first request.
    const Answer early = readToClose(second, 300);
    EXPECT_EQ(early.bytes, "") << "the second connection was served beside the first";
    hold.open();
    // The order of these two reads does not matter, as an answer that comes early waits in its
    // socket's receive buffer.
    const Answer held = readToClose(first, 3000);
    const Answer after = readToClose(second, 3000);
    ::close(first);
    ::close(second);
    EXPECT_TRUE(startsWith(held.bytes, okLine));
    EXPECT_TRUE(startsWith(after.bytes, okLine));
}

TEST_F(SocketServerTest, AStopEndsWithinTheAcceptWaitAfterTheRequestInProgress)
{
    RunningServer<> running(2, 300);
    const int fd = connectTo(running.port);
    net_test::sendAll(fd, "GET /hold HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(qor_test::eventually([] { return seen.inHandler == 1; }));
    const auto start = Clock::now();
    // The stop runs in its own thread because the request in progress can end only after this
    // thread opens the gate below.
    std::thread stopper([&] { running.server.stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hold.open();
    const Answer answer = readToClose(fd, 3000);
    stopper.join();
    ::close(fd);
    EXPECT_TRUE(startsWith(answer.bytes, okLine)) << "the request in progress was not completed";
    EXPECT_NE(answer.bytes.find("\r\n\r\nheld"), std::string::npos);
    // The clock started before the stop, so it includes the 100 ms in which the request was still
    // held. With up to 300 ms of accept wait on top, about 400 ms are expected, which leaves a
    // margin below 1000.
    EXPECT_LT(msSince(start), 1000) << "the stop waited longer than the accept wait";
    EXPECT_FALSE(net_test::canConnect(running.port));
}

TEST_F(SocketServerTest, APortInUseFailsTheListenAndLeavesNoThreadRunning)
{
    int port = 0;
    // The call fills in port. The socket stays open until the end of the test, so the server's own
    // listen on that port has to fail.
    const int taken = net_test::listenOnLoopback(port);
    ASSERT_GE(taken, 0);
    net_test::ShortWaits waits(300);
    qor::net::SocketServer<TestServer> server;
    server.start(static_cast<uint16_t>(port), 2);
    auto listener = server.getListener();
    // The failure arises in the listener's thread, not in start, so its error text is read only
    // after that thread has ended.
    ASSERT_TRUE(listener->getThreadHandle()->wait(3000)) << "the listener did not end";
    EXPECT_EQ(std::string(listener->getListenError().getText()), "Listen failed Address already in use");
    EXPECT_FALSE(listener->isListening());
    EXPECT_EQ(qor::Thread::countRunningThreads(), 0);
    ::close(taken);
}

TEST_F(SocketServerTest, ConnectionsQueuedAtTheStopAreClosed)
{
    // Counted before the server and its clients exist. By the final comparison four connections,
    // one held and three queued, must be closed at both ends, as client and server share this
    // process.
    const int files = openFiles(); // the listening socket goes with the server
    RunningServer<> running(1, 300);
    const int held = connectTo(running.port);
    net_test::sendAll(held, "GET /hold HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(qor_test::eventually([] { return seen.inHandler == 1; }));
    std::vector<int> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(connectTo(running.port));
        net_test::sendAll(waiting.back(), "GET /hello HTTP/1.1\r\n\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // accepted and queued
    std::thread stopper([&] { running.server.stop(); });
    // Closed while the one worker is still busy, so none of them can have been served:
    // the worker is let go only after (letting it go first raced the listener's
    // noticing of the stop, within its accept wait, and served one).
    for (int fd : waiting) {
        // The flag closed matters here: empty bytes alone would also come from a read that ran out
        // of time on an open connection.
        const Answer answer = readToClose(fd, 5000);
        EXPECT_TRUE(answer.closed) << "a queued connection was left open";
        EXPECT_EQ(answer.bytes, "");
        ::close(fd);
    }
    hold.open();
    stopper.join();
    EXPECT_TRUE(startsWith(readToClose(held, 3000).bytes, okLine));
    ::close(held);
    EXPECT_EQ(openFiles(), files) << "descriptors were left open";
}

// With every descriptor in use an accept fails while the connection stays pending: the
// listener tries again after a pause, not in a loop, and serves it once a descriptor
// is free. The server runs in a child whose descriptors run out, the client here.
TEST_F(SocketServerTest, AFailingAcceptIsRetriedAfterAPause)
{
    // Chosen before the fork, so that parent and child both know the port.
    const int port = net_test::freePort();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The server is built after the fork, inside the child, because a forked child keeps only the
    // thread that called fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        net_test::ShortWaits waits(300);
        qor::net::SocketServer<TestServer> server;
        server.start(static_cast<uint16_t>(port), 1);
        const auto start = Clock::now();
        // Listening has to be reached before the descriptors are used up, since the listening
        // socket needs one itself.
        while (!server.getListener()->isListening() && msSince(start) < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Only the soft limit is lowered, which lets the process raise it again later without
        // privileges. With 64 the filling loop also ends quickly.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlimit full = limit;
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> filling;
        // dup takes the lowest free descriptor and returns -1 once none is left below the limit,
        // which ends the loop.
        for (int fd; (fd = ::dup(0)) >= 0;)
            filling.push_back(fd);
        // The parent connects only after this byte, so its connection meets a server that cannot
        // accept. The pipe was opened earlier and needs no new descriptor.
        const char go = 'g';
        (void)!::write(ready[1], &go, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const uint32_t failures = server.getListener()->getAcceptFailures();
        for (int fd : filling)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &full);
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the connection is served
        // The exit status carries the result: 2 to 10 failures give 0, a single one gives 11, and
        // 5000 are capped to 110, which fits the eight bits of a status. _exit also keeps the
        // child from running on into the parent's test code.
        server.stop();
        ::_exit(failures >= 2 && failures <= 10 ? 0 : 10 + static_cast<int>(std::min<uint32_t>(failures, 100)));
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so if the child dies early the read returns 0
    // instead of blocking.
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);
    const Answer answer = exchange(port, "GET /hello HTTP/1.1\r\n\r\n", 5000);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(startsWith(answer.bytes, okLine)) << "the pending connection was not served";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "accept failures in 600 ms, plus 10";
}

// The run that the thread sanitizer also watches: many clients, several workers.
TEST_F(SocketServerTest, EightWorkersServeTenThousandRequests)
{
    RunningServer<> running(8, 2000);
    constexpr int clients = 8;
    constexpr int each = 1250;
    // Eight client threads add to this count, hence the atomic. The sum to reach is 8 * 1250 =
    // 10000, with one exchange for each request.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < each; ++i) {
                const Answer answer = exchange(running.port, "GET /hello HTTP/1.1\r\n\r\n", 10000);
                // The end is compared together with the blank line before it, so the body must be
                // exactly hello, with nothing in front of it or behind it.
                if (startsWith(answer.bytes, okLine) && answer.bytes.ends_with("\r\n\r\nhello"))
                    ++good;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good, clients * each);
}

// Other clients read the answers: curl and Python's http.client.
TEST_F(SocketServerTest, CurlAndPythonReadTheAnswers)
{
    RunningServer<> running(2, 2000);
    const std::string base = "http://127.0.0.1:" + std::to_string(running.port);
    net_test::TempFolder folder;
    const std::string out = folder / "out";
    // A null expected stands for output that is a response head, in which only the status line is
    // looked for. The Python script sits in double quotes for the shell, so it uses single quotes
    // inside.
    struct Case {
        const char* name;
        std::string command;
        const char* expected; // the output file's bytes
    } cases[] = {
        {"curl GET", "curl -sS -o " + out + " " + base + "/hello", "hello"},
        {"curl HEAD", "curl -sS -I -o " + out + " " + base + "/hello", nullptr},
        {"curl POST", "curl -sS -o " + out + " --data-binary posted " + base + "/echo", "posted"},
        {"curl, a header without body", "curl -sS -o " + out + " " + base + "/cache60", ""},
        {"python",
         "python3 -c \"import http.client,sys\n"
         "out=open('" + out + "','w')\n"
         "for m,u,b in (('GET','/hello',None),('HEAD','/hello',None),('POST','/echo','abc'),('GET','/cache60',None)):\n"
         "  c=http.client.HTTPConnection('127.0.0.1'," + std::to_string(running.port) + ")\n"
         "  c.request(m,u,b)\n"
         "  r=c.getresponse()\n"
         "  out.write('%d %s %s|' % (r.status, r.getheader('Content-Type'), r.read().decode()))\n\"",
         "200 text/plain hello|200 text/plain |200 text/plain abc|200 text/plain |"},
    };
    for (const Case& c : cases) {
        // Without this a command that wrote nothing could be judged by the bytes of the case
        // before it.
        std::filesystem::remove(out);
        // curl also exits with 0 for an HTTP error status, so the exit code alone proves little
        // and the output is compared as well.
        EXPECT_EQ(std::system(c.command.c_str()), 0) << c.name;
        if (c.expected)
            EXPECT_EQ(qor_test::readBytes(out), c.expected) << c.name;
        else
            EXPECT_NE(qor_test::readBytes(out).find("HTTP/1.1 200 OK"), std::string::npos) << c.name;
    }
}

} // namespace
