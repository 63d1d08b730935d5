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
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_server_process.h"
#include "bench_timing.h"
#include "qor/net/http_server.h"
#include "qor/net/socket_server.h"

namespace {

constexpr std::size_t fileSize = 4096;
constexpr int workers = 4;
const char* const wrkOptions = "-t2 -c16 -d2s";

std::string fileContent()
{
    std::string content(fileSize, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + (i * 7) % 26);
    return content;
}

class FileServer : public qor::net::HTTPserverBase {
public:
    int32_t handleGet(const qor::STRING& url) override
    {
        static const std::string content = fileContent();
        if (std::string(url.getText()) != "/file.txt")
            return 404;
        response.contentType = "text/plain";
        response.body.setCapacity(static_cast<uint32_t>(content.size()) + 1, true);
        std::memcpy(response.body.getStorage(), content.data(), content.size());
        response.body.elementAt(static_cast<uint32_t>(content.size() - 1));
        return 200;
    }
};

std::string output(const std::string& command)
{
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            text.append(chunk, n);
        ::pclose(pipe);
    }
    return text;
}

// One wrk run: requests per second, or why it does not count.
struct Run {
    double rate = 0;
    std::string invalid;
};

Run load(int port)
{
    const std::string text = output(std::string("wrk ") + wrkOptions + " -H 'Connection: close' http://127.0.0.1:" +
                                    std::to_string(port) + "/file.txt 2>&1");
    Run run;
    std::smatch found;
    if (std::regex_search(text, found, std::regex("Socket errors:[^\n]*")))
        run.invalid = found.str();
    else if (std::regex_search(text, found, std::regex("Non-2xx or 3xx responses: \\d+")))
        run.invalid = found.str();
    else if (std::regex_search(text, found, std::regex("Requests/sec:\\s+([0-9.]+)")))
        run.rate = std::stod(found[1].str());
    else
        run.invalid = "no rate in the output of wrk";
    return run;
}

struct Side {
    std::string name;
    std::string does;
    int port;
    std::vector<double> rates;
    std::string invalid;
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
    std::ofstream(root + "/file.txt", std::ios::binary) << fileContent();

    qor::net::SocketServer<FileServer> ours;
    const int ourPort = bench::freePort();
    ours.start(static_cast<uint16_t>(ourPort), workers);
    for (int i = 0; i < 250 && !ours.getListener()->isListening(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::vector<Side> sides = {{"SocketServer<FileServer>", "in this process, 4 workers, the file from memory",
                                ourPort, {}, {}}};
    std::vector<std::unique_ptr<bench::ServerProcess>> peers;
    std::vector<std::string> missing;
    if (std::system("command -v civetweb >/dev/null") == 0) {
        const int port = bench::freePort();
        peers.push_back(std::make_unique<bench::ServerProcess>("civetweb -document_root '" + root + "' -listening_ports 127.0.0.1:" +
                                                   std::to_string(port) + " -num_threads 4",
                                               root, port));
        if (peers.back()->up)
            sides.push_back({"civetweb", "a process of its own, 4 threads, the file from the folder", port, {}, {}});
        else
            missing.push_back("civetweb did not start");
    } else {
        missing.push_back("civetweb is not installed");
    }
    if (std::system("command -v lighttpd >/dev/null") == 0) {
        const int port = bench::freePort();
        std::ofstream(root + "/lighttpd.conf") << "server.document-root = \"" << root << "\"\n"
                                               << "server.bind = \"127.0.0.1\"\nserver.port = " << port << "\n";
        peers.push_back(std::make_unique<bench::ServerProcess>("lighttpd -D -f '" + root + "/lighttpd.conf'", root, port));
        if (peers.back()->up)
            sides.push_back({"lighttpd", "a process of its own (one event loop), the file from the folder", port, {}, {}});
        else
            missing.push_back("lighttpd did not start");
    } else {
        missing.push_back("lighttpd is not installed");
    }

    bench::printLoadAverage();
    std::printf("bench_http_server: GET of a %zu-byte file, wrk %s with \"Connection: close\"; rates in requests/s\n",
                fileSize, wrkOptions);
    for (const std::string& m : missing)
        std::printf("  peer missing: %s\n", m.c_str());
    for (Side& side : sides)
        load(side.port); // warm-up
    for (int round = 0; round < bench::rounds; ++round)
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Side& side = sides[(i + static_cast<std::size_t>(round)) % sides.size()];
            const Run run = load(side.port);
            if (!run.invalid.empty())
                side.invalid = run.invalid;
            side.rates.push_back(run.rate);
        }
    const bench::Stats ourRate = bench::statsOf(sides[0].rates);
    for (const Side& side : sides) {
        const bench::Stats rate = bench::statsOf(side.rates);
        std::printf("  %-28s %10.0f (%.0f-%.0f)", side.name.c_str(), rate.median, rate.min, rate.max);
        if (&side != &sides[0])
            std::printf("  ratio ours/%s %.3g", side.name.c_str(), ourRate.median / rate.median);
        std::printf("\n  %-28s %s\n", "", side.does.c_str());
        if (!side.invalid.empty())
            std::printf("  %-28s invalid: %s\n", "", side.invalid.c_str());
    }
    ours.stop();
    peers.clear();
    std::filesystem::remove_all(root);
    return 0;
}
