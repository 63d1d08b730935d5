// The child list of source folders and releases: the base list with a Status column
// between Size and Links, which shows each file's local status and sorts by it.

#include <cstdlib>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/child_sort.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_columns.h"

using qor::STRING;

namespace {

namespace SourceColumn {
constexpr int status = 6;
constexpr int links = 7;
constexpr int count = 8;
} // namespace SourceColumn

constexpr ItemColumn sourceColumns[SourceColumn::count] = {
    {"Order", ColumnKind::order},       {"Type", ColumnKind::type},        {"Name", ColumnKind::name},
    {"Ext", ColumnKind::extension},     {"Modified", ColumnKind::modified}, {"Size", ColumnKind::size},
    {"Status", ColumnKind::status},     {"Links", ColumnKind::links},
};

constexpr int sourceColumnWidths[SourceColumn::count] = {50, 50, 0, 80, 120, 80, 80, 50};

// The local status of a file (worked out on first use), empty for any other child.
qor::STRING statusOf(THE_ITEM& child)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(&child);
    return file ? file->getLocalStatus(false) : qor::STRING();
}

// "OK" last; the others without regard to case, so that the children without a status
// come first, then missing, newer, older, reserved.
int compareStatuses(const qor::STRING& first, const qor::STRING& second)
{
    const bool firstOk = first == LocalStatus::ok;
    const bool secondOk = second == LocalStatus::ok;
    return firstOk == secondOk ? qor::CI_STRING(first).compare(second) : (firstOk ? 1 : -1);
}

} // namespace

const ItemColumn* THE_SOURCE_FOLDER::getColumns() { return sourceColumns; }

int THE_SOURCE_FOLDER::getColumnCount() { return SourceColumn::count; }

const int* THE_SOURCE_FOLDER::getDefaultColumnWidths() { return sourceColumnWidths; }

int THE_SOURCE_FOLDER::compareChildren(THE_ITEM& a, THE_ITEM& b, int column)
{
    if (std::abs(column) == ColumnKind::status) {
        const int result = compareStatuses(statusOf(a), statusOf(b));
        if (result != 0)
            return column < 0 ? -result : result;
    }
    return THE_ITEM::compareChildren(a, b, column);
}

void THE_SOURCE_FOLDER::sortChildren()
{
    if (!childrenLoaded)
        loadChildren();
    // The statuses are worked out once each, before the sort.
    const LeadingOrder byStatus{[](THE_ITEM& child) -> std::optional<qor::STRING> { return statusOf(child); },
                                compareStatuses};
    sortChildrenByColumn(children, sortColumn, std::abs(sortColumn) == ColumnKind::status ? &byStatus : nullptr);
}

STRING THE_SOURCE_FOLDER::drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell)
{
    switch (column) {
    case SourceColumn::status:
        return child >= 0 && child < getChildCount() ? statusOf(*children[static_cast<uint32_t>(child)]) : STRING();
    case SourceColumn::links:
        return THE_ITEM::drawCell(BaseColumn::links, child, canvas, cell);
    default:
        return THE_ITEM::drawCell(column, child, canvas, cell);
    }
}
