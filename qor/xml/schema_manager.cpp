#include "qor/xml/schema_manager.h"

#include <exception>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "qor/number_text.h"
#include "qor/xml/parser.h"

namespace qor::xml {

namespace {

std::string bytesOf(const STRING& text) { return std::string(text.getText(), static_cast<std::size_t>(text.getLength())); }

STRING textOf(const std::string& bytes, const STRING& like)
{
    STRING text(bytes.c_str());
    text.setCharSet(like.getCharSet());
    return text;
}

bool isText(const Element* node) { return isNodeOf<PCData>(node) || isNodeOf<CData>(node); }

bool isBlank(const STRING& text)
{
    const int length = text.getLength();
    for (int i = 0; i < length; ++i) {
        const char c = text.charAt(i);
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

// An element with a tag that may hold others: what the schemas describe.
XmlContainer* elementOf(Element* node)
{
    auto* container = dynamic_cast<XmlContainer*>(node);
    STRING made;
    return container && !tagOf(container, made).isEmpty() ? container : nullptr;
}

// The local path of a file: URL ("file:///a", "file://localhost/a", "file:/a"), its
// %-escapes decoded; empty for one that names another host.
std::string filePath(std::string url)
{
    url.erase(0, 5); // "file:"
    if (url.rfind("//localhost/", 0) == 0)
        url.erase(0, 11);
    else if (url.rfind("///", 0) == 0)
        url.erase(0, 2);
    else if (url.rfind("//", 0) == 0)
        return std::string();
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && hexDigitValue(url[i + 1]) >= 0 && hexDigitValue(url[i + 2]) >= 0) {
            path += static_cast<char>(hexDigitValue(url[i + 1]) * 16 + hexDigitValue(url[i + 2]));
            i += 2;
        } else {
            path += url[i];
        }
    }
    return path;
}

// A web location seen from base: an absolute URL as it stands, "/x" on base's host,
// anything else beside base.
STRING webLocation(const STRING& base, const STRING& location)
{
    if (isWebLocation(location))
        return location;
    const std::string text = bytesOf(base);
    const std::size_t hostStart = text.find("://") + 3;
    if (location.beginsWith("/"))
        return textOf(text.substr(0, text.find('/', hostStart)), base) + location;
    const std::size_t slash = text.rfind('/');
    return textOf(text.substr(0, slash >= hostStart ? slash + 1 : text.size()), base) +
           (slash >= hostStart ? "" : "/") + location;
}

// Whether the element declares the namespace of its own prefix.
bool declaresOwnPrefix(const Element* element, const STRING& tag)
{
    const std::string_view prefix = prefixOf(tag);
    const uint32_t count = element->getNumAttributes();
    for (uint32_t i = 0; i < count; ++i) {
        const STRING name = element->getAttributeNameAt(i);
        const std::string_view text(name.getText(), static_cast<std::size_t>(name.getLength()));
        if (!text.starts_with("xmlns"))
            continue;
        const std::string_view rest = text.substr(5);
        if (prefix.empty() ? rest.empty() : rest.size() == prefix.size() + 1 && rest[0] == ':' && rest.ends_with(prefix))
            return !element->getAttributeValueAt(i).isEmpty();
    }
    return false;
}

// A plain element of a document read as XML: its schema questions go to its own
// validator, as its class would pass them on, without looking for it.
bool isPlainTyped(const Element* node) { return node->validator && typeid(*node) == typeid(Any); }

// Whether the parent may hold the child. A parent outside every schema asks none, but
// a child in another prefix is still judged by the schema of its nearest ancestor with
// that prefix, as the schema's validator judges such a child.
bool isAllowed(const XmlContainer* parent, Element* child)
{
    if (isPlainTyped(parent))
        return parent->validator->isValidChild(parent, child);
    if (!parent->isValidChild(child))
        return false;
    STRING madeTag, madeParentTag;
    const STRING& tag = tagOf(child, madeTag);
    if (tag.isEmpty() || prefixOf(tag) == prefixOf(tagOf(parent, madeParentTag)) ||
        parent->findValidator(parent->getPrefix()))
        return true;
    const STRING prefix = child->getPrefix();
    const XmlContainer* ancestor = parent->findAncestorWithPrefix(prefix);
    Validator* judge = ancestor ? ancestor->findValidator(prefix) : nullptr;
    return !judge || judge->isValidChild(parent, child);
}

std::unique_ptr<Document> parse(const std::string& bytes, const STRING& name)
{
    std::istringstream input(bytes);
    Parser parser(input, name);
    return parser.readFile(false);
}

} // namespace

// One schema location as a node names it: as written, where it was resolved to (empty
// when it names nothing this manager reads) and whether that is a web location.
struct SchemaManager::Source {
    STRING written;
    STRING resolved;
    bool web = false;

