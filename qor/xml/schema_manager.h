#pragma once
// SchemaManager: the schemas of the documents a program checks and edits, each loaded
// once, and the check of a whole document against them.
//
// Where a schema comes from is the document author's choice, so the manager reads only
// what cannot surprise the user: a local regular file (a path, relative to the
// document's folder or absolute, or a file: URL; a pipe or device is refused without
// waiting), or an http or https location whose host the program's WebAccess allows,
// through its fetch function. The includes of a schema follow the same rule.
//
// The manager owns its validators; the nodes it types point into them without owning
// them. A document that outlives clear() must have its schema information cleared
// first (Element::clearSchemaInfo), or be deleted before.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "qor/string.h"
#include "qor/xml/node.h"
#include "qor/xml/schema_validator.h"
#include "qor/xml/web_access.h"
#include "qor/xml/xslt_namespace.h"

namespace qor::xml {

// The files of the built-in schemas, beside the program.
constexpr const char* xsltSchemaFile = "xslt.xsd";
constexpr const char* xmlSchemaSchemaFile = "XMLSchema.xsd";

class SchemaManager {
public:
    // web: the hosts whose schemas may be fetched and how; by default none may be.
    explicit SchemaManager(WebAccess web = {});
    SchemaManager(const SchemaManager&) = delete;
    SchemaManager& operator=(const SchemaManager&) = delete;
    virtual ~SchemaManager();

    // Loads the schemas that the elements from node down name (schemaLocation and
    // noNamespaceSchemaLocation, resolved against the folder of fileName) or that their
    // namespaces select (getSchemaFile), and attaches each to the topmost elements of
    // its namespace. Returns the first schema file found: resolved to an absolute path
    // when fileName is not empty, else as the document wrote it; empty when none.
    STRING loadSchemas(Element* node, const STRING& fileName);
    // Loads the document's schemas and checks every element: empty when it is valid,
    // else the first problem, a blank and the path of the element it concerns
    // ("/a[1]/b[2]"). Blanks between elements are no text. An HTML document, whose
    // elements know their content model, is checked the same way.
    STRING validateDocument(Document* document);
    // Deletes every validator and the schema documents they own.
    void clear();

    // The schema file for elements of the namespace that name no location: the
    // built-in schemas of XSLT 1.0 and of XML Schema, beside the program; empty for
    // any other namespace. Programs with schemas of their own answer for them first.
    virtual STRING getSchemaFile(const STRING& namespaceUri);

    // The folder of the running program, ending in '/'.
    static STRING programFolder();

protected:
    // Reads the schema at a location that is not on the web: written as the document
    // names it, resolved to the local file it names there. Null when there is none.
    // The manager reads the file; programs that keep schemas elsewhere look there first.
    virtual std::unique_ptr<Document> readSchema(const STRING& written, const STRING& resolved);

private:
    struct Source;
    static bool beginsNamespace(const XmlContainer* element, bool top);
    // Loads the schema of the namespace that begins at the element and gives it the
    // element (with typeChildren, also what stands below it; else the caller's walk
    // types that); first receives the first schema file, problem the first failure.
    void attach(XmlContainer* element, const STRING& fileName, bool typeChildren, STRING& first);
    // The validator of a schema location (loaded on the first request), null when it
    // cannot be loaded.
    SchemaValidator* validatorFor(const Source& source);
    // The bytes at an allowed web location, fetched once per manager; nullopt when it
    // is not allowed or cannot be fetched.
    std::optional<std::string> fetchOnce(const STRING& url);
    // The fetcher that the includes of a schema from the web are read through.
    FetchedSchema fetchInclude(const STRING& base, const STRING& schemaLocation);

    WebAccess web;
    std::map<std::string, std::unique_ptr<SchemaValidator>> validators; // null: not loaded
    std::map<std::string, std::optional<std::string>> fetched;
    STRING problem; // the first schema of the last loadSchemas that was not loaded
};

} // namespace qor::xml
