/*
 * Flattens a tree of XML schemas into one by moving nodes between documents. loadSchemaIncludes
 * starts a run whose resolve and read call each other: read obtains a schema and has resolve
 * flatten it, then resolve moves its children to where the include stood. The list of seen
 * locations and the read count are shared by the whole run, while the depth is passed down.
 * copySchema serves a schema embedded in another document, and both paths use copyDeclarations to
 * keep prefixes bound after a node leaves its ancestors.
 */
#include "qor/xml/schema_document.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qor/exceptions.h"
#include "qor/xml/parser.h"

namespace qor::xml {

namespace {

bool isNamespaceDeclaration(const STRING& name)
{
    return CI_STRING(name) == "xmlns" || CI_STRING(getNamePrefix(name)) == "xmlns";
}

// Names compare without regard to case, so a target that has "xmlns:T" counts as already having
// "xmlns:t".
bool hasAttribute(const Element* node, const STRING& name)
{
    const uint32_t count = node->getNumAttributes();
    for (uint32_t i = 0; i < count; ++i)
        if (CI_STRING(node->getAttributeNameAt(i)) == name)
            return true;
    return false;
}

// Gives target every namespace declaration of source that it does not make itself.
void copyDeclarations(const Element* source, Element* target)
{
    const uint32_t count = source->getNumAttributes();
    for (uint32_t i = 0; i < count; ++i) {
        const STRING name = source->getAttributeNameAt(i);
        if (isNamespaceDeclaration(name) && !hasAttribute(target, name))
            target->setStringAttribute(name, source->getAttributeValueAt(i));
    }
}

bool isInclude(const Element* node) { return isSchemaElement(node, "include") || isSchemaElement(node, "import"); }

bool namesScheme(const STRING& location) { return location.searchText("://") >= 0; }

// A path without "." and ".." steps, so that one file has one name.
STRING normalPath(const STRING& path)
{
    // Works on the text alone: "/a/./b/../c.xsd" becomes "/a/c.xsd" without a look at the disk, so
    // symbolic links are not followed. The new string has lost the character set, which is put
    // back next.
    STRING normal(std::filesystem::path(path.getText()).lexically_normal().string().c_str());
    normal.setCharSet(path.getCharSet());
    return normal;
}

// A local schema file: an absolute path as it stands, a relative one beside the base.
FetchedSchema readLocalSchema(const STRING& base, const STRING& location)
{
    FetchedSchema fetched;
    if (namesScheme(location))
        return fetched;
    const int slash = base.searchCharBackwards('/');
    // With base "/a/b/main.xsd", "../t.xsd" becomes "/a/b/../t.xsd" and then "/a/t.xsd". A base
    // without a slash leaves the location relative to the working directory.
    fetched.location =
        normalPath(location.beginsWith("/") || slash < 0 ? location : base.leftString(slash + 1) + location);
    try {
        Parser parser(fetched.location);
        fetched.document = parser.readFile(false);
    } catch (const LibraryException&) {
        fetched.document.reset(); // cannot be read: nothing included
    }
    return fetched;
}

// One loadSchemaIncludes: the schemas read so far, by location.
class IncludeRun {
public:
    IncludeRun(const SchemaFetcher& fetcher, const STRING& base) : fetcher(fetcher)
    {
        seen.push_back(key(isWebLocation(base) ? base : normalPath(base)));
    }

