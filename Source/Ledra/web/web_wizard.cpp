/*
 * Builds, reads back and stores the two stylesheets that carry a web folder's layout. Writing
 * starts from one shared template, fills its placeholders with the content part and the escaped
 * choices, and stores the text through a working file in the temporary folder. Reading parses a
 * stored stylesheet and takes the same two parameters out of it, so the stylesheets are themselves
 * the saved settings and no separate record exists. Both directions send the place through the
 * same check. A parameter renamed in the template must be renamed in the reader too, or the saved
 * choices are no longer found.
 */
#include "Source/Ledra/web/web_wizard.h"

#include <sstream>
#include <string>
#include <string_view>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/file_xml.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/web/web_services.h"
#include "qor/file.h"
#include "qor/xml/parser.h"
#include "qor/xml/xslt/transformator.h"

using qor::STRING;

namespace {

using FilePointer = qor::SharedObjectPointer<THE_FILE>;

// What both templates share: the parameters, the menu read from the run's menu
// (document('menu.xml')) and the page frame that places it.
constexpr std::string_view sharedTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:l="@NS@" exclude-result-prefixes="l">
<xsl:output method="html"/>
<xsl:param name="layout">@LAYOUT@</xsl:param>
<xsl:param name="title">@TITLE@</xsl:param>
<xsl:template name="menu">
<ul class="menu"><xsl:for-each select="document('menu.xml')/l:menu/l:entry"><li><a href="{@href}"><xsl:value-of select="@name"/></a></li></xsl:for-each></ul>
</xsl:template>
<xsl:template match="/">
<html><head><title><xsl:value-of select="$title"/></title></head><body>
<h1 class="site"><xsl:value-of select="$title"/></h1>
<xsl:choose>
<xsl:when test="$layout = 'left'"><table><tr><td class="menu-left"><xsl:call-template name="menu"/></td><td class="content"><xsl:call-template name="content"/></td></tr></table></xsl:when>
<xsl:when test="$layout = 'top'"><div class="menu-top"><xsl:call-template name="menu"/></div><div class="content"><xsl:call-template name="content"/></div></xsl:when>
<xsl:otherwise><div class="content"><xsl:call-template name="content"/></div></xsl:otherwise>
</xsl:choose>
</body></html>
</xsl:template>
@CONTENT@
</xsl:stylesheet>
)";

// A folder's page: its name and its children's names.
constexpr std::string_view folderContent = R"(<xsl:template name="content">
<h2><xsl:value-of select="*/@name"/></h2>
<ul class="children"><xsl:for-each select="*/*[@name]"><li><xsl:value-of select="@name"/></li></xsl:for-each></ul>
</xsl:template>)";

// A page: its title, its text and its links.
constexpr std::string_view pageContent = R"(<xsl:template name="content">
<h2><xsl:value-of select="/page/title"/></h2>
<xsl:for-each select="/page/p"><p><xsl:value-of select="."/></p></xsl:for-each>
<xsl:for-each select="/page/link"><p><a href="{@href}"><xsl:value-of select="."/></a></p></xsl:for-each>
<xsl:for-each select="/page/l:language"><a class="language" href="{@href}"><xsl:value-of select="@name"/></a></xsl:for-each>
</xsl:template>)";

