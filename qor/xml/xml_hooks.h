#pragma once
// The program-wide hooks through which the XML editing reads what only the program can
// find: a schema or style sheet given by a repository path, the schema file of a
// namespace of the program's own, and the local file that holds the CSS of an
// xml-stylesheet reference. Empty until the program installs them;
// an empty hook means "not found here", and the reader falls back on its own files.

#include <functional>
#include <memory>

#include "qor/service.h"
#include "qor/string.h"
#include "qor/xml/node.h"

namespace qor::xml {

// (repository path) -> a new document the caller owns, or null when the path names no
// XML, XSL or XSD document.
using ReadSchemaHook = std::function<std::unique_ptr<Document>(const STRING& path)>;
// (namespace URI) -> the path of the schema file that describes the namespace; empty
// when the program knows none.
using SchemaLocationHook = std::function<STRING(const STRING& namespaceUri)>;
// (style-sheet reference) -> the path of a local file to read the style sheet from;
// empty when there is none.
using StyleSheetPathHook = std::function<STRING(const STRING& reference)>;

Service<ReadSchemaHook>& readSchemaHook();
Service<SchemaLocationHook>& schemaLocationHook();
Service<StyleSheetPathHook>& styleSheetPathHook();

using ReadSchemaHookInstaller = ServiceInstaller<ReadSchemaHook, readSchemaHook>;
using SchemaLocationHookInstaller = ServiceInstaller<SchemaLocationHook, schemaLocationHook>;
using StyleSheetPathHookInstaller = ServiceInstaller<StyleSheetPathHook, styleSheetPathHook>;

} // namespace qor::xml
