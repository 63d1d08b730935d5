#include "Source/Ledra/web/web_services.h"

#include "qor/xml/schema_manager.h"

qor::Service<WebDocumentCheck>& services::webDocumentCheck()
{
    static qor::Service<WebDocumentCheck> check;
    return check;
}

namespace {

// Until the application's own manager reads schemas from the repository's XSD items,
// the product's namespaces name the files beside the program.
class WebSchemaManager : public qor::xml::SchemaManager {
public:
    explicit WebSchemaManager(const std::function<qor::STRING(const qor::STRING&)>& schemaFileOf)
        : schemaFileOf(schemaFileOf)
    {
    }
    qor::STRING getSchemaFile(const qor::STRING& namespaceUri) override
    {
        const qor::STRING own = schemaFileOf ? schemaFileOf(namespaceUri) : qor::STRING();
        return own.isEmpty() ? SchemaManager::getSchemaFile(namespaceUri) : own;
    }

private:
    const std::function<qor::STRING(const qor::STRING&)>& schemaFileOf;
};

} // namespace

qor::STRING checkWithSchemas(qor::xml::Document& document,
                             const std::function<qor::STRING(const qor::STRING& namespaceUri)>& schemaFileOf)
{
    WebSchemaManager manager(schemaFileOf);
    const qor::STRING problem = manager.validateDocument(&document);
    // The nodes point into the manager's validators, which go with it.
    document.clearSchemaInfo();
    return problem;
}
