// Times the schema manager's check of a generated 20 MB document of orders against its
// schema (every element's child and every attribute checked: enumerations, a pattern,
// dates, integers, decimals) and, in the same run, libxml2's xmlSchemaValidateDoc in the
// process on the same document, parsed and with its schema loaded beforehand, as ours
// has its tree and its schema; then both with the reading of the file, ours against
// xmllint --noout --schema. Prints each side's median, minimum and maximum and the two
// ratios ours / libxml2 and ours / xmllint. Stops when either side finds the document
// invalid, so that no figure hides a check that did not run.
//
// Usage: bench_schema_validate [megabytes]   (default 20)

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include "bench_timing.h"
#include "run_program.h"
#include "qor/xml/parser.h"
#include "qor/xml/schema_manager.h"

namespace {

// The schema and ordersDocument are a pair: whatever the generator writes must be allowed here,
// since main stops as soon as a checker objects, so a change to one needs a matching change to the
// other. Order refers to Customer, Line, Note and the Tracking group before they are defined,
// which a schema permits.
const char* ordersSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="orders"><xs:complexType><xs:sequence>
    <xs:element name="order" type="Order" maxOccurs="unbounded"/>
  </xs:sequence></xs:complexType></xs:element>
  <xs:complexType name="Order">
    <xs:sequence>
      <xs:element name="customer" type="Customer"/>
      <xs:element name="line" type="Line" maxOccurs="unbounded"/>
      <xs:element name="note" type="Note" minOccurs="0"/>
    </xs:sequence>
    <xs:attribute name="id" type="xs:ID"/>
    <xs:attribute name="date" type="xs:date"/>
    <xs:attributeGroup ref="Tracking"/>
  </xs:complexType>
  <xs:attributeGroup name="Tracking">
    <xs:attribute name="channel" type="Channel"/>
    <xs:attribute name="ref" type="Ref"/>
  </xs:attributeGroup>
  <xs:complexType name="Customer">
    <xs:choice><xs:element name="person" type="xs:string"/><xs:element name="company" type="xs:string"/></xs:choice>
    <xs:attribute name="vip" type="xs:boolean"/>
  </xs:complexType>
  <xs:complexType name="Line">
    <xs:sequence><xs:group ref="Product"/><xs:element name="price" type="Price"/></xs:sequence>
    <xs:attribute name="quantity" type="xs:positiveInteger"/>
  </xs:complexType>
  <xs:group name="Product"><xs:sequence>
    <xs:element name="sku" type="xs:token"/><xs:element name="title" type="xs:string"/>
  </xs:sequence></xs:group>
  <xs:complexType name="Price"><xs:simpleContent><xs:extension base="xs:decimal">
    <xs:attribute name="currency" type="Currency"/>
  </xs:extension></xs:simpleContent></xs:complexType>
  <xs:complexType name="Note" mixed="true"><xs:sequence>
    <xs:element name="em" type="xs:string" minOccurs="0" maxOccurs="unbounded"/>
  </xs:sequence></xs:complexType>
  <xs:simpleType name="Channel"><xs:restriction base="xs:token">
    <xs:enumeration value="web"/><xs:enumeration value="phone"/><xs:enumeration value="shop"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="Currency"><xs:restriction base="xs:string">
    <xs:enumeration value="EUR"/><xs:enumeration value="USD"/><xs:enumeration value="CHF"/>
  </xs:restriction></xs:simpleType>
  <xs:simpleType name="Ref"><xs:restriction base="xs:string">
    <xs:pattern value="[A-Z]{2}[0-9]+"/><xs:maxLength value="12"/>
  </xs:restriction></xs:simpleType>
</xs:schema>
)";

// A pseudo-random sequence that is the same in every run.
struct Sequence {
    // A different seed gives a different document, and so figures that cannot be compared with
    // earlier ones.
    unsigned seed = 12345;
    // Unsigned arithmetic wraps by definition, so overflow is part of the sequence. The multiplier
    // and the increment both leave 1 when divided by 4, so the value modulo 4 simply goes up by
    // one with each call.
    unsigned operator()() { return seed = seed * 1103515245u + 12345u; }
};

std::string ordersDocument(std::size_t bytes)
{
    static const char* channels[] = {"web", "phone", "shop"};
    static const char* currencies[] = {"EUR", "USD", "CHF"};
    Sequence next;
    // The root names its schema by a relative location. It has to match the file name main gives
    // the schema beside the document, because our manager is handed only the tree and no schema
    // path.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xsi:noNamespaceSchemaLocation=\"orders.xsd\">\n";
    // The loop ends with the first order that reaches the wanted size, so the text overshoots by
    // less than one order; the extra 4096 bytes hold that without another allocation.
    out.reserve(bytes + 4096);
    for (unsigned n = 1; out.size() < bytes; ++n) {
        const unsigned r = next();
        // All values stay valid for any r: years run from 2010 to 2026, days from 10 to 18, which
        // every month has, and a month is padded when r % 12 is below 9 (8 gives 09, 9 gives 10).
        // The letter before n makes the id a legal xs:ID, and n keeps it unique. A ref has at most
        // 7 characters, within the limit of 12.
        out += "  <order id=\"o" + std::to_string(n) + "\" date=\"20" + std::to_string(10 + r % 17) + "-" +
               (r % 12 < 9 ? "0" : "") + std::to_string(r % 12 + 1) + "-1" + std::to_string(r % 9) + "\" channel=\"" +
               channels[r % 3] + "\" ref=\"AB" + std::to_string(r % 100000) + "\">\n";
        // Exercises both branches of the schema's choice. An order draws 1 + 4 × lines numbers,
        // always an odd count, so r changes parity each time and the customers alternate, a
        // company first.
        out += r % 2 ? "    <customer vip=\"true\"><person>Ann Example " + std::to_string(n) + "</person></customer>\n"
                     : "    <customer><company>Example Works " + std::to_string(n) + "</company></customer>\n";
        // One to four lines, as the schema wants at least one. With this seed the counts repeat as
        // 3, 4, 1, 2, because r modulo 4 starts at 2 and rises by one per order.
        for (unsigned line = 0; line < 1 + r % 4; ++line)
            out += "    <line quantity=\"" + std::to_string(1 + next() % 20) + "\"><sku>SKU-" +
                   std::to_string(next() % 99999) + "</sku><title>Article number " + std::to_string(line) +
                   "</title><price currency=\"" + currencies[next() % 3] + "\">" + std::to_string(next() % 500) +
                   ".95</price></line>\n";
        if (r % 5 == 0)
            out += "    <note>Deliver <em>before</em> noon, ring <em>twice</em>.</note>\n";
        out += "  </order>\n";
    }
    return out + "</orders>\n";
}

