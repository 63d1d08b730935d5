/*
 * Reads an HTTP answer from a socket stream into a cache entry and later tells whether that entry
 * has expired. read runs readHeader, which forgets the previous answer, splits the status line and
 * stores the known fields, and then one of two readBody versions, into the entry's array or to a
 * sink. Bounds and cut-off answers are reported in flags: whole turns true at the header's empty
 * line and false again when an announced body falls short, and tooLarge marks a bound that was
 * passed. isExpired works from what the header left behind and the clock behind currentTime.
 */
#include "qor/net/http_response.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>

#include "qor/exceptions.h"
#include "qor/net/socket_streambuf.h"
#include "qor/number_text.h"
#include "qor/text_match.h"

namespace qor::net {

int64_t systemTime()
{
    return static_cast<int64_t>(::time(nullptr));
}

// The server's Date header reads the time through this same pointer, so replacing it moves both
// that header and the expiry of entries. It is loaded first and then called, hence the double
// parentheses at its uses.
std::atomic<TimeSource> currentTime{systemTime};

namespace {

// The month names of an HTTP date, January first.
constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", nullptr};

// Room reserved at once for an announced body; a longer one grows as it arrives.
constexpr uint32_t largestReservation = 256u << 20;

// The size of the pieces a body is read in.
constexpr std::streamsize bodyPiece = 65536;

// Room for needed bytes and the NUL after them, never more than ceiling. The block
// doubles: the array's own steps of an eighth would copy a large body many times over.
void makeRoom(ArrayOfData& body, uint64_t needed, uint64_t ceiling = UINT32_MAX)
{
    // The extra byte is the NUL's. With a capacity of 100 and needed at 100, 101 bytes are wanted,
    // so the block goes to 200, or to 150 when the ceiling is 150.
    if (needed + 1 <= body.getCapacity())
        return;
    const uint64_t doubled = uint64_t{body.getCapacity()} * 2;
    const uint64_t wanted =
        std::min<uint64_t>(std::max(needed + 1, std::min(doubled, ceiling)), UINT32_MAX);
    // The maximum starts from needed + 1, so only the cut at UINT32_MAX can leave wanted too
    // small; such a body does not fit a 32-bit capacity.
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

// Cuts at the first '=' only: "a=b=c" gives the name "a" and the rest "b=c". The rest is not
// trimmed, and without any '=' the whole item becomes the name and the rest is empty.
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

// Keeps the pair before the first semicolon and drops the attributes: "id=ab==; Path=/" stores
// "id" with "ab==". The field is appended at index size(), so a name that is set twice gives two
// fields in order of arrival.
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

// Skips the scheme word and looks at the first parameter after it; when that is not realm, the
// response is left as it was. hasRealm is set only together with a realm that is not empty.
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

// The code of a status line: 0 for a number outside 100-999, which is no status.
// BadNumericFormatError for a text that is not a number.
int32_t statusCode(const STRING& text)
{
    const bool digits = std::all_of(text.getText(), text.getText() + text.getLength(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    // Digits beyond three are settled by their length, so a number of any length is turned down
    // before it reaches the conversion; even "0200" gives 0.
    if (digits && text.getLength() > 3)
        return 0;
    const uint32_t code = textToNumber<uint32_t>(text);
    return code >= 100 && code <= 999 ? static_cast<int32_t>(code) : 0;
}

} // namespace

// maxAgeTime and realm keep their old values. That does no harm as long as readers test maxAge >=
// 0 and hasRealm first, because those two are reset here.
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
    tooLarge = false;
}

void HTTPclientResponse::readHeader(SocketStreambuf& streambuf)
{
    clearAnswer();

    STRING line = streambuf.readLine(maxLineLength);
    // One empty line ahead of the status line is skipped; a second one is taken as the status line
    // and fails as such.
    if (line.isEmpty() && !streambuf.metEndOfStream() && !streambuf.metLongLine())
        line = streambuf.readLine(maxLineLength);
    if (streambuf.metLongLine()) {
        tooLarge = true;
        return;
    }
    // A stream that ends with the status line has no header lines to read, so the loop below is
    // skipped and whole stays false.
    bool ended = streambuf.metEndOfStream();
    rawHeader = line + "\r\n";

    statusText = invalidHeaderText;
    status = 0;
    const int blank = line.searchChar(' ');
    if (blank >= 0) {
        const STRING rest = line.subString(blank + 1, line.getLength() - blank - 1);
        const int second = rest.searchChar(' ');
        if (second >= 0) {
            // For "HTTP/1.1 200 OK" rest is "200 OK" and second is 3, which gives status 200 and
            // the text "OK". Without the second blank the invalid header text set above remains.
            status = statusCode(rest.leftString(second));
            if (status != 0)
                statusText = rest.subString(second + 1, rest.getLength() - second - 1);
        }
    }

    while (!ended) {
        line = streambuf.readLine(maxLineLength);
        // The 2 is the CR LF appended below, so rawHeader cannot grow past maxHeaderLength. The
        // test comes before the line is stored or parsed.
        if (streambuf.metLongLine() || rawHeader.getLength() + line.getLength() + 2 > maxHeaderLength) {
            tooLarge = true;
            break;
        }
        if (streambuf.metEndOfStream()) {
            // A last line without its line end is still parsed, but whole stays false because the
            // empty line did not come.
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
            // A Location without a usable status line is treated as a redirect.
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

HTTPclientResponse& HTTPclientResponse::read(SocketStreambuf& streambuf, bool withBody, int32_t growBy,
                                             uint32_t bodyLimit, BodySink* sink)
{
    readHeader(streambuf);
    // After a header that is too large the stream still stands inside that header, so nothing read
    // from there would be the body.
    if (withBody && !tooLarge) {
        if (sink && sink->takes(*this))
            readBody(streambuf, *sink);
        else
            readBody(streambuf, growBy, bodyLimit);
    }
    // The 2 counts the empty line, which rawHeader leaves out. The sum is made in 64 bits and then
    // cut to fit size. Without withBody contentLength is still the announced one, so size includes
    // a body that was not read.
    const int64_t total = int64_t{rawHeader.getLength()} + contentLength + 2;
    size = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    return *this;
}

void HTTPclientResponse::readBody(SocketStreambuf& streambuf, int32_t growBy, uint32_t bodyLimit)
{
    body.setGrowthStep(growBy > 0 ? static_cast<uint32_t>(growBy) : 32u);
    const uint32_t announced = contentLength;
    // Refused before a byte of the body is read. whole keeps the value from the header, so a
    // caller has to test tooLarge as well.
    if (announced > bodyLimit) {
        tooLarge = true;
        contentLength = 0;
        return;
    }
    if (announced != 0)
        body.setCapacity(std::min(announced, largestReservation) + 1, true);
    // Without a length one byte beyond the limit tells a body that is too large; the
    // block never grows past it and the NUL.
    const uint64_t most = announced != 0 ? announced : uint64_t{bodyLimit} + 1;
    // The bytes go straight into the body's block; the count follows them.
    uint64_t total = 0;
    while (total < most) {
        // An announced 100000 bytes are read as 65536 and then 34464. Without a length and with a
        // limit of 10, most is 11, and an eleventh byte is what proves the body too large.
        const std::streamsize want = static_cast<std::streamsize>(std::min<uint64_t>(bodyPiece, most - total));
        makeRoom(body, total + static_cast<uint64_t>(want), most + 1);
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
    if (total > bodyLimit) {
        tooLarge = true;
        total = 0;
        body.clear();
    }
    // A short read is a fault only against an announced length; without one it is simply the end
    // of the body.
    if (announced != 0 && total < announced)
        whole = false;
    contentLength = static_cast<uint32_t>(total);
    // An empty or cleared body may have no block yet; this gives it at least the one byte for the
    // NUL.
    makeRoom(body, total);
    body.getStorage()[contentLength] = 0;
}

void HTTPclientResponse::readBody(SocketStreambuf& streambuf, BodySink& sink)
{
    const uint32_t announced = contentLength;
    // The count must fit contentLength: a longer body without a length is too large.
    const uint64_t most = announced != 0 ? announced : uint64_t{UINT32_MAX} + 1;
    std::unique_ptr<char[]> piece(new char[bodyPiece]);
    uint64_t total = 0;
    while (total < most) {
        const std::streamsize want = static_cast<std::streamsize>(std::min<uint64_t>(bodyPiece, most - total));
        const std::streamsize got = streambuf.sgetn(piece.get(), want);
        streambuf.charCount += static_cast<int32_t>(got);
        if (got > 0) {
            // Tested before the write, so the sink does not get the piece that would overflow the
            // count. Earlier pieces are already with it, so what it holds counts only once whole
            // and tooLarge have been checked.
            if (total + static_cast<uint64_t>(got) > UINT32_MAX) {
                tooLarge = true;
                break;
            }
            sink.write(piece.get(), static_cast<std::size_t>(got));
            total += static_cast<uint64_t>(got);
        }
        if (got < want) {
            ++streambuf.charCount; // the attempt that met the end
            break;
        }
    }
    if (announced != 0 && total < announced)
        whole = false;
    contentLength = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

// Either separator ends a directive: "private, max-age=60" sets maxAge to 60 and ignores the
// unknown "private". Nothing is reset here, so several Cache-Control lines add up, and a later
// max-age replaces an earlier one.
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
    // An age of 60 read at time 1000 is still fresh at 1060 and expired from 1061 on. maxAge must
    // be tested too, since maxAgeTime outlives clearAnswer.
    if (maxAgeTime != 0 && maxAge >= 0)
        return maxAgeTime + maxAge < now;
    if (expires.isEmpty())
        return true;

    // "Sun, 06 Nov 1994 08:49:37 GMT" gives the day as word 1, the month as 2, the year as 3 and
    // the time as 4. A missing word reads as empty text, and the zone is not looked at.
    ArrayOfStrings words;
    words.createElements(expires, " ", true);
    auto word = [&words](uint32_t i) { return i < words.size() ? words[i] : STRING(); };
    const int64_t day = textToNumber<uint32_t>(word(1));
    const int64_t month = findStringInList(word(2).getText(), monthNames);
    const int64_t year = textToNumber<uint32_t>(word(3));
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Parts of the time that cannot be read stay 0, so a date without a time means midnight.
    std::sscanf(word(4).getText(), "%d:%d:%d", &hour, &minute, &second);

    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // Ordered from year to second, so the first difference decides: 31 Dec 2024 is before 1 Jan
    // 2025 although its month and day are larger. Both months count from 0, as monthNames and
    // tm_mon do.
    const int64_t expiry[] = {year, month, day, hour, minute, second};
    const int64_t current[] = {utc.tm_year + 1900LL, utc.tm_mon, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
    for (int i = 0; i < 6; ++i) {
        if (expiry[i] != current[i])
            return expiry[i] < current[i];
    }
    // Equal in all six parts: an entry is expired from the very second its Expires names.
    return true;
}

} // namespace qor::net
