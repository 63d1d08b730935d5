#pragma once
// The web export's check of the documents it exports: a hook the program sets to a
// schema check. Left empty (the background program) nothing is checked and no check
// line is logged.

#include <functional>

#include "qor/service.h"
#include "qor/string.h"
#include "qor/xml/node.h"

// The namespace of the product's content documents: the menu and the language links
// (content.xsd beside the programs).
constexpr const char* webContentNamespaceUri = "http://www.ledra.qor/XML/Ledra";

// The problem of the document (empty when it is valid). The check may type the
// document's nodes; the export clears that again before the document is used.
using WebDocumentCheck = std::function<qor::STRING(qor::xml::Document& document)>;

namespace services {
qor::Service<WebDocumentCheck>& webDocumentCheck();
} // namespace services

using WebDocumentCheckInstaller = qor::ServiceInstaller<WebDocumentCheck, &services::webDocumentCheck>;

// The check the client installs: the document validated by a new program schema
// manager (qor/xml/my_schema_manager.h), which finds schemas through the XML hooks as
// the editor does; its problem text, empty when valid.
qor::STRING checkWithSchemas(qor::xml::Document& document);
