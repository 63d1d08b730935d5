#pragma once
// XML_MY_SCHEMA_MANAGER: the schema manager of the program's editing and export. It
// reads schemas where the program keeps them, through the hooks of xml_hooks.h alone,
// so that a part without windows (the web export) checks documents as the editor does.
// Without installed hooks it is the plain SchemaManager.

#include <memory>

#include "qor/string.h"
#include "qor/xml/node.h"
#include "qor/xml/schema_manager.h"
#include "qor/xml/web_access.h"

class XML_MY_SCHEMA_MANAGER : public qor::xml::SchemaManager {
public:
    explicit XML_MY_SCHEMA_MANAGER(qor::xml::WebAccess web = {});

    // The built-in schema of the namespace; else the program's (schemaLocationHook);
    // empty when neither knows one.
    qor::STRING getSchemaFile(const qor::STRING& namespaceUri) override;

protected:
    // The document readSchemaHook answers for the location as written (a repository
    // path); when there is no hook or it knows no such document, the local file.
    std::unique_ptr<qor::xml::Document> readSchema(const qor::STRING& written, const qor::STRING& resolved) override;
};