    Source(const STRING& location, const STRING& fileName) : written(location)
    {
        if (isWebLocation(location)) {
            resolved = location;
            web = true;
        } else if (location.beginsWithI("file:")) {
            const std::string path = filePath(bytesOf(location));
            if (!path.empty())
                resolved = local(textOf(path, location), fileName);
        } else if (location.searchText("://") < 0) {
            resolved = local(location, fileName);
        }
    }

    // The path of a local file: relative ones in the folder of fileName, made absolute
    // when there is a file name.
    static STRING local(const STRING& path, const STRING& fileName)
    {
        namespace fs = std::filesystem;
        if (fileName.isEmpty() || path.beginsWith("/"))
            return path;
        std::error_code failed;
        fs::path folder = fs::absolute(fs::path(fileName.getText()), failed).parent_path();
        return textOf((folder / path.getText()).lexically_normal().string(), path);
    }
};

SchemaManager::SchemaManager(WebAccess web) : web(std::move(web)) {}

SchemaManager::~SchemaManager() = default;

STRING SchemaManager::programFolder()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? STRING("./") : STRING((program.parent_path().string() + "/").c_str());
}

STRING SchemaManager::getSchemaFile(const STRING& namespaceUri)
{
    if (namespaceUri == xsltNamespace)
        return programFolder() + xsltSchemaFile;
    if (namespaceUri == xmlSchemaNamespace)
        return programFolder() + xmlSchemaSchemaFile;
    return STRING();
}

void SchemaManager::clear()
{
    validators.clear();
    fetched.clear();
}

std::optional<std::string> SchemaManager::fetchOnce(const STRING& url)
{
    if (!web.allows(url))
        return std::nullopt;
    auto [entry, added] = fetched.try_emplace(bytesOf(url));
    if (added) {
        try {
            entry->second = web.fetch(url);
        } catch (const std::exception&) {
            entry->second.reset(); // the fetch names its cause; here it is just not loaded
        }
    }
    return entry->second;
}

FetchedSchema SchemaManager::fetchInclude(const STRING& base, const STRING& schemaLocation)
{
    FetchedSchema include;
    include.location = webLocation(base, schemaLocation);
    if (const std::optional<std::string> bytes = fetchOnce(include.location))
        include.document = parse(*bytes, include.location);
    return include;
}

std::unique_ptr<Document> SchemaManager::readSchema(const STRING&, const STRING& resolved)
{
    // Refuses a folder, pipe or device without waiting on it.
    Parser parser(resolved);
    return parser.readFile(false);
}

SchemaValidator* SchemaManager::validatorFor(const Source& source)
{
    if (source.resolved.isEmpty())
        return nullptr;
    auto [entry, added] = validators.try_emplace(bytesOf(source.resolved));
    if (!added)
        return entry->second.get();
    std::unique_ptr<Document> document;
    try {
        if (source.web) {
            if (const std::optional<std::string> bytes = fetchOnce(source.resolved))
                document = parse(*bytes, source.resolved);
        } else {
            document = readSchema(source.written, source.resolved);
        }
    } catch (const std::exception&) {
        document.reset();
    }
    const XmlContainer* root = document ? document->getRoot() : nullptr;
    if (root && isSchemaElement(root, "schema"))
        entry->second = std::make_unique<SchemaValidator>(
            root, source.resolved,
            [this](const STRING& base, const STRING& location) { return fetchInclude(base, location); });
    return entry->second.get();
}

