/*
 * Keeps each hook holder in a function-local static, built on the first call, so code running
 * before main can already use it.
 */
#include "qor/xml/xml_hooks.h"

namespace qor::xml {

Service<ReadSchemaHook>& readSchemaHook()
{
    static Service<ReadSchemaHook> hook;
    return hook;
}

Service<SchemaLocationHook>& schemaLocationHook()
{
    static Service<SchemaLocationHook> hook;
    return hook;
}

Service<StyleSheetPathHook>& styleSheetPathHook()
{
    static Service<StyleSheetPathHook> hook;
    return hook;
}

} // namespace qor::xml
