#pragma once
// The fuzz entries. A broken invariant aborts, so that both the fuzzer and the corpus
// test see it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qor_fuzz {
inline void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// One input read as a container file through readFromBinaryFile, and as text through
// the text reader. Returns true when the bytes held a readable container.
bool readOneInput(const uint8_t* data, std::size_t size);

// One input read as a style sheet, as written and lower-cased, and as the declarations
// of a style attribute. Returns the number of rules of the sheet as written.
uint32_t readCssInput(const uint8_t* data, std::size_t size);

// One input classified by the file-type recognizer, as the first bytes of a file of its
// size and as a stream. Returns the code.
uint8_t classifyInput(const uint8_t* data, std::size_t size);

// One input split into the keys of the full-text index with a small stop-word list.
// Returns the number of keys.
uint32_t splitIndexInput(const uint8_t* data, std::size_t size);

// What reading one input as a file's EXIF data gave.
enum class ExifOutcome { none, read, readError };
// One input read by the EXIF reader as a stream, with no allocation above its size and
// a fixed margin.
ExifOutcome readExifInput(const uint8_t* data, std::size_t size);

// One input read as an XML document, with blanks kept and dropped; the document is
// written and read again. Returns the number of problems of the first reading.
uint32_t readXmlInput(const uint8_t* data, std::size_t size);

// One input read as an HTML page, with blanks kept and dropped, written in the HTML and
// XML modes; the HTML is stored as UTF-8, read again and written to the same characters.
// Returns the number of problems of the reading without blanks.
uint32_t readHtmlInput(const uint8_t* data, std::size_t size);

// One input read as the answer of an HTTP server, from memory in small pieces; its
// cookies are kept and its body parsed. Returns the status, -1 when a number in it
// was refused.
int readHttpInput(const uint8_t* data, std::size_t size);

// One input sent as a request to the HTTP server base over a socket pair and served
// as a worker serves it. Returns the status of the answer, 0 when none was written.
int serveHttpInput(const uint8_t* data, std::size_t size);

// One input (up to its first NUL) through the URL helpers: encoded and decoded again,
// decoded, split as a request URL, its first line resolved against the rest. Returns
// the number of bytes that encoding escapes.
uint32_t checkUrlInput(const uint8_t* data, std::size_t size);

// One input as a service description (loaded, each operation prepared, filled and
// sent), then as the answer of an integer and of a list operation of the remote
// repository service. Returns what the list operation gave: the number of records,
// "null" without a list, "fault" for a SOAP Fault, "bad" for an answer without result.
std::string readSoapInput(const uint8_t* data, std::size_t size);

// One input as a stylesheet over a fixed document, then as a document under a fixed
// stylesheet. Returns what each gave, "<as stylesheet>-<as document>": "html", "xml",
// "none" (another output method) or "failed".
std::string transformXsltInput(const uint8_t* data, std::size_t size);

// One input as the schema of a fixed document (and of its includes), then as a
// document checked against a fixed schema, each validated twice by a schema manager
// that reads from memory. Returns the fixed document's answer ("" when it is valid).
std::string validateSchemaInput(const uint8_t* data, std::size_t size);

// One input read as the installation description setup.xml (beside a group file
// PROGRAM/App that it may name) and, when it is one, its record written; then the
// same bytes as an earlier installation's record. Returns "groups<count>" for a
// description read, "refused" otherwise, then "_" and the number of obsolete files
// the record gave.
std::string readSetupInput(const uint8_t* data, std::size_t size);
}
