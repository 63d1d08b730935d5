/*
 * Binds the two subtree walks to the job interface: each constructor stores the root in the
 * inherited item and its own argument in a const member, and perform reads both later.
 */
#include "Source/Ledra/client/search/attributes_jobs.h"

THREAD_CAT_ADD_APPLY_DOWN::THREAD_CAT_ADD_APPLY_DOWN(const ItemPointer& root, const PageSnapshot& page) : page(page)
{
    item = root;
}

const char* THREAD_CAT_ADD_APPLY_DOWN::getTitle() const { return "Add Category"; }

void THREAD_CAT_ADD_APPLY_DOWN::perform()
{
    // A job made with a null root ends without doing anything.
    if (item)
        addCategoryDown(*item, page);
}

THREAD_CAT_REMOVE_APPLY_DOWN::THREAD_CAT_REMOVE_APPLY_DOWN(const ItemPointer& root, int32_t categoryId)
    : categoryId(categoryId)
{
    item = root;
}

const char* THREAD_CAT_REMOVE_APPLY_DOWN::getTitle() const { return "Remove Category"; }

void THREAD_CAT_REMOVE_APPLY_DOWN::perform()
{
    if (item)
        removeCategoryDown(*item, categoryId);
}
