#pragma once
// What the tests of the forms that show the target browse tree share: finding a node
// by the item id it carries.

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdint>

#include "Source/Ledra/forms/target_browse_form.h"

namespace qor_test {

// The node of the tree that carries the id, or null.
inline QTreeWidgetItem* nodeCarrying(QTreeWidget* tree, int32_t id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (TTargetBrowseForm::nodeId(*it) == id)
            return *it;
    return nullptr;
}

} // namespace qor_test
