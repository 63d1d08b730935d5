#pragma once
// Where the result of a transformation goes: an HTML result as "result.html" in the
// private temporary folder to the desktop's application, an XML result as
// "result.xml" there to the editor program Tavel beside this program, as Tavel's own
// Transform does.

#include "qor/string.h"

namespace qor::xml {
class Document;
class Transformator;
}

// Hands the transformator's result on; nothing for a result of another method (text)
// or none. The file system's errors of the writing.
void showTransformResult(qor::xml::Transformator& transformator);

// Transforms the document by its "text/xsl" stylesheet and hands the result on: the
// href as written is asked of the repository first (loadXmlDocument), else the
// absolute href (the editor's) is read as a file. No stylesheet, no file there, no
// stylesheet root: nothing happens. The transformation's and the writing's errors.
void transformDocument(qor::xml::Document& source, const qor::STRING& absoluteHref);
