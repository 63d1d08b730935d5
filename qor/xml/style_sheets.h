#pragma once
// The style sheets of a shown document: reading a sheet file, and the order in which
// the editing forms give a document its rules before the viewer draws it.

#include <functional>

#include "qor/string.h"
#include "qor/xml/css_rules.h"

namespace qor::xml {

class Document;

// The sheet that the editing forms read beside the program (their default rules, read
// once) and beside each document.
inline constexpr const char* editorStyleSheetName = "editor.css";

// Appends the rules of the sheet file and answers true, when the name is a regular
// file (a link to one included) that can be read. Anything else adds nothing and
// answers false: a missing name, a folder, a pipe or a device (whose reading might
// never end), a file that cannot be read.
bool readCssFile(css::Rules& rules, const STRING& fileName);

// Gives the document its rules and computes its styles, as the editing forms do when
// a document is shown or its xml-stylesheet instruction changes: the rules and every
// node's styles are discarded; copies of defaultRules come first, then the rules of
// editor.css beside the document, then those of the sheet that the xml-stylesheet
// instruction names (relative to the document) when its type is "text/css"; later
// sheets win ties. When there are rules, the root's styles are computed for the
// screen. A document without a file name has nothing beside it: only an absolute
// instruction href is read for it.
//
// resolve, when given, answers for the instruction's href (as written) the file to
// read its CSS from, relative to the document as the href would be; empty: none.
using StyleSheetResolver = std::function<STRING(const STRING& href)>;
void applyEditorStyleSheets(Document& document, const css::Rules& defaultRules,
                            const StyleSheetResolver& resolve = {});

} // namespace qor::xml
