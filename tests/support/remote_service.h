#pragma once
// The remote repository service of the tests (tests/support/ledra_service.py) in a child
// process on a loopback port it chose itself: its URLs, its scripted misbehaviour, its
// state as JSON and the raw requests it logged, oldest first. The service ends with the
// object. The target that includes this header defines LEDRA_SERVICE_SCRIPT, the path
// of the script.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "qor/net/http_request.h"
#include "qor/xml/parser.h"
#include "tests/qor/xml/node_test_support.h"
#include "tests/qor/net/net_test_support.h"
#include "tests/qor/support.h"

#ifndef LEDRA_SERVICE_SCRIPT
#error "LEDRA_SERVICE_SCRIPT names tests/support/ledra_service.py"
#endif

namespace remote_test {

struct ServiceOptions {
    std::vector<std::string> logins;   // "login:password"; logins are on with one
    std::string certificate;           // a PEM with key: the service speaks TLS
    bool pretty = false;               // answers indented
    bool splitSchema = false;          // the record types in types.xsd
    std::string includeUrl;            // where the description's include points instead
    std::optional<int> time;           // a fixed clock
};

class TestService {
public:
    explicit TestService(const ServiceOptions& options = {}) : options(options)
    {
        std::vector<std::string> arguments = {"python3", LEDRA_SERVICE_SCRIPT, "--port-file", folder / "port",
                                              "--log", folder / "log"};
        for (const std::string& login : options.logins)
            arguments.insert(arguments.end(), {"--user", login});
        if (!options.certificate.empty())
            arguments.insert(arguments.end(), {"--tls", options.certificate});
        if (options.pretty)
            arguments.push_back("--pretty");
        if (options.splitSchema)
            arguments.insert(arguments.end(), {"--schema", "split"});
        if (!options.includeUrl.empty())
            arguments.insert(arguments.end(), {"--include-url", options.includeUrl});
        if (options.time)
            arguments.insert(arguments.end(), {"--time", std::to_string(*options.time)});
        process = std::make_unique<net_test::ChildProcess>(arguments, folder.root, folder / "service.out");
        const auto deadline = qor_test::Clock::now() + std::chrono::seconds(20);
        while (!qor_test::onDisk(folder / "port") && process->running() && qor_test::Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (qor_test::onDisk(folder / "port"))
            port = std::stoi(qor_test::readBytes(folder / "port"));
        if (port == 0)
            ADD_FAILURE() << "the test service did not start: " << qor_test::contentOf(folder / "service.out").value_or("");
    }

    std::string base() const
    {
        return (options.certificate.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port) + "/";
    }
    std::string wsdlUrl() const { return base() + "service.php?wsdl"; }

    // Sends one JSON command; the reply's body. The test fails when it is refused.
    std::string control(const std::string& json) const
    {
        qor::net::HTTPrequest request;
        const std::string url = base() + "_control";
        request.sendRequest("POST", url.c_str(), 10240, "application/json", json.data(),
                            static_cast<int32_t>(json.size()));
        const qor::net::HTTPclientResponse& entry = request.responseCache[qor::CI_STRING(url.c_str())];
        EXPECT_EQ(entry.status, 200) << json << ": " << entry.statusText.getText();
        return std::string(entry.body.getStorage(), entry.body.size());
    }
    // The next call of on ("wsdl", "viewDoc", "types", an operation or "*") does what the
    // action says; fields are more JSON members (",\"text\": \"OK\"" and the like).
    void script(const std::string& on, const std::string& action, const std::string& fields = "") const
    {
        control("{\"command\": \"script\", \"on\": \"" + on + "\", \"do\": \"" + action + "\"" + fields + "}");
    }
    // Users, items and versions as JSON, non-ASCII characters as \u escapes.
    std::string state() const { return control("{\"command\": \"state\"}"); }

    // The raw requests the service received, oldest first (control commands are not
    // among them).
    std::vector<std::string> requests() const
    {
        std::vector<std::string> names;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "log", missing))
            if (entry.path().extension() == ".http")
                names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> logged;
        for (const std::string& name : names)
            logged.push_back(qor_test::readBytes(name));
        return logged;
    }

    int port = 0;

private:
    ServiceOptions options;
    qor_test::TempFolder folder;
    std::unique_ptr<net_test::ChildProcess> process;
};

// One logged request split into its first line, its header lines and its body.
struct LoggedRequest {
    explicit LoggedRequest(const std::string& raw)
    {
        const std::size_t end = raw.find("\r\n\r\n");
        const std::string head = raw.substr(0, end);
        body = end == std::string::npos ? std::string() : raw.substr(end + 4);
        std::size_t at = 0;
        for (std::size_t line = 0; at <= head.size(); ++line) {
            std::size_t next = head.find("\r\n", at);
            if (next == std::string::npos)
                next = head.size();
            (line == 0 ? requestLine : headers.emplace_back()) = head.substr(at, next - at);
            at = next + 2;
        }
    }
    // The value of the header (its name in any case); nothing when it is absent.
    std::optional<std::string> header(const std::string& name) const
    {
        for (const std::string& line : headers) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && ::strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0)
                return line.substr(std::min(line.size(), line.find_first_not_of(' ', colon + 1)));
        }
        return std::nullopt;
    }

    std::string requestLine;
    std::vector<std::string> headers;
    std::string body;
};

// The request element of a logged request as the node tests describe trees; the envelope
// around it is checked on the way.
inline std::string requestElement(const LoggedRequest& request)
{
    std::istringstream input(request.body);
    qor::xml::Parser parser(input, "request.xml");
    const auto document = parser.readFile(false);
    const qor::xml::XmlContainer* envelope = document->getRoot();
    if (!envelope || qor_test::bytes(envelope->getTag()) != "soap:Envelope" ||
        qor_test::bytes(envelope->getAttribute("xmlns:soap")) != "http://schemas.xmlsoap.org/soap/envelope/" ||
        envelope->getNumObjects() != 1 || qor_test::bytes(envelope->getElement(0)->getTag()) != "soap:Body" ||
        envelope->getElement(0)->getNumObjects() != 1)
        return "no envelope: " + request.body;
    return qor_test::describe(envelope->getElement(0)->getElement(0));
}

} // namespace remote_test
