/*
 * Turns file items into text, parsed XML or a storage path, depending on the item's MIME type.
 * Functions given a repository path find the item through fileAt and test its pointer before using
 * it. Text and XML both come from getStoredContent, which reads the stored file on each call; no
 * content is kept here between calls.
 */
#include "Source/Ledra/repository/files/file_xml.h"

#include <sstream>
#include <string>
#include <string_view>

#include "Source/Ledra/repository/items/item_loader.h"
#include "qor/xml/parser.h"

using qor::STRING;

namespace {

// The MIME types read as XML documents.
constexpr std::string_view xmlMimeTypes[] = {"text/xml", "text/xsl", "text/xsd"};
constexpr std::string_view cssMimeType = "text/css";

bool hasMimeType(const THE_FILE& file, std::string_view mimeType)
{
    // The match is exact: "TEXT/XML" or a type followed by a charset parameter does not count as
    // "text/xml".
    return std::string_view(file.mimeType.getText(), file.mimeType.getLength()) == mimeType;
}

// The file item at the repository path, or null.
qor::SharedObjectPointer<THE_FILE> fileAt(const STRING& path)
{
    const ItemPointer item = loadItemByPath(path);
    // The cast gives null for a null item as well as for an item of another kind, so callers need
    // one test.
    auto* file = dynamic_cast<THE_FILE*>(item.get());
    return qor::SharedObjectPointer<THE_FILE>(file);
}

} // namespace

STRING getStoredContent(THE_FILE& file)
{
    STRING content;
    content.readFromFile(getStoragePath(file, 0).getText());
    return content;
}

std::unique_ptr<qor::xml::Document> loadXmlDocument(const STRING& path)
{
    const qor::SharedObjectPointer<THE_FILE> file = fileAt(path);
    return file ? loadXmlDocumentOf(*file) : nullptr;
}

std::unique_ptr<qor::xml::Document> loadXmlDocumentOf(THE_FILE& file)
{
    bool isXml = false;
    for (std::string_view mimeType : xmlMimeTypes)
        isXml = isXml || hasMimeType(file, mimeType);
    if (!isXml)
        return nullptr;
    const STRING content = getStoredContent(file);
    // Passing the length keeps zero bytes in the content; a plain C string would end at the first
    // one.
    std::istringstream input(std::string(content.getText(), content.getLength()));
    STRING name = getItemPath(file);
    name.replaceChar('/', '\\');
    qor::xml::Parser parser(input, name);
    return parser.readFile(false);
}

STRING getCssText(THE_FILE& file)
{
    return hasMimeType(file, cssMimeType) ? getStoredContent(file) : STRING();
}

STRING loadCssText(const STRING& path)
{
    const qor::SharedObjectPointer<THE_FILE> file = fileAt(path);
    return file ? getCssText(*file) : STRING();
}

STRING resolveStyleSheetPath(const STRING& path)
{
    const qor::SharedObjectPointer<THE_FILE> file = fileAt(path);
    if (!file)
        return path;
    return hasMimeType(*file, cssMimeType) ? getStoragePath(*file, 0) : STRING();
}
