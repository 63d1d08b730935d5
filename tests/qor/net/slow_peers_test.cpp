// Peers that open connections and never finish them, slowly or not at all, as a
// hostile page or program would: the server closes each within its deadlines, never
// with part of an answer to a cut-off request, and serves a normal visitor meanwhile.
// The waits are the 2 s that the other server tests use; the embedded server runs one
// worker, so the rows with one worker matter most.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/qor/net/server_test_support.h"

namespace {

using namespace server_test;

constexpr int waitMs = 2000;
const char* const okLine = "HTTP/1.1 200 OK\r\n";

// Sends each peer's drip, whole, every period until it ends, skipping peers that the
// server has closed.
class Dripper {
public:
    Dripper(const std::vector<int>& peers, std::string drip, int periodMs)
    {
        if (drip.empty())
            return;
        thread = std::thread([this, peers, drip, periodMs] {
            std::vector<bool> open(peers.size(), true);
            while (!done) {
                for (std::size_t i = 0; i < peers.size(); ++i)
                    if (open[i] && ::send(peers[i], drip.data(), drip.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                        errno != EAGAIN)
                        open[i] = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
            }
        });
    }
    ~Dripper()
    {
        done = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

TEST(SlowPeers, NeitherHoldAWorkerNorKeepANormalVisitorOut)
{
    struct Case {
        const char* name;
        int workers;
        int peers;
        std::string start;      // what each peer sends at once
        std::string drip;       // then again and again, "" for nothing
        int dripMs;
        long long servedWithin; // the normal visitor's answer, from its connect
        bool partOfAnAnswer;    // the peer may get part of one; else none at all
    } cases[] = {
        {"four clients that stop reading a 24 MiB answer", 4, 4, "GET /big HTTP/1.1\r\n\r\n", "", 0,
         waitMs + 1500, true},
        {"four clients that drip a body", 4, 4, "POST /p HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", "x", 500,
         waitMs + 1500, false},
        {"sixteen clients that drip a header", 4, 16, "GET /hello HTTP/1.1\r\nX-Slow: ", "a", 100, 1000, false},
        {"endless headers against one worker", 1, 4, "GET /hello HTTP/1.1\r\n", "X-More: line\r\n", 50, 1000,
         false},
        {"64 idle connections against one worker", 1, 64, "", "", 0, 1000, false},
    };
    for (const Case& c : cases) {
        RunningServer<> running(c.workers, waitMs);
        const auto start = Clock::now();
        std::vector<int> peers;
        for (int i = 0; i < c.peers; ++i) {
            peers.push_back(connectTo(running.port));
            ASSERT_GE(peers.back(), 0) << c.name;
            net_test::sendAll(peers.back(), c.start);
        }
        Dripper dripper(peers, c.drip, c.dripMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the peers are in

        const auto visit = Clock::now();
        const Answer answer = exchange(running.port, "GET /hello HTTP/1.1\r\n\r\n", 3 * waitMs);
        const long long servedMs = msSince(visit);
        EXPECT_EQ(answer.bytes.substr(0, 17), okLine) << c.name;
        EXPECT_LT(servedMs, c.servedWithin) << c.name << ": the visitor waited";

        // Each peer is closed by its deadline; the last one's runs from its accept. A
        // peer that reads before its server gave up would get the whole answer.
        if (c.partOfAnAnswer)
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * waitMs - msSince(start)));
        for (int fd : peers) {
            const int left = static_cast<int>(2 * waitMs + 2000 - msSince(start));
            const Answer cut = readToClose(fd, left > 0 ? left : 0);
            EXPECT_TRUE(cut.closed) << c.name << ": a peer is still open after " << msSince(start) << " ms";
            if (c.partOfAnAnswer)
                EXPECT_LT(cut.bytes.size(), bigAnswerSize) << c.name;
            else
                EXPECT_EQ(cut.bytes, "") << c.name << ": a cut-off request was answered";
            ::close(fd);
        }
    }
}

// Connections beyond the limit are answered 503 by the listener at once, whatever the
// workers do; once the others have gone, visitors are served again.
TEST(SlowPeers, AConnectionBeyondTheLimitIsRefusedAtOnce)
{
    constexpr int limit = 8;
    RunningServer<> running(1, waitMs, limit);
    std::vector<int> idle;
    for (int i = 0; i < limit; ++i)
        idle.push_back(connectTo(running.port));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // accepted
    const Answer refused = exchange(running.port, "GET /hello HTTP/1.1\r\n\r\n", 3 * waitMs);
    EXPECT_TRUE(refused.closed);
    EXPECT_LT(refused.ms, 1000);
    EXPECT_EQ(refused.bytes.substr(0, 34), "HTTP/1.1 503 Service Unavailable\r\n");
    for (int fd : idle)
        ::close(fd);
    EXPECT_TRUE(qor_test::eventually([&] {
        return exchange(running.port, "GET /hello HTTP/1.1\r\n\r\n").bytes.substr(0, 17) == okLine;
    })) << "the closed connections still count";
}

} // namespace
