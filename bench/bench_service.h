#pragma once
// The remote repository service of the tests (tests/support/ledra_service.py) in a
// process of its own for the benchmarks, on a port it chose; the target defines
// LEDRA_SERVICE_SCRIPT.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace bench {

// The test service in a process of its own, on a port it chose; stopped by its id.
class TestServiceProcess {
public:
    explicit TestServiceProcess(const std::string& folder)
    {
        const std::string portFile = folder + "/port";
        const std::string line = "exec python3 '" LEDRA_SERVICE_SCRIPT "' --port-file '" + portFile + "' >'" + folder +
                                 "/service.log' 2>&1";
        const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
        if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        for (int i = 0; i < 500 && pid > 0 && !std::filesystem::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(portFile) >> port;
    }
    ~TestServiceProcess()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    pid_t pid = -1;
    int port = 0;
};

} // namespace bench
