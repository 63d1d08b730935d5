#pragma once
// The category apply-down jobs of the attributes window, under the progress window:
// THREAD_CAT_ADD_APPLY_DOWN gives a page's values to every item of a folder's subtree
// that lacks the category, THREAD_CAT_REMOVE_APPLY_DOWN takes a category from every
// item that holds it (the walks of attribute_values.h). The add job holds its own copy
// of the page's snapshot, taken on the GUI thread, so the worker touches no widget.

#include <cstdint>

#include "Source/Ledra/client/core/thread_ledra.h"
#include "Source/Ledra/search/attribute_values.h"

class THREAD_CAT_ADD_APPLY_DOWN : public ThreadLedra {
public:
    THREAD_CAT_ADD_APPLY_DOWN(const ItemPointer& root, const PageSnapshot& page);
    // "Add Category".
    const char* getTitle() const override;
    void perform() override;

    const PageSnapshot page;
};

class THREAD_CAT_REMOVE_APPLY_DOWN : public ThreadLedra {
public:
    THREAD_CAT_REMOVE_APPLY_DOWN(const ItemPointer& root, int32_t categoryId);
    // "Remove Category".
    const char* getTitle() const override;
    void perform() override;

    const int32_t categoryId;
};
