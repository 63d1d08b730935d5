// The HTTP client fetching 100 MB against curl fetching the same URL in the same run:
// from python3 -m http.server (which sends a Content-Length) and over TLS from
// openssl s_server -WWW (which sends none, so the body is read to the close). Both
// servers listen on 127.0.0.1 only and end with the program. The two sides run in
// interleaved rounds after a warm-up; prints the load average, the median, minimum and
// maximum of each side and our median over curl's.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_server_process.h"
#include "bench_timing.h"
#include "qor/net/http_request.h"

namespace {

constexpr std::size_t bodySize = 100u * 1000 * 1000;

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void compare(const char* what, const std::string& url, const std::string& curlOptions)
{
    qor::net::HTTPrequest request;
    request.bodyLimit = 2 * bodySize; // beyond the default bound of a body kept in memory
    std::size_t received = 0;
    bool curlFailed = false;
    const std::vector<bench::Side> sides = {
        {"HTTPrequest::sendRequest", "in the process; the body kept in memory, then purged",
         [&] {
             request.sendRequest("GET", url.c_str(), 10240, nullptr, nullptr, 0);
             received = request.responseCache[qor::CI_STRING(url.c_str())].body.size();
             request.purgeCache(false);
         }},
        {"curl", "a process of its own (started inside the timing); the body to /dev/null",
         [&] { curlFailed |= run("curl -s -f " + curlOptions + " -o /dev/null '" + url + "'") != 0; }},
    };
    const std::vector<bench::Stats> stats = bench::compare(sides);
    if (received != bodySize || curlFailed) {
        std::printf("%-40s invalid: we received %zu of %zu bytes%s\n", what, received, bodySize,
                    curlFailed ? ", curl failed" : "");
        return;
    }
    bench::printComparison(what, sides, stats);
}

} // namespace

int main()
{
    if (run("command -v curl >/dev/null && command -v openssl >/dev/null && command -v python3 >/dev/null") != 0) {
        std::printf("bench_http_client: needs curl, openssl and python3\n");
        return 1;
    }
    char pattern[] = "/tmp/bench-http-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const std::string www = root + "/www";
    std::filesystem::create_directories(www);
    std::filesystem::create_directories(root + "/config/qor");
    {
        std::string content(bodySize, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 131) ^ (i >> 11));
        std::ofstream(www + "/big.bin", std::ios::binary) << content;
    }

    // A self-signed server certificate for 127.0.0.1 is the trust anchor; the client
    // has a certificate of its own.
    const std::string make = "cd '" + root + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                             "-nodes -days 1 -batch ";
    if (run(make + "-keyout server.key -out server.pem -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                   "2>/dev/null") != 0 ||
        run(make + "-keyout client.key -out client.crt -subj /CN=bench-client 2>/dev/null") != 0 ||
        run("cd '" + root + "' && cat client.crt client.key >config/qor/client.pem && cp server.pem config/qor/root.pem") != 0) {
        std::printf("bench_http_client: the certificates could not be made\n");
        return 1;
    }
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);

    bench::printLoadAverage();
    std::printf("bench_http_client: 100 MB over loopback from the same server, the same URL for both sides\n");
    {
        const int port = bench::freePort();
        bench::ServerProcess server("python3 -m http.server --bind 127.0.0.1 " + std::to_string(port), www, port);
        compare("http, python3 http.server", "http://127.0.0.1:" + std::to_string(port) + "/big.bin", "");
    }
    {
        const int port = bench::freePort();
        bench::ServerProcess server("openssl s_server -quiet -WWW -accept 127.0.0.1:" + std::to_string(port) + " -cert '" + root +
                          "/server.pem' -key '" + root + "/server.key'",
                      www, port);
        compare("https, openssl s_server -WWW", "https://127.0.0.1:" + std::to_string(port) + "/big.bin",
                "--cacert '" + root + "/server.pem'");
    }
    std::filesystem::remove_all(root);
    return 0;
}
