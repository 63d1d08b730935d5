#pragma once
// Replacing a memo's text by a text whose lines end in any of the usual ways.

#include "qor/string.h"

class QPlainTextEdit;

namespace qor::vcl {

// The memo's text becomes the text split at line feeds, with a carriage return at the
// start or end of each line dropped, the lines joined again with the memo's line
// break: "a\r\nb\n\rc\n" gives the lines a, b, c and an empty last line.
void setControlText(QPlainTextEdit& control, const STRING& text);

} // namespace qor::vcl
