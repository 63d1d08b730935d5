#pragma once
// What the HTTP server benchmarks share: wrk runs against each side with the same
// options and "Connection: close" (one request per connection, as our server answers),
// civetweb and lighttpd started on loopback in processes of their own serving a folder,
// interleaved rounds after a warm-up, and the printout of each side's median, minimum
// and maximum rate with our median over each peer's. A run with socket errors or
// answers other than 2xx makes its side invalid.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench_server_process.h"
#include "bench_timing.h"

namespace bench {

// The file every side serves, and how wrk asks for it.
constexpr std::size_t servedFileSize = 4096;
constexpr const char* wrkOptions = "-t2 -c16 -d2s";

inline std::string servedFileContent()
{
    std::string content(servedFileSize, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + (i * 7) % 26);
    return content;
}

inline std::string output(const std::string& command)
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

struct HttpSide {
    std::string name;
    std::string does;
    int port;
    std::string path;    // what wrk asks for
    std::string headers; // wrk options for headers of its own
    std::vector<double> rates;
    std::string invalid;
};

// One wrk run: requests per second, or why it does not count (in invalid).
inline double loadOnce(const HttpSide& side, const char* wrkOptions, std::string& invalid)
{
    const std::string text = output(std::string("wrk ") + wrkOptions + " -H 'Connection: close' " + side.headers +
                                    " http://127.0.0.1:" + std::to_string(side.port) + side.path + " 2>&1");
    std::smatch found;
    if (std::regex_search(text, found, std::regex("Socket errors:[^\n]*")))
        invalid = found.str();
    else if (std::regex_search(text, found, std::regex("Non-2xx or 3xx responses: \\d+")))
        invalid = found.str();
    else if (std::regex_search(text, found, std::regex("Requests/sec:\\s+([0-9.]+)")))
        return std::stod(found[1].str());
    else
        invalid = "no rate in the output of wrk";
    return 0;
}

// civetweb and lighttpd serving root, each added to sides when it listens, or named in
// missing. civetweb runs civetThreads threads.
inline void startPeers(const std::string& root, const std::string& path, int civetThreads,
                       std::vector<std::unique_ptr<ServerProcess>>& peers, std::vector<HttpSide>& sides,
                       std::vector<std::string>& missing)
{
    if (std::system("command -v civetweb >/dev/null") == 0) {
        const int port = freePort();
        peers.push_back(std::make_unique<ServerProcess>("civetweb -document_root '" + root +
                                                            "' -listening_ports 127.0.0.1:" + std::to_string(port) +
                                                            " -num_threads " + std::to_string(civetThreads),
                                                        root, port));
        if (peers.back()->up)
            sides.push_back({"civetweb",
                             "a process of its own, " + std::to_string(civetThreads) + " threads, the file from the folder",
                             port, path, "", {}, {}});
        else
            missing.push_back("civetweb did not start");
    } else {
        missing.push_back("civetweb is not installed");
    }
    if (std::system("command -v lighttpd >/dev/null") == 0) {
        const int port = freePort();
        std::ofstream(root + "/lighttpd.conf") << "server.document-root = \"" << root << "\"\n"
                                               << "server.bind = \"127.0.0.1\"\nserver.port = " << port << "\n";
        peers.push_back(std::make_unique<ServerProcess>("lighttpd -D -f '" + root + "/lighttpd.conf'", root, port));
        if (peers.back()->up)
            sides.push_back({"lighttpd", "a process of its own (one event loop), the file from the folder", port, path,
                             "", {}, {}});
        else
            missing.push_back("lighttpd did not start");
    } else {
        missing.push_back("lighttpd is not installed");
    }
}

// The warm-up, the interleaved rounds and the printout; sides[0] is ours.
inline void compareSides(std::vector<HttpSide>& sides, const std::vector<std::string>& missing,
                         const char* wrkOptions)
{
    for (const std::string& m : missing)
        std::printf("  peer missing: %s\n", m.c_str());
    for (HttpSide& side : sides) {
        std::string ignored;
        loadOnce(side, wrkOptions, ignored);
    }
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < sides.size(); ++i) {
            HttpSide& side = sides[(i + static_cast<std::size_t>(round)) % sides.size()];
            side.rates.push_back(loadOnce(side, wrkOptions, side.invalid));
        }
    const Stats ourRate = statsOf(sides[0].rates);
    for (const HttpSide& side : sides) {
        const Stats rate = statsOf(side.rates);
        std::printf("  %-28s %10.0f (%.0f-%.0f)", side.name.c_str(), rate.median, rate.min, rate.max);
        if (&side != &sides[0])
            std::printf("  ratio ours/%s %.3g", side.name.c_str(), ourRate.median / rate.median);
        std::printf("\n  %-28s %s\n", "", side.does.c_str());
        if (!side.invalid.empty())
            std::printf("  %-28s invalid: %s\n", "", side.invalid.c_str());
    }
}

} // namespace bench
