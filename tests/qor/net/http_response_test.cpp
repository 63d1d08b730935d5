/*
 * Checks when a cached answer counts as expired, what purging a request's cache leaves behind, and
 * when a cached body becomes an XML document. The fixture points the global qor::net::currentTime
 * at a function that returns fixedNow, so a case moves time by changing that variable. Verdicts
 * and raised errors are both turned into strings, so one table column can hold either.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "qor/net/http_request.h"
#include "qor/net/http_response.h"
#include "tests/qor/support.h"

namespace {

using qor::net::HTTPclientResponse;
using qor::net::HTTPrequest;
using qor_test::bytes;
using qor_test::outcome;

// 2026-06-15 12:00:00 UTC, the clock of these tests unless a case moves it.
int64_t fixedNow = 0;
int64_t fixedClock() { return fixedNow; }

// timegm reads the fields as UTC, so the result does not depend on the machine's time zone. tm
// counts years from 1900 and months from 0: June 2026 goes in as 126 and 5.
int64_t utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return static_cast<int64_t>(::timegm(&parts));
}

// currentTime is shared by the whole process, so the destructor puts the system clock back;
// otherwise later tests would run on the frozen one.
class ResponseClock : public ::testing::Test {
protected:
    ResponseClock()
    {
        fixedNow = utc(2026, 6, 15, 12, 0, 0);
        qor::net::currentTime = fixedClock;
    }
    ~ResponseClock() override { qor::net::currentTime = qor::net::systemTime; }
};

// outcome gives "ok" when the call ran to its end and otherwise the error's text, so the caller
// gets "expired", "fresh" or that text.
std::string expiry(const HTTPclientResponse& entry)
{
    std::string result;
    const std::string failure = outcome([&] { result = entry.isExpired() ? "expired" : "fresh"; });
    return failure == "ok" ? result : failure;
}

TEST_F(ResponseClock, DecidesExpiry)
{
    struct Case {
        const char* name;
        const char* cacheControl; // null: none
        const char* expires;
        int64_t later;            // seconds the clock moves on after the answer
        const char* expected;
    } cases[] = {
        {"max-age 60 at 60 s", "private, max-age=60", "", 60, "fresh"},
        {"max-age 60 at 61 s", "private, max-age=60", "", 61, "expired"},
        {"max-age before Expires", "max-age=60", "Thu, 01 Jan 1970 00:00:00 GMT", 0, "fresh"},
        {"negative max-age falls to Expires", "max-age=-1", "Tue, 15 Jun 2027 12:00:00 GMT", 0, "fresh"},
        {"no-cache", "no-cache", "Tue, 15 Jun 2027 12:00:00 GMT", 0, "expired"},
        {"1970", nullptr, "Thu, 01 Jan 1970 00:00:00 GMT", 0, "expired"},
        {"a year ahead", nullptr, "Tue, 15 Jun 2027 12:00:00 GMT", 0, "fresh"},
        {"one second ahead", nullptr, "Mon, 15 Jun 2026 12:00:01 GMT", 0, "fresh"},
        {"this very second", nullptr, "Mon, 15 Jun 2026 12:00:00 GMT", 0, "expired"},
        {"Nov of this year", nullptr, "Sun, 15 Nov 2026 00:00:00 GMT", 0, "fresh"},
        {"an unknown month", nullptr, "Sun, 15 Xyz 2026 00:00:00 GMT", 0, "expired"},
        {"01-Jan-70", nullptr, "Thursday, 01-Jan-70 00:00:00 GMT", 0,
         "BadNumericFormatError: Bad Numeric Format: 01-Jan-70"},
        {"neither", nullptr, "", 0, "expired"},
        {"max-age not a number", "max-age=soon", "", 0, "BadNumericFormatError: Bad Numeric Format: soon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixedNow = utc(2026, 6, 15, 12, 0, 0);
        HTTPclientResponse entry;
        entry.expires = c.expires;
        std::string read = "ok";
        // The clock still stands at the moment of the answer here, and max-age counts from it: 60
        // is fresh at 60 s and expired at 61 s. Expires is stricter, as a time equal to now is
        // already expired.
        if (c.cacheControl)
            read = outcome([&] { entry.parseCacheControl(c.cacheControl); });
        if (read != "ok") {
            EXPECT_EQ(read, c.expected);
            continue;
        }
        fixedNow += c.later;
        EXPECT_EQ(expiry(entry), c.expected);
    }
}

// The twelve month names in order: on 15 June at noon, an Expires on the 15th at
// midnight lies behind for January to June and ahead for July to December.
TEST_F(ResponseClock, KnowsTheTwelveMonths)
{
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        HTTPclientResponse entry;
        // The weekday is no real one, so the verdict cannot rest on it.
        entry.expires = (std::string("Xxx, 15 ") + months[i] + " 2026 00:00:00 GMT").c_str();
        EXPECT_EQ(expiry(entry), i < 6 ? "expired" : "fresh") << months[i];
    }
}

TEST_F(ResponseClock, PurgeKeepsTheOrderOfWhatStays)
{
    HTTPrequest request;
    const char* expires[] = {"", "Tue, 15 Jun 2027 12:00:00 GMT", "Thu, 01 Jan 1970 00:00:00 GMT",
                             "Wed, 16 Jun 2027 12:00:00 GMT", ""};
    // Entries 0 and 4 have no Expires and count as expired, like the 1970 one. The loop never sets
    // url, yet the checks below find the key in it.
    for (int i = 0; i < 5; ++i)
        request.responseCache[qor::CI_STRING(("http://h/" + std::to_string(i)).c_str())].expires = expires[i];
    // With true just the expired entries go: 1 and 3 stay and move up to positions 0 and 1. With
    // false everything goes.
    request.purgeCache(true);
    ASSERT_EQ(request.responseCache.size(), 2u);
    EXPECT_EQ(bytes(request.responseCache.elementAt(0).url), "http://h/1");
    EXPECT_EQ(bytes(request.responseCache.elementAt(1).url), "http://h/3");
    EXPECT_EQ(request.responseCache.findElement(qor::CI_STRING("HTTP://H/3")), 1);
    request.purgeCache(false);
    EXPECT_EQ(request.responseCache.size(), 0u);
    // Unlike operator[], which made the entries above, getElement raises on an unknown key.
    EXPECT_EQ(outcome([&] { request.responseCache.getElement(qor::CI_STRING("http://h/1")); }),
              "IndexError: Array Index Range Error");
}

TEST(HTTPrequest, TurnsAnXmlBodyIntoADocument)
{
    struct Case {
        const char* contentType;
        const char* body;
        bool anyType;
        bool document;
        bool errors;
    } cases[] = {
        {"text/xml", "<a><b/></a>", false, true, false},
        {"TEXT/XML; charset=utf-8", "<a/>", false, true, false},
        {"text/html", "<a/>", false, false, false},
        {"text/html", "<a/>", true, true, false},
        {"text/xml", "", false, false, false},
        {"text/xml", "<a><b></a>", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.contentType) + " " + c.body);
        HTTPrequest request;
        request.url = "http://h/doc.xml";
        // The key equals request.url, which ties this entry to the getXmlDocument call below.
        HTTPclientResponse& entry = request.responseCache[qor::CI_STRING("http://h/doc.xml")];
        entry.contentType = c.contentType;
        entry.body.addElements(c.body, static_cast<uint32_t>(std::strlen(c.body)));
        // Text from an earlier call must be gone afterwards, even when the content type or an
        // empty body means there is no document.
        entry.parseErrors = "earlier";
        const auto document = request.getXmlDocument(c.anyType);
        EXPECT_EQ(document != nullptr, c.document);
        EXPECT_EQ(!entry.parseErrors.isEmpty(), c.errors) << bytes(entry.parseErrors);
        if (document && !c.errors) {
            ASSERT_GE(document->getNumObjects(), 1u);
            EXPECT_EQ(bytes(document->getElement(0)->getTag()), "a");
        }
    }
}

} // namespace
