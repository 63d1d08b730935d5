#include "Source/Ledra/web/web_services.h"

#include "qor/xml/my_schema_manager.h"

qor::Service<WebDocumentCheck>& services::webDocumentCheck()
{
    static qor::Service<WebDocumentCheck> check;
    return check;
}

qor::STRING checkWithSchemas(qor::xml::Document& document)
{
    XML_MY_SCHEMA_MANAGER manager;
    const qor::STRING problem = manager.validateDocument(&document);
    // The nodes point into the manager's validators, which go with it.
    document.clearSchemaInfo();
    return problem;
}
