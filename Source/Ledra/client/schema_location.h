#pragma once
// The product's two XML namespaces and the schema files beside the program that
// describe them.

#include "Source/Ledra/web/web_services.h"
#include "qor/string.h"

// The namespace of the product's stylesheets (described by ledra.xsd) and of its
// content documents (content.xsd). One host for both, that of the product's formats.
constexpr const char* stylesheetNamespaceUri = "http://www.ledra.qor/XSL/Ledra";
constexpr const char* contentNamespaceUri = webContentNamespaceUri;
constexpr const char* stylesheetSchemaFile = "ledra.xsd";
constexpr const char* contentSchemaFile = "content.xsd";

// The absolute path of the schema file beside the program for one of the two
// namespaces (the whole URI compared exactly), empty for any other URI.
qor::STRING resolveSchemaLocation(const qor::STRING& uri);

// The absolute path of a file beside the program.
qor::STRING besideProgram(const qor::STRING& fileName);
