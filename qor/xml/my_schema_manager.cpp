/*
 * Combines the base class's schema lookup with the program's hooks, in opposite orders: a location
 * comes from the base class first and the hook second, a document from the hook first.
 */
#include "qor/xml/my_schema_manager.h"

#include <utility>

#include "qor/xml/xml_hooks.h"

XML_MY_SCHEMA_MANAGER::XML_MY_SCHEMA_MANAGER(qor::xml::WebAccess web) : SchemaManager(std::move(web)) {}

qor::STRING XML_MY_SCHEMA_MANAGER::getSchemaFile(const qor::STRING& namespaceUri)
{
    qor::STRING file = SchemaManager::getSchemaFile(namespaceUri);
    // The hook is asked only on an empty answer, so it cannot replace a location the base class
    // knows.
    if (file.isEmpty())
        if (const qor::xml::SchemaLocationHook hook = qor::xml::schemaLocationHook().get())
            file = hook(namespaceUri);
    return file;
}

std::unique_ptr<qor::xml::Document> XML_MY_SCHEMA_MANAGER::readSchema(const qor::STRING& written,
                                                                      const qor::STRING& resolved)
{
    if (const qor::xml::ReadSchemaHook hook = qor::xml::readSchemaHook().get())
        if (std::unique_ptr<qor::xml::Document> document = hook(written))
            return document;
    return SchemaManager::readSchema(written, resolved);
}
