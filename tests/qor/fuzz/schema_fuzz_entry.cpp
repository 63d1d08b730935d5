#include <memory>
#include <sstream>
#include <string>

#include "fuzz_entry.h"
#include "qor/xml/parser.h"
#include "qor/xml/schema_manager.h"

namespace qor_fuzz {

namespace {

using qor::STRING;

constexpr const char* inputUrl = "http://fuzz.test/input.xsd";
constexpr const char* fixedUrl = "http://fuzz.test/fixed.xsd";

const char* fixedSchema = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="order"><xs:complexType>
    <xs:sequence><xs:element name="customer" type="Customer"/><xs:element name="line" type="Line" maxOccurs="unbounded"/>
      <xs:element name="note" type="Note" minOccurs="0"/></xs:sequence>
    <xs:attribute name="id" type="xs:ID"/><xs:attribute name="date" type="xs:date"/><xs:attributeGroup ref="Tracking"/>
  </xs:complexType></xs:element>
  <xs:attributeGroup name="Tracking"><xs:attribute name="channel" type="Channel"/><xs:attribute name="ref" type="Ref"/></xs:attributeGroup>
  <xs:complexType name="Customer"><xs:choice><xs:element name="person" type="xs:string"/><xs:element name="company"/></xs:choice>
    <xs:attribute name="vip" type="xs:boolean"/></xs:complexType>
  <xs:complexType name="Line"><xs:sequence><xs:group ref="Product"/><xs:element name="price" type="Price"/></xs:sequence>
    <xs:attribute name="quantity" type="xs:positiveInteger"/></xs:complexType>
  <xs:group name="Product"><xs:sequence><xs:element name="sku" type="xs:token"/><xs:element name="title"/></xs:sequence></xs:group>
  <xs:complexType name="Price"><xs:simpleContent><xs:extension base="xs:decimal">
    <xs:attribute name="currency" type="Currency"/></xs:extension></xs:simpleContent></xs:complexType>
  <xs:complexType name="Note" mixed="true"><xs:sequence><xs:element name="em" minOccurs="0"/></xs:sequence></xs:complexType>
  <xs:simpleType name="Channel"><xs:restriction base="xs:token"><xs:enumeration value="web"/><xs:enumeration value="shop"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Currency"><xs:restriction base="xs:string"><xs:enumeration value="EUR"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Ref"><xs:restriction base="xs:string"><xs:pattern value="[A-Z]{2}[0-9]+"/><xs:maxLength value="8"/></xs:restriction></xs:simpleType>
</xs:schema>)";

// Valid against the fixed schema; here it names the input as its schema.
const char* fixedDocument = R"(<order xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
 xsi:noNamespaceSchemaLocation="http://fuzz.test/input.xsd" id="o1" date="2026-12-17" channel="web" ref="AB12">
<customer vip="true"><person>Ann</person></customer>
<line quantity="2"><sku>A-1</sku><title>Pen</title><price currency="EUR">1.50</price></line>
<note>Ring <em>twice</em> please</note></order>)";

// A manager that reads schemas from memory: the fixed schema at its URL, the input at
// every other, and gives every namespace the fixed schema when a document names none.
class MemoryManager : public qor::xml::SchemaManager {
public:
    explicit MemoryManager(const std::string& input) : SchemaManager(access(input)) {}
    STRING getSchemaFile(const STRING&) override { return fixedUrl; }

private:
    static qor::xml::WebAccess access(const std::string& input)
    {
        qor::xml::WebAccess web;
        web.allowedHosts = {"fuzz.test"};
        web.fetch = [input](const STRING& url) { return url == fixedUrl ? std::string(fixedSchema) : input; };
        return web;
    }
};

std::unique_ptr<qor::xml::Document> parse(const std::string& bytes)
{
    std::istringstream input(bytes);
    qor::xml::Parser parser(input, "");
    return parser.readFile(true);
}

// The manager's answer for the document, asked twice: a loaded schema answers as it
// did when it was loaded.
std::string validateTwice(MemoryManager& manager, qor::xml::Document& document)
{
    const STRING first = manager.validateDocument(&document);
    const STRING second = manager.validateDocument(&document);
    check(first == second, "a second validation differs from the first");
    document.clearSchemaInfo();
    return std::string(first.getText(), static_cast<std::size_t>(first.getLength()));
}

} // namespace

std::string validateSchemaInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The fixed document against the input as its schema (and as every include).
    MemoryManager asSchema(input);
    const auto document = parse(fixedDocument);
    const std::string result = validateTwice(asSchema, *document);

    // The input as a document against the fixed schema, unless it names its own.
    MemoryManager asDocument(input);
    const auto fuzzed = parse(input);
    validateTwice(asDocument, *fuzzed);
    return result;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::validateSchemaInput(data, size);
    return 0;
}
#endif