STRING SchemaManager::loadSchemas(Element* node, const STRING& fileName)
{
    problem = STRING();
    STRING first;
    std::vector<Element*> pending{node};
    while (!pending.empty()) {
        Element* current = pending.back();
        pending.pop_back();
        for (uint32_t i = current->getNumObjects(); i-- > 0;)
            if (elementOf(current->getElement(i)))
                pending.push_back(current->getElement(i));
        if (XmlContainer* element = elementOf(current))
            if (beginsNamespace(element, current == node))
                attach(element, fileName, true, first);
    }
    return first;
}

bool SchemaManager::beginsNamespace(const XmlContainer* element, bool top)
{
    // At the top, at a change of prefix, or where an element declares its own prefix anew.
    const XmlContainer* parent = element->parent;
    STRING madeTag, madeParentTag;
    const STRING& tag = tagOf(element, madeTag);
    const STRING& parentTag = parent ? tagOf(parent, madeParentTag) : madeParentTag;
    return top || parentTag.isEmpty() || prefixOf(parentTag) != prefixOf(tag) ||
           (element->getNumAttributes() > 0 && declaresOwnPrefix(element, tag));
}

void SchemaManager::attach(XmlContainer* element, const STRING& fileName, bool typeChildren, STRING& first)
{
    const STRING prefix = element->getPrefix();
    const XmlWithAttributes* naming = nullptr;
    const STRING location = element->findSchemaLocation(prefix, naming);
    const Source source = location.isEmpty() ? Source(getSchemaFile(element->getNamespace()), STRING())
                                             : Source(location, fileName);
    if (source.written.isEmpty())
        return;
    if (first.isEmpty())
        first = fileName.isEmpty() || source.resolved.isEmpty() ? source.written : source.resolved;
    if (SchemaValidator* validator = validatorFor(source)) {
        if (typeChildren)
            validator->attachToElement(element);
        else
            validator->attachToElementOnly(element);
    } else if (problem.isEmpty()) {
        const Element* where = naming ? naming : element;
        problem = "Schema not loaded: " + source.written + " " + where->getPath(true);
    }
}

STRING SchemaManager::validateDocument(Document* document)
{
    if (!document)
        return STRING();
    // One walk loads the schemas where namespaces begin and checks what it meets.
    problem = STRING();
    STRING first;

    // Every node in document order, so that the first problem is the first one met.
    std::vector<Element*> pending;
    for (uint32_t i = document->getNumObjects(); i-- > 0;)
        pending.push_back(document->getElement(i));
    while (!pending.empty()) {
        Element* node = pending.back();
        pending.pop_back();
        XmlContainer* parent = node->parent;
        if (isText(node)) {
            if (!isBlank(node->getValue(plainOutput)) && !parent->isValidChild(node))
                return "Invalid text within " + parent->getTag() + " " + parent->getPath(true);
            continue;
        }
        XmlContainer* element = elementOf(node);
        if (!element)
            continue; // comments, declarations, instructions
        if (beginsNamespace(element, false)) {
            attach(element, document->fileName, false, first);
            if (!problem.isEmpty())
                return problem;
        }
        if (!isAllowed(parent, element))
            return "Illegal child " + element->getPath(true);
        const uint32_t attributes = element->getNumAttributes();
        for (uint32_t a = 0; a < attributes; ++a) {
            const STRING name = element->getAttributeNameAt(a);
            const STRING value = element->getAttributeValueAt(a);
            if (isPlainTyped(element) ? !element->validator->isValidAttribute(element, name, value)
                                      : !element->isValidAttribute(name, value))
                return "Invalid attribute: " + name + "=\"" + value + "\" " + element->getPath(true);
        }
        for (uint32_t i = element->getNumObjects(); i-- > 0;)
            pending.push_back(element->getElement(i));
    }
    return STRING();
}

} // namespace qor::xml
