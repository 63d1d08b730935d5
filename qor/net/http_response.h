#pragma once
// HTTP responses: the record that the client reads and the server writes, the client's
// entry of one URL with its reader, the expiry of an entry, and the cache of entries
// that a request keeps by URL.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qor/array.h"
#include "qor/field_set.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

namespace qor::net {

class SocketStreambuf;

// Seconds since 1970 UTC; expiry reads the clock through here so that tests can set it.
using TimeSource = int64_t (*)();
int64_t systemTime();
extern std::atomic<TimeSource> currentTime;

class HTTPresponse {
public:
    FieldSet cookies;      // name and text value, in order of arrival
    STRING message;
    STRING location;
    bool noCache = false;
    int32_t maxAge = -1;   // -1: none
    STRING expires;
    int32_t status = 0;    // 0: no status line could be read
    STRING statusText;
    STRING contentType;
    STRING lastModified;
    STRING etag;
    STRING charset;
    const char* lineEnd = "\r\n";
    ArrayOfData body;      // followed by one NUL byte that is not counted
    int32_t hasRealm = 0;
    STRING realm;
};

class HTTPclientResponse;

// Takes the body of an answer as it arrives, in place of the entry's array (a version
// download writes it to its file). Once the header is read, takes says whether this
// answer's body comes here; write then gets every piece of it. What either throws
// passes out of the read.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual bool takes(const HTTPclientResponse& header) = 0;
    virtual void write(const char* data, std::size_t length) = 0;
};

class HTTPclientResponse : public HTTPresponse {
public:
    using KeyType = CI_STRING;

    // The reasons why an answer is not taken.
    static constexpr const char* invalidHeaderText = "Invalid Response Header";
    static constexpr const char* incompleteText = "Incomplete Answer";
    static constexpr const char* unsupportedEncodingText = "Unsupported Transfer-Encoding";
    static constexpr const char* tooLargeText = "Answer too large";
    static constexpr const char* timeOutText = "Time-out";

    // What a peer may send: a header line, the whole header with its status line, and a
    // body unless the caller sets its own limit.
    static constexpr int32_t maxLineLength = 8 * 1024;
    static constexpr int32_t maxHeaderLength = 64 * 1024;
    static constexpr uint32_t defaultBodyLimit = 64u << 20;

    // The status line and the header lines. A status code that is not one of 100-999
    // leaves the status 0 and "Invalid Response Header". A line or a header beyond its
    // bound ends the reading with tooLarge set. BadNumericFormatError for a status code
    // or a Content-Length or max-age that is not a number.
    void readHeader(SocketStreambuf& streambuf);
    // readHeader, then the body when withBody: contentLength bytes when the header gave a
    // length, else up to the end of the stream. growBy is the body's growth step. A body
    // beyond bodyLimit, announced or read, is not read on (tooLarge). With a sink that
    // takes the answer the body goes there instead, without bodyLimit (the entry's body
    // stays empty; contentLength counts what went).
    HTTPclientResponse& read(SocketStreambuf& streambuf, bool withBody, int32_t growBy,
                             uint32_t bodyLimit = defaultBodyLimit, BodySink* sink = nullptr);
    void parseCacheControl(const STRING& value);
    // By no-cache, max-age, Expires in that order; an entry with none is expired.
    // BadNumericFormatError for an Expires date whose day or year is not a number.
    bool isExpired() const;
    // Forgets the last answer: status, texts, headers, body, size; the URL, the counters
    // and the ticks stay.
    void clearAnswer();

    const CI_STRING& getKey() const { return url; }
    void setKey(const CI_STRING& key) { url = key; }

    int32_t loadCount = 0;
    uint32_t contentLength = 0;
    int32_t size = 0;           // rawHeader + contentLength + 2; 0 until an answer was read
    int32_t totalTicks = 0;
    int32_t connectTicks = 0;
    int32_t sendTicks = 0;
    int32_t receiveTicks = 0;
    int32_t parseTicks = 0;
    CI_STRING url;
    STRING parseErrors;
    STRING rawHeader;
    STRING referer;
    int64_t maxAgeTime = 0;     // when max-age was read; 0: never
    STRING transferEncoding;
    // The header ended with its empty line and the body has its announced length.
    bool whole = false;
    // A line, the header or the body went past its bound; the rest was not read.
    bool tooLarge = false;

private:
    // The body into the entry's array, at most bodyLimit bytes.
    void readBody(SocketStreambuf& streambuf, int32_t growBy, uint32_t bodyLimit);
    // The body to the sink.
    void readBody(SocketStreambuf& streambuf, BodySink& sink);
};

// One entry per URL, found without regard to case.
class ResponseCache : public UnorderedMap<HTTPclientResponse> {
public:
    using UnorderedMap<HTTPclientResponse>::operator[];
    // The entry of url; a new one when there is none yet.
    HTTPclientResponse& operator[](const CI_STRING& url) { return getOrCreateElement(url); }
};

} // namespace qor::net
