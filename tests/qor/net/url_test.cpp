/*
 * Checks the URL functions with tables of literal texts and expected results: splitting a request
 * URL, deciding whether a target may get what belongs to an origin, resolving links, and percent
 * encoding. A thrown error becomes text through outcome, so one column of a table can hold either
 * a result or a failure. The tests share no state and make no connection.
 */
#include <gtest/gtest.h>

#include <string>

#include "qor/net/url.h"
#include "tests/qor/support.h"

namespace {

using qor::net::URLparts;
using qor_test::bytes;
using qor_test::outcome;

// scheme|host|port|host header|path, or the failure.
std::string parts(const char* url)
{
    // Filled only when parseURL returns; otherwise outcome gives the class and message of the
    // exception in place of "ok".
    std::string result;
    const std::string failure = outcome([&] {
        const URLparts p = qor::net::parseURL(url);
        result = bytes(p.scheme) + "|" + bytes(p.host) + "|" + std::to_string(p.port) + "|" + bytes(p.hostHeader) +
                 "|" + bytes(p.path) + (p.tls ? "|tls" : "");
    });
    return failure == "ok" ? result : failure;
}

TEST(URL, SplitsARequestURL)
{
    // The host header leaves out the port that is the scheme's default. The port is read
    // leniently, 8080x as 8080 and an empty one as 0, but above 65535 it throws. Scheme and host
    // are lowercased, and an empty path becomes /.
    struct Case {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://Server1:80/a?b=1", "http|server1|80|server1|/a?b=1"},
        {"https://h:8443/x", "https|h|8443|h:8443|/x|tls"},
        {"HTTPS://H", "https|h|443|h|/|tls"},
        {"https://h:443/", "https|h|443|h|/|tls"},
        {"http://h:8080x/y", "http|h|8080|h:8080|/y"},
        {"http://h:/y", "http|h|0|h:0|/y"},
        {"h/p", "http|h|80|h|/p"},
        {"http://h:65535", "http|h|65535|h:65535|/"},
        {"http://h:70000/x", "IntegerOverflowError: Integer Overflow: 70000"},
        {"http://h:99999999999999999999/", "IntegerOverflowError: Integer Overflow: 99999999999999999999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parts(c.url), c.expected) << c.url;
}

// Where credentials and cookies set for an origin may go.
TEST(URL, KeepsWhatBelongsToAnOriginThere)
{
    // Hosts compare without case, and between two http URLs the port must match too. Going from
    // http up to https is allowed even to port 8443, going down to http is refused even on port
    // 443, and an empty origin is refused.
    struct Case {
        const char* origin;
        const char* target;
        bool allowed;
    } cases[] = {
        {"http://h:8080", "http://h:8080/x", true},
        {"http://h:8080/service.php?wsdl", "http://H:8080/y", true},
        {"http://h:8080", "http://h:8081/x", false},
        {"http://h:8080", "http://k:8080/x", false},
        {"http://h", "https://h/x", true},
        {"http://h", "https://h:8443/x", true},
        {"https://h", "https://h/x", true},
        {"https://h", "http://h/x", false},
        {"https://h", "http://h:443/x", false},
        {"", "http://h/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qor::net::mayReceive(c.origin, qor::net::parseURL(c.target)), c.allowed)
            << c.origin << " -> " << c.target;
}

TEST(URL, ResolvesLinks)
{
    // An absolute link without a port takes over an explicit port of the base, so kk becomes
    // kk:8080. Each ../ drops one folder and stops at the root: from /a/x both ../../z and
    // ../../../z give /z.
    struct Case {
        const char* base;
        const char* link;
        const char* expected;
    } cases[] = {
        {"http://h:8080/dir/x.xsd?q", "y.xsd", "http://h:8080/dir/y.xsd"},
        {"http://h:8080/dir/x.xsd?q", "../z.xsd", "http://h:8080/z.xsd"},
        {"http://h:8080/dir/x.xsd?q", "/r.xsd", "http://h:8080/r.xsd"},
        {"http://h:8080/dir/x.xsd?q", "http://kk/t.xsd", "http://kk:8080/t.xsd"},
        {"http://h:8080/dir/x.xsd", "http://kk", "http://kk:8080"},
        {"http://h:8080/dir/x.xsd", "http://kk:9/t.xsd", "http://kk:9/t.xsd"},
        {"http://h/dir/x.xsd", "http://kk/t.xsd", "http://kk/t.xsd"},
        {"https://h/a/b/c.xsd", "./d.xsd", "https://h/a/b/d.xsd"},
        {"https://h/a/b/c.xsd", "../../d.xsd", "https://h/d.xsd"},
        {"http://h/a/x", "../../z", "http://h/z"},
        {"http://h/a/x", "../../../z", "http://h/z"},
        {"http://h", "y", "http://h/y"},
        {"http://h/a/x", ".hidden", "http://h/a/.hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes(qor::net::resolveURL(c.base, c.link)), c.expected) << c.base << " + " << c.link;
}

TEST(URL, EncodesAndDecodes)
{
    EXPECT_EQ(bytes(qor::net::encodeURL("a b+c%")), "a%20b%2Bc%25");
    EXPECT_EQ(bytes(qor::net::encodeURL("\x01\x7f\x80\xff/?&=~")), "%01\x7f%80%FF/?&=~");
    EXPECT_EQ(bytes(qor::net::encodeURL(nullptr)), "");

    // Both characters after % must be hex digits. In %+1 a number reader that takes a sign would
    // see 1, hence that row.
    struct Case {
        const char* text;
        bool keepPlus;
        const char* expected;
    } cases[] = {
        {"a+b%41", false, "a bA"},
        {"a+b", true, "a+b"},
        {"%e4%C4", false, "\xe4\xc4"},
        {"%", false, "BadNumericFormatError: Bad Numeric Format: %"},
        {"%4", false, "BadNumericFormatError: Bad Numeric Format: %4"},
        {"%4g", false, "BadNumericFormatError: Bad Numeric Format: %4g"},
        {"%+1", false, "BadNumericFormatError: Bad Numeric Format: %+1"},
    };
    for (const auto& c : cases) {
        std::string result;
        const std::string failure = outcome([&] { result = bytes(qor::net::decodeURL(c.text, c.keepPlus)); });
        EXPECT_EQ(failure == "ok" ? result : failure, c.expected) << c.text;
    }
    EXPECT_EQ(bytes(qor::net::decodeURL(nullptr, false)), "");
}

// Every byte but NUL comes back through encoding and decoding.
TEST(URL, DecodingUndoesEncodingForEveryByte)
{
    // Starts at 1 because the text is passed as a C string, which a zero byte would end. Both
    // settings of keepPlus give the same result below, since encoding leaves no bare plus sign.
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(bytes(qor::net::decodeURL(qor::net::encodeURL(all.c_str()).getText(), true)), all);
    EXPECT_EQ(bytes(qor::net::decodeURL(qor::net::encodeURL(all.c_str()).getText(), false)), all);
}

} // namespace