    void resolve(const STRING& base, XmlContainer* schemaRoot, int depth)
    {
        // Told while the children stand in the schema: their prefixes are declared there.
        std::vector<bool> includes;
        for (uint32_t i = 0; i < schemaRoot->getNumObjects(); ++i)
            includes.push_back(isInclude(schemaRoot->getElement(i)));
        if (std::find(includes.begin(), includes.end(), true) == includes.end())
            return;

        // The children are taken off and put back in order, each include replaced by
        // the declarations it brings.
        std::vector<std::unique_ptr<Element>> children = takeChildren(schemaRoot);
        for (std::size_t i = 0; i < children.size(); ++i) {
            std::unique_ptr<Element>& child = children[i];
            if (!includes[i]) {
                schemaRoot->addObject(child.release(), true);
                continue;
            }
            // The included document lives only for this pass of the loop, so its children must be
            // moved out, with the declarations of their root, before it is destroyed. An include
            // element itself stays in children and is freed with it.
            const std::unique_ptr<Document> included = read(base, *child, depth);
            if (!included)
                continue;
            XmlContainer* includedRoot = included->getRoot();
            for (std::unique_ptr<Element>& declaration : takeChildren(includedRoot)) {
                copyDeclarations(includedRoot, declaration.get());
                schemaRoot->addObject(declaration.release(), true);
            }
        }
    }

private:
    static std::string key(const STRING& location) { return std::string(location.getText()); }

    static std::vector<std::unique_ptr<Element>> takeChildren(XmlContainer* container)
    {
        std::vector<std::unique_ptr<Element>> children;
        // Taken from the last to the first, then reversed, so that the flags in includes still
        // match by index.
        while (container->getNumObjects() > 0)
            children.emplace_back(container->removeObjectAt(container->getNumObjects() - 1));
        std::reverse(children.begin(), children.end());
        return children;
    }

    // The schema an include names, its own includes resolved; null when none is read.
    std::unique_ptr<Document> read(const STRING& base, const Element& include, int depth)
    {
        const STRING location = include.getAttribute("schemaLocation");
        if (location.isEmpty() || depth >= includeDepth || count >= includeCount)
            return nullptr;
        // Counted before the read, so failed and repeated includes also use up the limit.
        ++count;
        FetchedSchema fetched;
        if (!isWebLocation(base))
            fetched = readLocalSchema(base, location);
        else if (fetcher)
            fetched = fetcher(base, location);
        if (!fetched.document)
            return nullptr;
        const std::string where = key(fetched.location);
        // Checked only after the read, because the resolved location comes with the result. Two
        // schemas that include the same third one get its declarations once, where they are first
        // met.
        if (std::find(seen.begin(), seen.end(), where) != seen.end())
            return nullptr;
        seen.push_back(where);
        XmlContainer* root = fetched.document->getRoot();
        if (!root || !isSchemaElement(root, "schema"))
            return nullptr;
        // The location was recorded before this descent, which is what stops a loop such as A, B,
        // A.
        resolve(fetched.location, root, depth + 1);
        return std::move(fetched.document);
    }

    // Held by reference, so the fetcher must outlive the run.
    const SchemaFetcher& fetcher;
    std::vector<std::string> seen;
    int count = 0;
};

} // namespace

bool isSchemaElement(const Element* node, const char* localName)
{
    // A null node fails the cast and gives false.
    return dynamic_cast<const Any*>(node) && node->getLocalName() == localName &&
           node->getNamespace() == xmlSchemaNamespace;
}

bool isWebLocation(const STRING& location) { return location.beginsWithI("http://") || location.beginsWithI("https://"); }

std::unique_ptr<Document> copySchema(const Element* schemaRoot, const STRING& location)
{
    auto document = std::make_unique<Document>(location);
    std::unique_ptr<Element> copy(schemaRoot->clone());
    document->addObject(copy.get(), true);
    Element* placed = copy.release(); // the document's now
    // Goes from the nearest ancestor outwards, and copyDeclarations never overwrites: if the
    // parent binds a prefix to "urn:a" and the grandparent binds it to "urn:b", the copy gets
    // "urn:a".
    for (const Element* scope = schemaRoot->parent; scope; scope = scope->parent)
        copyDeclarations(scope, placed);
    return document;
}

void loadSchemaIncludes(const STRING& baseLocation, XmlContainer* schemaRoot, const SchemaFetcher& fetcher)
{
    if (!schemaRoot)
        return;
    IncludeRun run(fetcher, baseLocation);
    run.resolve(baseLocation, schemaRoot, 0);
}

} // namespace qor::xml
