#pragma once
// File items read as documents: the stored content of a file's current version, an
// XML, XSL or XSD file parsed by its repository path, the text of a CSS file, and the
// stored file that holds a style sheet named by a repository path. The program
// installs loadXmlDocument and resolveStyleSheetPath as the XML editing's hooks
// (qor/xml/xml_hooks.h).

#include <memory>

#include "Source/Ledra/repository/files/file_item.h"
#include "qor/xml/node.h"

// The whole stored file of the file's current version, as text. qor::OpenReadError
// when the stored file is missing; the errors of getStoragePath.
qor::STRING getStoredContent(THE_FILE& file);

// The current version of the file item at the repository path ("\" and the names from
// the volume root down) parsed as XML, its white space below the top level dropped,
// when the item's MIME type is "text/xml", "text/xsl" or "text/xsd"; the document's
// file name is the item's path. Parse problems are dropped with the parser; the
// document holds what could be read. Null for a path that names no such file item.
// The errors of getStoredContent.
std::unique_ptr<qor::xml::Document> loadXmlDocument(const qor::STRING& path);
// The same for a file item at hand (no lookup of its path).
std::unique_ptr<qor::xml::Document> loadXmlDocumentOf(THE_FILE& file);

// The stored content when the file's MIME type is "text/css", else an empty text
// (nothing read).
qor::STRING getCssText(THE_FILE& file);

// getCssText of the file item at the repository path; empty when none is there.
qor::STRING loadCssText(const qor::STRING& path);

// For a file item of MIME type "text/css" at the repository path, the path of its
// current version's stored file; for another file item an empty text; where no file
// item is found, the path itself (a local file then).
qor::STRING resolveStyleSheetPath(const qor::STRING& path);