// Quotes stay as they are because the values are put between tags, not into attributes. A title of
// "A & B" is stored as "A &amp; B", and parsing the stylesheet turns it back into "A & B".
std::string escaped(const STRING& value)
{
    std::string out;
    for (const char c : std::string_view(value.getText(), value.getLength())) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

void replaceAll(std::string& text, std::string_view what, const std::string& by)
{
    // The search goes on behind the inserted text, so a value that contains its own placeholder is
    // not replaced again and cannot loop forever. With "top" put in for "@LAYOUT@" at position p,
    // the next search starts at p + 3.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
}

// Used on reading and on writing, so a hand-edited stylesheet or a caller's odd value such as
// "side" ends up as "left" both ways.
STRING knownPlace(const STRING& layout)
{
    return layout == webMenuTop || layout == webMenuNone ? layout : STRING(webMenuLeft);
}

// Null when there is no such child and also when the child is not a file; callers treat both as a
// missing stylesheet.
FilePointer fileIn(THE_ITEM& web, const char* name)
{
    return FilePointer(dynamic_cast<THE_FILE*>(loadChildByName(web.ID, name).get()));
}

// The parameters of a stylesheet's top level into the choice.
bool readParameters(THE_FILE& file, WebLayout& choice)
{
    // Parses the stored content, not a working copy on disk; the item path goes along as the
    // document's name.
    const STRING content = getStoredContent(file);
    std::istringstream input(std::string(content.getText(), content.getLength()));
    qor::xml::Parser parser(input, getItemPath(file));
    const std::unique_ptr<qor::xml::Document> document = parser.readFile(false);
    qor::xml::Element* root = document ? document->findElement("stylesheet", qor::xml::xsltNamespace) : nullptr;
    if (!root)
        return false;
    qor::xml::XmlArray parameters;
    root->getChildElements(parameters, "param", qor::xml::xsltNamespace);
    // One of the two parameters is enough for true; the other then keeps the value the choice came
    // in with. On false the choice is untouched, so the caller can pass it on to the next file.
    bool found = false;
    // Other parameters are passed over, and of several with the same name the last one counts.
    for (uint32_t i = 0; i < parameters.size(); ++i) {
        const STRING name = parameters[i]->getAttribute("name");
        if (name == "layout") {
            choice.layout = knownPlace(parameters[i]->getValue(qor::xml::plainOutput));
            found = true;
        } else if (name == "title") {
            choice.title = parameters[i]->getValue(qor::xml::plainOutput);
            found = true;
        }
    }
    return found;
}

} // namespace

STRING webStylesheetText(const char* name, const WebLayout& choice)
{
    // The order matters: the title, the only free text, goes in last, so placeholder-like text in
    // it, such as "@LAYOUT@", stays plain text. The layout is reduced to a known place before it
    // goes in.
    std::string text(sharedTemplate);
    // Compared as text, since comparing the two pointers would depend on where the strings lie.
    // Any name but the folder stylesheet's gets the page content.
    replaceAll(text, "@CONTENT@", std::string(std::string_view(name) == webFolderStylesheet ? folderContent : pageContent));
    replaceAll(text, "@NS@", webContentNamespaceUri);
    replaceAll(text, "@LAYOUT@", escaped(knownPlace(choice.layout)));
    replaceAll(text, "@TITLE@", escaped(choice.title));
    return STRING(text.c_str());
}

WebLayout readWebLayout(THE_ITEM& web)
{
    WebLayout choice;
    // The first file with either parameter decides alone: when "page.xsl" has a layout but no
    // title, the title stays empty and "folder.xsl" is not asked.
    for (const char* name : {webPageStylesheet, webFolderStylesheet})
        if (const FilePointer file = fileIn(web, name); file && readParameters(*file, choice))
            break;
    return choice;
}

void writeWebLayout(THE_ITEM& web, const WebLayout& choice)
{
    const char* names[] = {webFolderStylesheet, webPageStylesheet};
    FilePointer existing[2];
    // Both or neither: every refusal comes before the first change.
    for (int i = 0; i < 2; ++i) {
        existing[i] = fileIn(web, names[i]);
        // A missing file passes here, as it will be created and needs no reservation.
        if (existing[i] && !existing[i]->canReserve())
            throw ItemError(existing[i]->reservedBy != 0 ? reservedByText(*existing[i]) : STRING("Item cannot be reserved"));
    }
    // The web folder's ID is part of the path, so the working files of two web folders do not mix.
    const STRING folder = getTempDirectory() + "wizard-" + STRING(std::to_string(web.ID).c_str()) + "/";
    qor::makePath(folder + names[0]);
    for (int i = 0; i < 2; ++i) {
        const STRING path = folder + names[i];
        const STRING text = webStylesheetText(names[i], choice);
        // The text must be on disk before the branches below, since both the check-in and the new
        // item are given this path. Mode 0600 keeps it to the user.
        qor::replaceFile(path, std::string_view(text.getText(), text.getLength()), 0600, 0);
        if (existing[i]) {
            THE_FILE& file = *existing[i];
            // Reserved and checked in with the new text: a cancel after the version
            // would find the working copy changed against it and ask.
            file.reserve(0);
            file.save();
            file.checkIn(false, "", path, true);
        } else {
            // Name, parent and source path are all set before the one save that stores the item.
            const ItemPointer item = createItemOfType(ItemKind::file, 0);
            auto& file = dynamic_cast<THE_FILE&>(*item);
            file.setName(names[i]);
            file.PARENTID = web.ID;
            file.sourcePath = path;
            file.save();
        }
        qor::removeFile(path);
    }
}
