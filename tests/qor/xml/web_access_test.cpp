#include <gtest/gtest.h>

#include "qor/xml/web_access.h"

namespace {

using qor::STRING;
using qor::xml::WebAccess;
using qor::xml::webHost;

TEST(WebAccess, HostOfALocation)
{
    const struct { const char* url; const char* host; } cases[] = {
        {"http://example.org/s.xsd", "example.org"},
        {"HTTPS://Example.ORG:8443/a/b?c#d", "example.org"},
        {"http://me:secret@127.0.0.1:8080/x", "127.0.0.1"},
        {"http://[::1]:80/x", "::1"},
        {"http://host?q=a/b", "host"},
        {"http://[::1", ""},
        {"file:///etc/passwd", ""},
        {"s.xsd", ""},
        {"/tmp/http://x/y", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webHost(c.url), STRING(c.host)) << c.url;
}

TEST(WebAccess, OnlyAllowedHostsWithAFetcher)
{
    WebAccess access;
    EXPECT_FALSE(access.allows("http://127.0.0.1/s.xsd")); // nothing allowed by default
    access.allowedHosts = {"Example.org", "127.0.0.1"};
    EXPECT_FALSE(access.allows("http://127.0.0.1/s.xsd")) << "no fetch function";
    access.fetch = [](const STRING&) { return std::string(); };
    EXPECT_TRUE(access.allows("http://127.0.0.1:9/s.xsd"));
    EXPECT_TRUE(access.allows("https://EXAMPLE.org/s.xsd"));
    EXPECT_FALSE(access.allows("http://example.org.evil.net/s.xsd"));
    EXPECT_FALSE(access.allows("http://evil.net@/x"));
    EXPECT_FALSE(access.allows("http://127.0.0.2/s.xsd"));
    EXPECT_FALSE(access.allows("ftp://127.0.0.1/s.xsd"));
    EXPECT_FALSE(access.allows("s.xsd"));
}

} // namespace
