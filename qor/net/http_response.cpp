#include "qor/net/http_response.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "qor/exceptions.h"
#include "qor/net/socket_streambuf.h"
#include "qor/number_text.h"
#include "qor/text_match.h"

namespace qor::net {

int64_t systemTime()
{
    return static_cast<int64_t>(::time(nullptr));
}

std::atomic<TimeSource> currentTime{systemTime};

namespace {

// The month names of an HTTP date, January first.
constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", nullptr};

// Room reserved at once for an announced body; a longer one grows as it arrives.
constexpr uint32_t largestReservation = 256u << 20;

// Room for needed bytes and the NUL after them. The block doubles: the array's own
// steps of an eighth would copy a large body many times over.
void makeRoom(ArrayOfData& body, uint64_t needed)
{
    if (needed + 1 <= body.getCapacity())
        return;
    const uint64_t doubled = uint64_t{body.getCapacity()} * 2;
    const uint64_t wanted = std::min<uint64_t>(std::max(needed + 1, doubled), UINT32_MAX);
    if (wanted < needed + 1)
        throw AllocError();
    body.setCapacity(static_cast<uint32_t>(wanted), true);
}

STRING trimmed(const STRING& text)
{
    STRING result = text;
    result.stripBlanks();
    return result;
}

// Text up to the next '=' (all of it when there is none), trimmed.
STRING upToEquals(const STRING& text)
{
    const int equals = text.searchChar('=');
    return trimmed(equals < 0 ? text : text.leftString(equals));
}

void splitAtEquals(const STRING& item, STRING& name, STRING& rest)
{
    const int equals = item.searchChar('=');
    if (equals < 0) {
        name = trimmed(item);
        rest = STRING();
    } else {
        name = trimmed(item.leftString(equals));
        rest = item.subString(equals + 1, item.getLength() - equals - 1);
    }
}

void storeCookie(FieldSet& cookies, const STRING& value)
{
    const int semicolon = value.searchChar(';');
    const STRING pair = semicolon < 0 ? value : value.leftString(semicolon);
    STRING name;
    STRING text;
    splitAtEquals(pair, name, text);
    Named_Field& field = cookies.elementAt(cookies.size());
    field.name = CI_STRING(name);
    // Everything after the first '=': values may hold '=' themselves (Base64).
    field.value = trimmed(text);
}

void readRealm(HTTPresponse& response, const STRING& value)
{
    STRING rest = trimmed(value);
    int blank = 0;
    while (blank < rest.getLength() && !std::isspace(static_cast<unsigned char>(rest.charAt(blank))))
        ++blank;
    rest = trimmed(rest.subString(blank, rest.getLength() - blank));
    STRING name;
    STRING text;
    splitAtEquals(rest, name, text);
    if (!(CI_STRING(name) == "realm"))
        return;
    const STRING realm = upToEquals(text);
    if (!realm.isEmpty()) {
        response.hasRealm = 1;
        response.realm = realm;
    }
}

} // namespace

void HTTPclientResponse::clearAnswer()
{
    contentLength = 0;
    size = 0;
    parseErrors = STRING();
    rawHeader = STRING();
    noCache = false;
    status = 0;
    statusText = STRING();
    lineEnd = "\r\n";
    maxAge = -1;
    location = contentType = charset = expires = lastModified = etag = STRING();
    body.clear();
    hasRealm = 0;
    cookies.clear();
    transferEncoding = STRING();
    whole = false;
}

void HTTPclientResponse::readHeader(SocketStreambuf& streambuf)
{
    clearAnswer();

    STRING line = streambuf.readLine();
    if (line.isEmpty() && !streambuf.metEndOfStream())
        line = streambuf.readLine();
    bool ended = streambuf.metEndOfStream();
    rawHeader = line + "\r\n";

    statusText = invalidHeaderText;
    status = 0;
    const int blank = line.searchChar(' ');
    if (blank >= 0) {
        const STRING rest = line.subString(blank + 1, line.getLength() - blank - 1);
        const int second = rest.searchChar(' ');
        if (second >= 0) {
            status = static_cast<int32_t>(textToNumber<uint32_t>(rest.leftString(second)));
            statusText = rest.subString(second + 1, rest.getLength() - second - 1);
        }
    }

    while (!ended) {
        line = streambuf.readLine();
        if (streambuf.metEndOfStream()) {
            ended = true;
            if (line.isEmpty())
                break;
        } else if (line.isEmpty()) {
            whole = true;
            break;
        }
        rawHeader += line + "\r\n";
        const int colon = line.searchChar(':');
        if (colon < 0)
            continue;
        const CI_STRING name(line.leftString(colon));
        const STRING value = trimmed(line.subString(colon + 1, line.getLength() - colon - 1));
        if (name == "location") {
            location = value;
            if (status == 0)
                status = 301;
        } else if (name == "Set-Cookie") {
            storeCookie(cookies, value);
        } else if (name == "Content-Type") {
            contentType = value;
        } else if (name == "Expires") {
            expires = value;
        } else if (name == "Cache-Control") {
            parseCacheControl(value);
        } else if (name == "Content-Length") {
            contentLength = textToNumber<uint32_t>(value);
        } else if (name == "Last-Modified") {
            lastModified = value;
        } else if (name == "ETag") {
            etag = value;
        } else if (name == "WWW-Authenticate") {
            readRealm(*this, value);
        } else if (name == "Transfer-Encoding") {
            transferEncoding = value;
        }
    }
}

HTTPclientResponse& HTTPclientResponse::read(SocketStreambuf& streambuf, bool withBody, int32_t growBy)
{
    readHeader(streambuf);
    if (withBody) {
        body.setGrowthStep(growBy > 0 ? static_cast<uint32_t>(growBy) : 32u);
        const uint32_t announced = contentLength;
        if (announced != 0)
            body.setCapacity(std::min(announced, largestReservation) + 1, true);
        // The bytes go straight into the body's block; the count follows them.
        constexpr std::streamsize piece = 65536;
        uint64_t total = 0;
        while (announced == 0 || total < announced) {
            std::streamsize want = piece;
            if (announced != 0)
                want = static_cast<std::streamsize>(std::min<uint64_t>(piece, announced - total));
            makeRoom(body, total + static_cast<uint64_t>(want));
            const std::streamsize got = streambuf.sgetn(body.getStorage() + total, want);
            if (got > 0) {
                total += static_cast<uint64_t>(got);
                body.elementAt(static_cast<uint32_t>(total - 1));
            }
            streambuf.charCount += static_cast<int32_t>(got);
            if (got < want) {
                ++streambuf.charCount; // the attempt that met the end
                break;
            }
        }
        if (announced != 0 && total < announced)
            whole = false;
        contentLength = static_cast<uint32_t>(total);
        makeRoom(body, total);
        body.getStorage()[contentLength] = 0;
    }
    size = rawHeader.getLength() + static_cast<int32_t>(contentLength) + 2;
    return *this;
}

void HTTPclientResponse::parseCacheControl(const STRING& value)
{
    ArrayOfStrings items;
    items.createElements(value, ";,", false);
    for (uint32_t i = 0; i < items.size(); ++i) {
        STRING name;
        STRING rest;
        splitAtEquals(items[i], name, rest);
        const CI_STRING key(name);
        if (key == "max-age") {
            maxAgeTime = currentTime.load()();
            maxAge = textToNumber<int32_t>(upToEquals(rest));
        } else if (key == "no-cache") {
            noCache = true;
        }
    }
}

bool HTTPclientResponse::isExpired() const
{
    if (noCache)
        return true;
    const int64_t now = currentTime.load()();
    if (maxAgeTime != 0 && maxAge >= 0)
        return maxAgeTime + maxAge < now;
    if (expires.isEmpty())
        return true;

    ArrayOfStrings words;
    words.createElements(expires, " ", true);
    auto word = [&words](uint32_t i) { return i < words.size() ? words[i] : STRING(); };
    const int64_t day = textToNumber<uint32_t>(word(1));
    const int64_t month = findStringInList(word(2).getText(), monthNames);
    const int64_t year = textToNumber<uint32_t>(word(3));
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::sscanf(word(4).getText(), "%d:%d:%d", &hour, &minute, &second);

    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    const int64_t expiry[] = {year, month, day, hour, minute, second};
    const int64_t current[] = {utc.tm_year + 1900LL, utc.tm_mon, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
    for (int i = 0; i < 6; ++i) {
        if (expiry[i] != current[i])
            return expiry[i] < current[i];
    }
    return true;
}

} // namespace qor::net
