/*
 * Feeds the input to the HTTP answer reader through a stream buffer that stands in for a socket,
 * then checks the cache entry the reader filled. The entry sits in the request's response cache
 * under the request's own URL before the read starts. Cookies, expiry and the XML view are tried
 * only after the read has succeeded, and the result is the answer's status, or -1 for a refused
 * number.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_entry.h"
#include "qor/exceptions.h"
#include "qor/net/http_request.h"
#include "qor/net/http_response.h"
#include "qor/net/socket_streambuf.h"

namespace qor_fuzz {

namespace {

// A stream buffer that hands out the input in small pieces, as a socket would.
class MemoryStreambuf : public qor::net::SocketStreambuf {
public:
    explicit MemoryStreambuf(std::string bytes) : input(std::move(bytes)) {}

protected:
    int_type underflow() override
    {
        if (at >= input.size())
            return traits_type::eof();
        // A piece has 7 to 19 bytes, which fits the 32 of the array. Position 0 gives 7 bytes,
        // position 7 gives 14 and position 21 gives 15, so the breaks between pieces do not follow
        // the lines of the answer.
        const std::size_t n = std::min<std::size_t>(7 + at % 13, input.size() - at);
        std::memcpy(piece, input.data() + at, n);
        at += n;
        setg(piece, piece, piece + n);
        return traits_type::to_int_type(piece[0]);
    }

private:
    std::string input;
    std::size_t at = 0;
    char piece[32];
};

} // namespace

int readHttpInput(const uint8_t* data, std::size_t size)
{
    MemoryStreambuf stream(std::string(reinterpret_cast<const char*>(data), size));
    qor::net::HTTPrequest request;
    request.url = "http://fuzz.test/answer";
    qor::net::HTTPclientResponse& entry = request.responseCache[qor::CI_STRING("http://fuzz.test/answer")];
    try {
        entry.read(stream, true, 64);
    } catch (const qor::BadNumericFormatError&) {
        return -1;
    }
    check(entry.body.size() == entry.contentLength, "the body holds contentLength bytes");
    // The capacity is compared first, so the byte behind the body is read only when the storage
    // reaches that far.
    check(entry.body.getCapacity() > entry.contentLength && entry.body.getStorage()[entry.contentLength] == 0,
          "a NUL follows the body");
    check(entry.size == entry.rawHeader.getLength() + static_cast<int32_t>(entry.contentLength) + 2,
          "the size is header, body and two");
    check(entry.contentLength <= size, "no more body than input");
    check(stream.charCount <= static_cast<int32_t>(size) + 2, "each character counted once");
    check(entry.hasRealm == 0 || !entry.realm.isEmpty(), "a realm when one is flagged");

    request.storeCookies(entry);
    const qor::STRING header = request.getCookieHeader();
    check(request.cookies.size() <= entry.cookies.size(), "no more cookies than the answer set");
    check(header.isEmpty() == (request.cookies.size() == 0), "a cookie header for the cookies");
    // A date or number that cannot be read is an accepted outcome here, and the XML step still
    // follows.
    try {
        entry.isExpired();
    } catch (const qor::BadNumericFormatError&) {
    }
    request.getXmlDocument(true);
    return entry.status;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::readHttpInput(data, size);
    return 0;
}
#endif
