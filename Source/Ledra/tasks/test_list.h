#pragma once
// The child list that test folders and test protocols share: six columns (the order,
// the kind's icons, the name, the modification time, the assignee and the test
// status), the Status cell and the Status order. Which children carry a test status is
// the kind's own: below a test folder its protocols, below a protocol its steps.
//
// The test status of protocols and their steps (TEST_STATUS): negative is failed, 0
// (or NULL) untested, positive successful; the program writes only the three values
// named below.

#include <cstdint>
#include <optional>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_columns.h"

namespace TestStatus {
constexpr int32_t failed = -1;
constexpr int32_t untested = 0;
constexpr int32_t success = 1;
} // namespace TestStatus

// "failed" for a negative status, "success" for a positive one, else "untested".
const char* testStatusText(int32_t status);

namespace TestListColumn {
constexpr int order = 0;
constexpr int type = 1;
constexpr int name = 2;
constexpr int modified = 3;
constexpr int assignedTo = 4;
constexpr int status = 5;
constexpr int count = 6;
} // namespace TestListColumn

inline constexpr ItemColumn testListColumns[TestListColumn::count] = {
    {"Order", ColumnKind::order},       {"Type", ColumnKind::type},         {"Name", ColumnKind::name},
    {"Modified", ColumnKind::modified}, {"Assigned To", ColumnKind::assignedTo}, {"Status", ColumnKind::status},
};

// The Name column takes what remains.
inline constexpr int testListColumnWidths[TestListColumn::count] = {50, 50, 0, 120, 120, 80};

class THE_TEST_LIST : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;

    const ItemColumn* getColumns() override;
    int getColumnCount() override;
    const int* getDefaultColumnWidths() override;
    // Loads the children when they are not loaded and sorts them by sortColumn with
    // compareTestChildren; not stable.
    void sortChildren() override;
    // Order, Type, Name and Modified as THE_ITEM draws its own columns of those
    // kinds; the assignee's name; the word of a child's test status, empty for a child
    // without one. Empty for a child index outside the loaded children.
    qor::STRING drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell) override;

    // The test status of a child that carries one in this list; none for the others.
    virtual std::optional<int32_t> childTestStatus(const THE_ITEM& child) const = 0;
    // The order of two children by a column kind, negative for descending: by Status
    // the difference of their test statuses (0 for a child without one), negated for
    // a negative column; ties and every other column by THE_ITEM::compareChildren.
    int compareTestChildren(THE_ITEM& a, THE_ITEM& b, int column) const;
};
