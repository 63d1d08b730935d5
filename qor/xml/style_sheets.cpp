#include "qor/xml/style_sheets.h"

#include <sstream>

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/node.h"

namespace qor::xml {

bool readCssFile(css::Rules& rules, const STRING& fileName)
{
    if (fileName.isEmpty())
        return false;
    std::string sheet;
    try {
        sheet = readRegularFile(fileName);
    } catch (const LibraryException&) {
        return false; // a sheet that cannot be read adds nothing
    }
    std::istringstream in(sheet);
    rules.readCss(in, false);
    return true;
}

namespace {

// A file named relative to the document; empty when the document has no file to be
// relative to and the name is not absolute.
STRING besideDocument(const Document& document, const STRING& name)
{
    if (document.fileName.isEmpty() && !name.beginsWith("/"))
        return STRING();
    return makeFullPath(document.fileName, name);
}

} // namespace

void applyEditorStyleSheets(Document& document, const css::Rules& defaultRules, const StyleSheetResolver& resolve)
{
    document.cssRules.clear();
    document.clearStyles();
    document.cssRules.addElements(defaultRules.getStorage(), defaultRules.size());
    if (!document.fileName.isEmpty())
        readCssFile(document.cssRules, besideDocument(document, editorStyleSheetName));
    STRING type;
    const STRING href = document.getStyleSheet(type);
    if (type == "text/css" && !href.isEmpty()) {
        const STRING sheet = resolve ? resolve(href) : href;
        if (!sheet.isEmpty())
            readCssFile(document.cssRules, besideDocument(document, sheet));
    }
    if (document.cssRules.size() == 0)
        return;
    if (const XmlContainer* root = document.getRoot())
        document.computeStyles(root, css::screenMedium);
}

} // namespace qor::xml
