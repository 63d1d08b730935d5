#pragma once
// The page layout of a web folder: "folder.xsl" and "page.xsl" in the folder, written
// from the program's two templates with the place of the menu and the site's title as
// their top-level parameters "layout" and "title", from which the next run presets
// itself.

#include "Source/Ledra/repository/items/item.h"
#include "qor/string.h"

// The menu's place: "left", "top" or "none".
constexpr const char* webMenuLeft = "left";
constexpr const char* webMenuTop = "top";
constexpr const char* webMenuNone = "none";

struct WebLayout {
    qor::STRING layout = webMenuLeft;
    qor::STRING title;
};

// The two stylesheets' names in the web folder.
constexpr const char* webFolderStylesheet = "folder.xsl";
constexpr const char* webPageStylesheet = "page.xsl";

// The choices saved in the folder's "page.xsl" (read with getStoredContent), else in
// its "folder.xsl"; the defaults (left, no title) without either or a parameter. An
// unknown place reads as left.
WebLayout readWebLayout(THE_ITEM& web);

// Writes both stylesheets: a missing one is created, existing ones get a new version
// only when the user can reserve both (reserved, then checked in with the new
// text). ItemError with the reservation's text ("Reserved by ...") or "Item
// cannot be reserved" before anything changes; the failures of storing the files.
void writeWebLayout(THE_ITEM& web, const WebLayout& choice);

// The template's text with the choices put in (for the tests and the wizard alike).
qor::STRING webStylesheetText(const char* name, const WebLayout& choice);
