/*
 * Defines the hooks as empty functions; one must be tested before its call, since calling an empty
 * std::function throws.
 */
#include "Source/Ledra/client/xml_hooks.h"

#include "qor/xml/node.h"

std::function<std::unique_ptr<qor::xml::Document>(const qor::STRING& repositoryPath)> readSchemaHook;
std::function<qor::STRING(const qor::STRING& namespaceUri)> schemaLocationHook;
std::function<qor::STRING(const qor::STRING& reference)> styleSheetPathHook;
