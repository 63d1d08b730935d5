/*
 * Maps the two known XML namespaces to their schema files. besideProgram resolves a name against
 * the program's own file path rather than the working directory.
 */
#include "Source/Ledra/client/schema_location.h"

#include "frond/application.h"
#include "qor/file.h"
#include "qor/vcl/qt_text.h"

qor::STRING besideProgram(const qor::STRING& fileName)
{
    return qor::makeFullPath(qor::vcl::fromQString(frond::programFilePath()), fileName);
}

qor::STRING resolveSchemaLocation(const qor::STRING& uri)
{
    if (uri.compareText(stylesheetNamespaceUri) == 0)
        return besideProgram(stylesheetSchemaFile);
    if (uri.compareText(contentNamespaceUri) == 0)
        return besideProgram(contentSchemaFile);
    return qor::STRING();
}
