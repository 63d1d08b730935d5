/*
 * Adds an "edit" verb to the desktop's records for three XML extensions: each record is read,
 * completed and written back.
 */
#include "Source/Tavel/file_types.h"

#include "frond/file_type_registry.h"

void registerFileTypes(const qor::STRING& programPath)
{
    struct Kind {
        const char* extension;
        const char* typeName;
        const char* description;
    };
    static constexpr Kind kinds[] = {
        {"xml", "xml_file", "XML File"},
        {"xsl", "xsl_file", "XSL Stylesheet"},
        {"xsd", "xsd_file", "XML Schema"},
    };
    for (const Kind& kind : kinds) {
        frond::FileTypeRegistry record;
        record.read(kind.extension, "edit");
        // A type name or description already registered wins; the table only fills gaps.
        if (record.typeName.isEmpty())
            record.typeName = kind.typeName;
        if (record.typeText.isEmpty())
            record.typeText = kind.description;
        record.verb = "edit";
        record.verbLabel = "Edit &XML";
        record.command = frond::execArgument(programPath) + " %f";
        // DDE values read with the record are cleared, so the verb rests on its command.
        record.ddeCommand = record.ddeIfExec = record.ddeApplication = record.ddeTopic = qor::STRING();
        record.write();
    }
}
