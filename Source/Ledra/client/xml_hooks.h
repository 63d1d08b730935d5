#pragma once
// The three program-wide hooks through which the XML editing forms reach the
// repository: empty until the client's entry sets them, and programs without a
// repository (the stand-alone editor) leave them empty.

#include <functional>
#include <memory>

#include "qor/string.h"

namespace qor::xml {
class Document;
}

// (repository path) -> the current version of the file item there parsed as XML, or
// null. Asked before the schema manager's own file reader.
extern std::function<std::unique_ptr<qor::xml::Document>(const qor::STRING& repositoryPath)> readSchemaHook;
// (namespace URI) -> the schema file of the namespace, or empty. Asked when the schema
// manager's own lookup finds nothing.
extern std::function<qor::STRING(const qor::STRING& namespaceUri)> schemaLocationHook;
// (stylesheet reference) -> the path of a local file to read the stylesheet from.
extern std::function<qor::STRING(const qor::STRING& reference)> styleSheetPathHook;
