/*
 * Checks the URL helpers against rules that hold for any text: encoding can be undone, a relative
 * link keeps its tail when resolved, and a parsed URL has a valid port and path. The same text is
 * used whole for encoding and parsing, and split at its first line end for resolving. The result
 * is the number of escapes.
 */
#include <string>

#include "fuzz_entry.h"
#include "qor/exceptions.h"
#include "qor/net/url.h"

namespace qor_fuzz {

namespace {

std::string bytesOf(const qor::STRING& text)
{
    return std::string(text.getText(), static_cast<std::size_t>(text.getLength()));
}

} // namespace

uint32_t checkUrlInput(const uint8_t* data, std::size_t size)
{
    // The text up to the first NUL: the helpers take C texts.
    const std::string whole(reinterpret_cast<const char*>(data), size);
    // Without a NUL, find gives npos and substr takes the whole input.
    const std::string text = whole.substr(0, whole.find('\0'));

    const qor::STRING encoded = qor::net::encodeURL(text.c_str());
    uint32_t escaped = 0;
    // Counting '%' counts the escapes only because a '%' in the text is escaped too: "a%" becomes
    // "a%25", with one escape and 2 + 2 = 4 bytes.
    for (const char c : bytesOf(encoded))
        escaped += c == '%';
    check(encoded.getLength() == static_cast<int>(text.size() + 2 * escaped), "each escape takes three bytes");
    check(bytesOf(qor::net::decodeURL(encoded.getText(), true)) == text, "decoding undoes encoding");
    check(bytesOf(qor::net::decodeURL(encoded.getText(), false)) == text, "decoding undoes encoding, '+' escaped");
    try {
        qor::net::decodeURL(text.c_str(), false);
    } catch (const qor::BadNumericFormatError&) {
    }

    // The first line as a base URL, the rest as a link found there.
    const std::size_t lineEnd = text.find('\n');
    const std::string base = text.substr(0, lineEnd);
    // The case without a line end needs its own branch: npos + 1 wraps to 0, which would make the
    // whole text the link.
    const std::string link = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
    const std::string resolved = bytesOf(qor::net::resolveURL(base.c_str(), link.c_str()));
    const qor::STRING linkText(link.c_str());
    if (!linkText.beginsWithI("http://") && !linkText.beginsWithI("https://")) {
        // The link without its leading "./" and "../" steps ends the result.
        std::string rest = link;
        // Each round drops one step, 2 bytes for "./" and 3 for "../", so "./../a/b" shrinks to
        // "a/b". On an empty rest, rest[0] is the terminating NUL and the loop ends.
        while (rest[0] != '/' && (rest.rfind("./", 0) == 0 || rest.rfind("../", 0) == 0))
            rest.erase(0, rest[1] == '/' ? 2 : 3);
        check(resolved.size() >= rest.size() && resolved.compare(resolved.size() - rest.size(), rest.size(), rest) == 0,
              "a relative link ends its absolute form");
    }
    try {
        const qor::net::URLparts parts = qor::net::parseURL(text.c_str());
        check(parts.port >= 0 && parts.port <= 65535, "a port in range");
        check(!parts.path.isEmpty() && parts.path.charAt(0) == '/', "a path that starts with '/'");
        // Needs the parsed parts, so it is skipped when the port overflows.
        qor::net::mayReceive(base.c_str(), parts);
    } catch (const qor::IntegerOverflowError&) {
    }
    return escaped;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::checkUrlInput(data, size);
    return 0;
}
#endif
