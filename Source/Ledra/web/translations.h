#pragma once
// A new translation of a multi-language document, started from one it has.

#include <vector>

#include "Source/Ledra/repository/files/file_item.h"

// The document's translations, in display order.
std::vector<qor::SharedObjectPointer<THE_FILE>> translationsOf(THE_ITEM& document);

// A copy of the translation below the document under the name (its own record whose
// version 1 shares the translation's stored file), stored; the copy. ItemError
// "Translation exists: " and the name when the document has a child of that name,
// "Illegal item name: " for an empty one; the failures of copyTo.
ItemPointer makeTranslation(THE_ITEM& document, THE_FILE& from, const qor::STRING& name);
