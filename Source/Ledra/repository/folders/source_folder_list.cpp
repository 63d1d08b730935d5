// The child list of source folders and releases: the base list with a Status column
// between Size and Links. No child keeps a local status yet: its Status cell is empty
// and sorting by Status is sorting by name.

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/folders/local_folder.h"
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

} // namespace

const ItemColumn* THE_SOURCE_FOLDER::getColumns() { return sourceColumns; }

int THE_SOURCE_FOLDER::getColumnCount() { return SourceColumn::count; }

const int* THE_SOURCE_FOLDER::getDefaultColumnWidths() { return sourceColumnWidths; }

void THE_SOURCE_FOLDER::sortChildren()
{
    if (!childrenLoaded)
        loadChildren();
    THE_ITEM::sortChildren();
}

STRING THE_SOURCE_FOLDER::drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell)
{
    switch (column) {
    case SourceColumn::status:
        return STRING();
    case SourceColumn::links:
        return THE_ITEM::drawCell(BaseColumn::links, child, canvas, cell);
    default:
        return THE_ITEM::drawCell(column, child, canvas, cell);
    }
}
