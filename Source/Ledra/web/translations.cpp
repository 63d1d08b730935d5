/*
 * Picks a document's translations out of its children by their type, and adds one by copying an
 * existing file below the document once the new name has passed its checks.
 */
#include "Source/Ledra/web/translations.h"

#include "Source/Ledra/repository/items/item_loader.h"

std::vector<qor::SharedObjectPointer<THE_FILE>> translationsOf(THE_ITEM& document)
{
    std::vector<qor::SharedObjectPointer<THE_FILE>> translations;
    const ItemList& children = document.loadChildren();
    // Children of other types are skipped, so the result may be shorter than the child list, or
    // empty.
    for (uint32_t i = 0; i < children.size(); ++i)
        if (auto* translation = dynamic_cast<THE_LANGUAGE_ITEM*>(children[i].get()))
            translations.emplace_back(translation);
    return translations;
}

ItemPointer makeTranslation(THE_ITEM& document, THE_FILE& from, const qor::STRING& name)
{
    if (name.isEmpty())
        throw ItemError("Illegal item name: " + name);
    // Hidden children count too: the name is the document's, not the user's view of it.
    if (loadChildByName(document.ID, name))
        throw ItemError("Translation exists: " + name);
    CopyMap copies;
    return from.copyTo(copies, &document, false, false, name);
}
