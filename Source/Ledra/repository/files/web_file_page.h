#pragma once
// The web page of an item that lies inside a web folder, or of a folder there: the
// nearest web folder exports it, into its own local directory or into the temporary directory.

#include "Source/Ledra/repository/folders/local_folder.h"

// The nearest web folder among the item's ancestors (parent, its parent and so on; the
// item itself is not one of them); null when there is none. A parent cycle ends the
// search.
qor::SharedObjectPointer<THE_WEB_FOLDER> findWebFolderAbove(const THE_ITEM& item);

// What that web folder's exportItem returns for the item (the path of the produced
// file), with the flag and the MIME type text; empty when the item lies in no web
// folder. The failures of the export.
qor::STRING generateWebFilePage(THE_ITEM& item, bool toTemporary, qor::STRING& mimeType);

// The index page of a folder: exportFolderIndex of the item itself when it is a web
// folder, else of the nearest web folder above it, with the flag and the MIME type
// text; empty when there is none. The failures of the export.
qor::STRING generateWebFolderPage(THE_ITEM& item, bool toTemporary, qor::STRING& mimeType);