// Ends the process from wherever it is called, timed lambdas included. std::exit does not unwind
// main, so the folder with the generated files stays on disk.
void fail(const char* what)
{
    std::fprintf(stderr, "bench_schema_validate: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // An argument that is not a number reads as 0; the document then has no order at all, which
    // the schema does not allow.
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps runs at the same time out of each other's files. An empty TMPDIR counts
    // as unset.
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ledra-bench-schema-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string schemaPath = folder + "/orders.xsd";
    const std::string documentPath = folder + "/orders.xml";
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything reads it.
    std::ofstream(schemaPath, std::ios::binary) << ordersSchema;
    std::ofstream(documentPath, std::ios::binary) << ordersDocument(megabytes * 1000 * 1000);

    bench::fixHeapPolicy();
    bench::printLoadAverage();
    std::printf("document: %zu MB of orders, %s\n", megabytes, documentPath.c_str());

    // Ours: the tree read once; the manager keeps its schema between checks, as the
    // editor's does.
    qor::xml::Parser parser{qor::STRING(documentPath.c_str())};
    std::unique_ptr<qor::xml::Document> tree = parser.readFile(false);
    qor::xml::SchemaManager manager;
    // An empty verdict means valid; otherwise it is the message to print. Running this check
    // before the timing keeps the loading of the schema out of the first comparison.
    const qor::STRING verdict = manager.validateDocument(tree.get());
    if (!verdict.isEmpty())
        fail(verdict.getText());

    // libxml2: the same document and schema, each read once.
    xmlDocPtr document = xmlReadFile(documentPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    xmlSchemaParserCtxtPtr schemaParser = xmlSchemaNewParserCtxt(schemaPath.c_str());
    xmlSchemaPtr schema = xmlSchemaParse(schemaParser);
    // Both calls return null on failure, and the lambda below uses the two pointers unchecked.
    if (!document || !schema)
        fail("libxml2 cannot read the document or the schema");
    // Each check gets a fresh validation context, whose making and freeing are therefore timed
    // too. The result is 0 for a valid document, positive for an invalid one and -1 for an
    // internal error, so callers test for anything but 0.
    auto validateLibxml2 = [&] {
        xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema);
        const int result = xmlSchemaValidateDoc(context, document);
        xmlSchemaFreeValidCtxt(context);
        return result;
    };
    if (validateLibxml2() != 0)
        fail("libxml2 finds the document invalid");

    // The lambdas hold references to main's locals and test the verdict on every run, not just the
    // first.
    const std::vector<bench::Side> checks{
        {"ours validateDocument", "every child and attribute of the tree checked, the schema loaded before",
         [&] {
             if (!manager.validateDocument(tree.get()).isEmpty())
                 fail("ours finds the document invalid");
         }},
        {"libxml2 xmlSchemaValidateDoc", "the same on libxml2's tree, occurrences and ID uniqueness too",
         [&] {
             if (validateLibxml2() != 0)
                 fail("libxml2 finds the document invalid");
         }},
    };
    // The comparison runs while the arguments are evaluated, before anything is printed.
    printComparison("the check of a read document", checks, bench::compare(checks));
    // The tree is released so that it does not occupy memory during the second comparison. The
    // sides in checks must not run after this, as they would dereference a null tree.
    tree->clearSchemaInfo();
    tree.reset();

    const std::vector<bench::Side> whole{
        {"ours read and validate", "the file read into a tree, checked by a new manager, destroyed",
         [&] {
             qor::xml::Parser reader{qor::STRING(documentPath.c_str())};
             std::unique_ptr<qor::xml::Document> read = reader.readFile(false);
             qor::xml::SchemaManager own;
             if (!own.validateDocument(read.get()).isEmpty())
                 fail("ours finds the document invalid");
         }},
        {"xmllint --noout --schema", "a process: the schema and the file read, the document checked",
         [&] {
             // --huge lifts the parser's size limits as XML_PARSE_HUGE does above. The time
             // includes starting the process.
             if (!bench::runProgram({"xmllint", "--noout", "--huge", "--schema", schemaPath, documentPath}, true))
                 fail("xmllint finds the document invalid");
         }},
    };
    printComparison("reading and checking the file", whole, bench::compare(whole));

    // The schema and the document are used by every libxml2 check, so they are freed only after
    // the last one.
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(schemaParser);
    xmlFreeDoc(document);
    // Both sides of the second comparison read these files anew in each run, so the folder goes
    // last.
    std::filesystem::remove_all(folder);
    return 0;
}
