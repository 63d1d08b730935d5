// The hand-over of the proxy settings to the HTTP client's process-wide ones.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/proxy_settings.h"
#include "qor/net/proxy.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;

// The hand-over changes the process's settings; each test puts back what it found.
class ProxySettings : public ::testing::Test {
    const qor::net::ProxySettingsInstaller kept{{}};
};

// The three settings as one line: "server:port [host|host|...]".
std::string handedOver()
{
    const qor::net::ProxySettings settings = qor::net::proxySettings().get();
    std::string hosts;
    for (uint32_t i = 0; i < settings.noProxy.size(); ++i)
        hosts += (i ? "|" : "") + bytes(settings.noProxy[i]);
    return bytes(settings.proxyServer) + ":" + std::to_string(settings.proxyPort) + " [" + hosts + "]";
}

TEST_F(ProxySettings, TheNoProxyTextBecomesLowerCaseHostNames)
{
    struct Case {
        const char* server;
        int port;
        const char* noProxy;
        const char* expected;
    };
    const Case cases[] = {
        {"Proxy.Example.org", 3128, "A.com; b.org,,c", "Proxy.Example.org:3128 [a.com|b.org|c]"},
        {"", 0, "", ":0 []"},
        {"p", 65535, " ; ,LOCAL.Host ", "p:65535 [local.host]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noProxy);
        handOverProxySettings(c.server, c.port, c.noProxy);
        EXPECT_EQ(handedOver(), c.expected);
    }
}

TEST_F(ProxySettings, APortBeyondSixteenBitsIsRefusedAndNothingChanges)
{
    handOverProxySettings("proxy", 8080, "a");
    for (const int port : {65536, 70000, -1}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(outcome([&] { handOverProxySettings("other", port, "b"); }),
                  "ProxyPortError: Bad Proxy Port: " + std::to_string(port));
        EXPECT_EQ(handedOver(), "proxy:8080 [a]");
    }
}

// The hand-over changes the proxy alone: the client certificate a program set stays.
TEST_F(ProxySettings, TheClientCertificateStaysAsItIs)
{
    qor::net::ProxySettings certificate;
    certificate.certificateFile = "mine.pem";
    certificate.keyPassword = "secret";
    const qor::net::ProxySettingsInstaller installed(certificate);
    handOverProxySettings("proxy", 8080, "a");
    const qor::net::ProxySettings now = qor::net::proxySettings().get();
    EXPECT_EQ(bytes(now.certificateFile) + "|" + bytes(now.keyPassword), "mine.pem|secret");
    EXPECT_EQ(handedOver(), "proxy:8080 [a]");
}

// An HTTP thread reads the settings while the Configure window hands new ones over: it
// sees the one or the other, never the server of one with the port or hosts of the other.
TEST_F(ProxySettings, AReaderOnAnotherThreadSeesWholeSettings)
{
    const std::string first = "first.example.org:1111 [a|b]";
    const std::string second = "second.example.org:2222 [c]";
    handOverProxySettings("first.example.org", 1111, "a;b");
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const std::string seen = handedOver();
            if (seen != first && seen != second)
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        if (i % 2)
            handOverProxySettings("first.example.org", 1111, "a;b");
        else
            handOverProxySettings("second.example.org", 2222, "c");
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

class LoadingProxySettings : public RepositoryTest {
    const qor::net::ProxySettingsInstaller kept{{}};
};

TEST_P(LoadingProxySettings, TheStoredEntriesOrTheirDefaultsAreHandedOver)
{
    TConfigDataModule config;
    config.setDatabase(database);
    handOverProxySettings("old", 1, "old");
    loadProxySettings(config);
    EXPECT_EQ(handedOver(), ":0 []");

    config.setString("proxyServer", "cache.example.org");
    config.setInteger("proxyPort", 8080);
    config.setString("noProxy", "Intranet;Files.Example.org");
    loadProxySettings(config);
    EXPECT_EQ(handedOver(), "cache.example.org:8080 [intranet|files.example.org]");

    config.setInteger("proxyPort", 70000); // written by something else than the dialog
    EXPECT_EQ(outcome([&] { loadProxySettings(config); }), "ProxyPortError: Bad Proxy Port: 70000");
    EXPECT_EQ(handedOver(), "cache.example.org:8080 [intranet|files.example.org]");
}

INSTANTIATE_TEST_SUITE_P(SQLite, LoadingProxySettings, ::testing::Values(Engine::sqlite), engineName);

} // namespace
