/*
 * Takes URLs apart, resolves links against the page they came from, and converts to and from
 * percent encoding. parseURL is the common ground: origin() rebuilds a text that parseURL reads
 * back, which mayReceive uses to compare a remembered origin with a new target. resolveURL works
 * on the text alone, without parsing. Bad input is reported by exception only for a port above
 * 65535 and for a broken percent sequence.
 */
#include "qor/net/url.h"

#include <cctype>

#include "qor/exceptions.h"
#include "qor/number_text.h"

namespace qor::net {

namespace {

constexpr const char* hexDigits = "0123456789ABCDEF";

// The position of the n-th (1-based) occurrence of c, or -1.
int nthChar(const STRING& text, char c, int n)
{
    int at = -1;
    for (int i = 0; i < n; ++i) {
        at = text.searchChar(c, at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

// The base path cut after its last '/' (unchanged when it has none).
void cutAfterLastSlash(STRING& path)
{
    const int slash = path.searchCharBackwards('/');
    if (slash >= 0)
        path.setLength(slash + 1);
}

} // namespace

STRING URLparts::origin() const
{
    return scheme + "://" + hostHeader;
}

URLparts parseURL(const char* url)
{
    URLparts parts;
    parts.scheme = "http";
    const STRING text(url ? url : "");
    int at = 0;
    if (text.beginsWithI("http://")) {
        at = 7;
    } else if (text.beginsWithI("https://")) {
        at = 8;
        parts.tls = true;
        parts.scheme = "https";
        parts.port = parts.defaultPort = 443;
    }
    const char* p = text.getText() + at;
    const char* hostStart = p;
    while (*p && *p != '/' && *p != ':')
        ++p;
    parts.host.assignText(hostStart, static_cast<int>(p - hostStart));
    parts.host.lowerCase();
    if (*p == ':') {
        ++p;
        const char* digits = p;
        uint64_t port = 0;
        while (*p >= '0' && *p <= '9') {
            port = port * 10 + static_cast<uint64_t>(*p - '0');
            // Tested after each digit, so the number cannot wrap round however long the text is.
            // The remaining digits are skipped first to let the exception show the whole number.
            if (port > 65535) {
                while (*p >= '0' && *p <= '9')
                    ++p;
                throw IntegerOverflowError(STRING(digits).leftString(static_cast<int>(p - digits)));
            }
            ++p;
        }
        parts.port = static_cast<int32_t>(port);
        while (*p && *p != '/')
            ++p;
    }
    parts.hostHeader = parts.host;
    if (parts.port != parts.defaultPort)
        parts.hostHeader = parts.hostHeader + ":" + formatNumber(parts.port);
    parts.path = *p ? STRING(p) : STRING("/");
    return parts;
}

bool mayReceive(const STRING& origin, const URLparts& target)
{
    if (origin.isEmpty())
        return false;
    const URLparts from = parseURL(origin.getText());
    if (!(from.host == target.host))
        return false;
    if (target.tls)
        return true;
    return !from.tls && from.port == target.port;
}

STRING resolveURL(const STRING& baseUrl, const STRING& link)
{
    STRING base = baseUrl;
    // The query goes first because it may itself contain slashes and colons, which would mislead
    // the searches below.
    const int query = base.searchChar('?');
    if (query >= 0)
        base.setLength(query);

    if (link.beginsWithI("http://") || link.beginsWithI("https://")) {
        STRING result = link;
        const int linkThird = nthChar(link, '/', 3);
        const int linkSecondColon = nthChar(link, ':', 2);
        // The first colon belongs to the scheme, so a second one marks a port, but only in front
        // of the third slash; later it is part of the path.
        const bool linkHasPort = linkSecondColon >= 0 && (linkThird < 0 || linkSecondColon < linkThird);
        const bool linkHostOnly = linkThird < 0 || linkThird > 8;
        const int baseColon = nthChar(base, ':', 2);
        const int baseThird = nthChar(base, '/', 3);
        if (linkHostOnly && !linkHasPort && baseColon >= 0 && (baseThird < 0 || baseColon < baseThird)) {
            const STRING port = base.subString(baseColon, (baseThird < 0 ? base.getLength() : baseThird) - baseColon);
            if (linkThird < 0)
                result += port;
            else
                result.insertText(linkThird, port.getText());
        }
        return result;
    }

    const bool secure = base.beginsWithI("https://");
    STRING result = secure ? "https://" : "http://";
    if (secure || base.beginsWithI("http://"))
        base.cutLeft(result.getLength());
    const int slash = base.searchChar('/');
    STRING path = slash < 0 ? STRING("/") : base.subString(slash, base.getLength() - slash);
    result += slash < 0 ? base : base.leftString(slash);

    STRING rest = link;
    if (!rest.beginsWith("/")) {
        cutAfterLastSlash(path);
        while (rest.beginsWith(".") && !path.isEmpty()) {
            if (rest.beginsWith("./")) {
                rest.cutLeft(2);
            } else if (rest.beginsWith("../")) {
                rest.cutLeft(3);
                // Climbing stops at the host.
                if (path == "/")
                    continue;
                // The trailing slash has to go first, or the cut would find that same slash and
                // the path would not get shorter.
                path.setLength(path.getLength() - 1);
                cutAfterLastSlash(path);
            } else {
                // A name that merely begins with a dot, such as ".hidden", is kept. Dot steps
                // further inside the link are not resolved either.
                break;
            }
        }
        result += path;
    }
    result += rest;
    return result;
}

// Escapes '%' and '+' so that decodeURL restores them, but leaves delimiters such as '/', '?' and
// '&' alone. "a b+c" becomes "a%20b%2Bc". Bytes are read as unsigned, since a negative char would
// index outside the digit table.
STRING encodeURL(const char* text)
{
    STRING result;
    if (!text)
        return result;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        if (c <= 32 || c == '%' || c == '+' || c >= 128) {
            result.appendChar('%');
            result.appendChar(hexDigits[c >> 4]);
            result.appendChar(hexDigits[c & 15]);
        } else {
            result.appendChar(static_cast<char>(c));
        }
    }
    return result;
}

STRING decodeURL(const char* text, bool keepPlus)
{
    STRING result;
    if (!text)
        return result;
    for (const char* p = text; *p; ++p) {
        if (*p == '+' && !keepPlus) {
            result.appendChar(' ');
        } else if (*p == '%') {
            const int high = qor::hexDigitValue(p[1]);
            // The second digit is looked at only when the first is valid, so a '%' at the very end
            // does not read past the NUL. "%41" gives 4 * 16 + 1 = 65, the letter A.
            const int low = high < 0 ? -1 : qor::hexDigitValue(p[2]);
            if (low < 0)
                throw BadNumericFormatError(STRING(p).leftString(3));
            result.appendChar(static_cast<char>(high * 16 + low));
            // Skips the two digits; the loop's own step passes the '%'.
            p += 2;
        } else {
            result.appendChar(*p);
        }
    }
    return result;
}

} // namespace qor::net
