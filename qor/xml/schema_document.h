#pragma once
// A schema as a document of its own: the copy of an xs:schema element, wherever it
// stands (inside a WSDL description, for instance), with the namespace declarations in
// scope there, and the replacement of its xs:include and xs:import elements by the
// declarations of the schemas they name.
//
// The library knows no network: a schema at an http or https location is read only
// through a fetcher that the caller hands over, which also decides which locations it
// fetches at all. Without one, a schema that came over the network includes nothing.

#include <functional>
#include <memory>

#include "qor/string.h"
#include "qor/xml/node.h"

namespace qor::xml {

// The namespace of XML Schema (W3C, 2001).
constexpr const char* xmlSchemaNamespace = "http://www.w3.org/2001/XMLSchema";

// Whether the node is the element of that local name in the XML Schema namespace.
bool isSchemaElement(const Element* node, const char* localName);

// A new document named location holding a deep copy of the schema element, which also
// carries every namespace declaration in scope at the original that it does not make
// itself, so that the prefixes of its names and types mean what they meant there.
std::unique_ptr<Document> copySchema(const Element* schemaRoot, const STRING& location);

// What a fetcher gives for one include: the location it resolved to (the base of the
// includes of that schema) and the parsed document, null when it fetched nothing.
struct FetchedSchema {
    STRING location;
    std::unique_ptr<Document> document;
};
// Fetches the schema that schemaLocation names, seen from a schema fetched from base.
using SchemaFetcher = std::function<FetchedSchema(const STRING& base, const STRING& schemaLocation)>;

// Whether the location begins with "http://" or "https://", in any case.
bool isWebLocation(const STRING& location);

// Replaces every xs:include and xs:import child of the schema by the top-level children
// of the schema at its schemaLocation, in place, each carrying the namespace
// declarations of the schema it came from; the included schemas' own includes are
// resolved first, against their own location. An include that cannot be read, that
// names no schema, or that was included before (a loop) is dropped without its
// declarations; nothing is thrown.
//
// Where the schemas are read from depends on the base location of the schema:
//   - an http or https base: through the fetcher, never from a local file; without a
//     fetcher nothing is included;
//   - any other base is a local file: a schemaLocation that names a scheme ("...://")
//     is not read; an absolute path is read as it stands, a relative one beside the
//     base.
// Includes nest at most includeDepth deep and at most includeCount schemas are read
// for one schema, so that no set of schemas can make it run without end.
constexpr int includeDepth = 8;
constexpr int includeCount = 64;
void loadSchemaIncludes(const STRING& baseLocation, XmlContainer* schemaRoot, const SchemaFetcher& fetcher = {});

} // namespace qor::xml
