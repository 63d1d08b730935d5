// The socket server with the HTTP server base serving one 4 KiB file from memory with
// four workers, against civetweb (four threads) and lighttpd serving the same file
// from a folder, all on loopback. wrk loads each with the same threads, connections,
// duration and "Connection: close" (one request per connection, as our server answers).
// The sides run in interleaved rounds after a warm-up; prints the load average, the
// median, minimum and maximum rate of each side and our median rate over each peer's.
// A run with socket errors or answers other than 2xx is reported invalid; a missing
// peer is reported as such.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "http_peers.h"
#include "qor/net/http_server.h"
#include "qor/net/socket_server.h"

namespace {

using bench::wrkOptions;
constexpr int workers = 4;

class FileServer : public qor::net::HTTPserverBase {
public:
    int32_t handleGet(const qor::STRING& url) override
    {
        static const std::string content = bench::servedFileContent();
        if (std::string(url.getText()) != "/file.txt")
            return 404;
        response.contentType = "text/plain";
        response.body.setCapacity(static_cast<uint32_t>(content.size()) + 1, true);
        std::memcpy(response.body.getStorage(), content.data(), content.size());
        response.body.elementAt(static_cast<uint32_t>(content.size() - 1));
        return 200;
    }
};

} // namespace

int main()
{
    if (std::system("command -v wrk >/dev/null") != 0) {
        std::printf("bench_http_server: needs wrk\n");
        return 1;
    }
    char pattern[] = "/tmp/bench-http-server-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    std::ofstream(root + "/file.txt", std::ios::binary) << bench::servedFileContent();

    qor::net::SocketServer<FileServer> ours;
    const int ourPort = bench::freePort();
    ours.start(static_cast<uint16_t>(ourPort), workers);
    for (int i = 0; i < 250 && !ours.getListener()->isListening(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::vector<bench::HttpSide> sides = {{"SocketServer<FileServer>", "in this process, 4 workers, the file from memory",
                                           ourPort, "/file.txt", "", {}, {}}};
    std::vector<std::unique_ptr<bench::ServerProcess>> peers;
    std::vector<std::string> missing;
    bench::startPeers(root, "/file.txt", workers, peers, sides, missing);

    bench::printLoadAverage();
    std::printf("bench_http_server: GET of a %zu-byte file, wrk %s with \"Connection: close\"; rates in requests/s\n",
                bench::servedFileSize, wrkOptions);
    bench::compareSides(sides, missing, wrkOptions);
    ours.stop();
    peers.clear();
    std::filesystem::remove_all(root);
    return 0;
}
