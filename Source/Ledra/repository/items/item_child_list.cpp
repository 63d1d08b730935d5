// The child list as the main window's frame asks an item for it: the columns, the
// order of the children, the header and cell texts with their icons; opening an item
// or a child; the item's local path; the kinds that may be created below it.

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_name.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "Source/Ledra/repository/items/path_walk.h"
#include "qor/number_text.h"

using qor::STRING;

namespace {

constexpr const char* itemsText = " Items";

// compareFoldedTexts of C texts.
int compareFolded(const char* a, const char* b)
{
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : int{c}; };
    for (;; ++a, ++b) {
        const int x = fold(static_cast<unsigned char>(*a));
        const int y = fold(static_cast<unsigned char>(*b));
        if (x != y || x == 0)
            return x - y;
    }
}

// The leading number of a text: blanks, an optional sign, digits; 0 without digits.
// Held at the 64-bit limits.
int64_t leadingNumber(const STRING& text)
{
    const char* p = text.getText();
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t value = 0;
    constexpr uint64_t limit = uint64_t{std::numeric_limits<int64_t>::max()};
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value > (limit - uint64_t(*p - '0')) / 10 ? limit : value * 10 + uint64_t(*p - '0');
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

template <class T>
int sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Containers first; then, between items of different kinds, the kind names.
int compareKinds(const THE_ITEM& a, const THE_ITEM& b)
{
    const bool aContainer = (a.kindFlags & ItemKindFlags::container) != 0;
    const bool bContainer = (b.kindFlags & ItemKindFlags::container) != 0;
    if (aContainer != bContainer)
        return aContainer ? -1 : 1;
    if (a.getKind() == b.getKind())
        return 0;
    return compareFolded(a.factory->getKindName(), b.factory->getKindName());
}

int compareSlots(const ItemPointer* a, const ItemPointer* b, std::intptr_t column)
{
    return THE_ITEM::compareChildren(**a, **b, static_cast<int>(column));
}

bool holdsKind(const FactoryList& factories, int kind)
{
    for (uint32_t i = 0; i < factories.size(); ++i)
        if (factories[i]->getItemType() == kind)
            return true;
    return false;
}

} // namespace

int compareFoldedTexts(const STRING& a, const STRING& b) { return compareFolded(a.getText(), b.getText()); }

STRING THE_ITEM::getInfoText()
{
    if ((kindFlags & ItemKindFlags::container) == 0)
        return STRING();
    if (childCount < 0)
        countChildren();
    return qor::formatNumber(childCount) + itemsText;
}

const ItemColumn* THE_ITEM::getColumns() { return baseColumns; }

int THE_ITEM::getColumnCount() { return BaseColumn::count; }

const int* THE_ITEM::getDefaultColumnWidths() { return baseColumnWidths; }

int THE_ITEM::getHeaderRowCount() { return 1; }

int THE_ITEM::getChildCount() { return static_cast<int>(children.size()); }

int THE_ITEM::compareChildren(THE_ITEM& a, THE_ITEM& b, int column)
{
    const int kind = std::abs(column);
    int result = 0;
    switch (kind) {
    case ColumnKind::type:
        result = compareKinds(a, b);
        break;
    case ColumnKind::size:
        result = compareKinds(a, b);
        if (result == 0)
            result = sign(leadingNumber(a.getInfoText()), leadingNumber(b.getInfoText()));
        break;
    case ColumnKind::order:
        result = sign(a.ORDERING, b.ORDERING);
        break;
    case ColumnKind::modified:
        result = sign(a.modifiedDate, b.modifiedDate);
        break;
    case ColumnKind::assignedTo:
        result = compareFolded(getAssignedUserName(a).getText(), getAssignedUserName(b).getText());
        break;
    case ColumnKind::links:
        result = sign(a.NUM_LINKS, b.NUM_LINKS);
        break;
    case ColumnKind::extension:
        result = compareFolded(a.extension.getText(), b.extension.getText());
        break;
    default:
        break;
    }
    if (result == 0)
        result = compareFolded(a.getDisplayName().getText(), b.getDisplayName().getText());
    return column < 0 ? -result : result;
}

void THE_ITEM::sortChildren()
{
    if (children.size() > 1)
        children.sortRange(0, children.size() - 1, compareSlots, sortColumn);
}

STRING THE_ITEM::drawColumnHeader(int index, int, ItemCanvas& canvas, const CellRect& cell, const ItemIcon* sortMarks)
{
    if (index < 0 || index >= getColumnCount())
        return STRING();
    const ItemColumn& column = getColumns()[index];
    if (sortMarks && std::abs(sortColumn) == column.kind) {
        const int width = canvas.textWidth(column.title);
        canvas.drawIcon(cell.left + width + 4, cell.top + 5, sortMarks[sortColumn < 0 ? 1 : 0]);
    }
    return column.title;
}

STRING THE_ITEM::drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell)
{
    if (child < 0 || child >= getChildCount())
        return STRING();
    THE_ITEM& item = *children[static_cast<uint32_t>(child)];
    switch (column) {
    case BaseColumn::order:
        return qor::formatNumber(item.ORDERING);
    case BaseColumn::icons:
        canvas.drawIcon(cell.left, cell.top + 2, item.getOverlayBitmap());
        canvas.drawIcon(cell.left + 16, cell.top + 2, item.getBitmap());
        return STRING();
    case BaseColumn::name:
        return item.getDisplayName();
    case BaseColumn::extension:
        return item.extension;
    case BaseColumn::modified:
        return itemDateText(item.modifiedDate);
    case BaseColumn::size:
        return item.getInfoText();
    case BaseColumn::links:
        return qor::formatNumber(item.NUM_LINKS);
    default:
        return STRING();
    }
}

ItemIcon THE_ITEM::getOverlayBitmap() { return ItemIcon::none; }

void THE_ITEM::open()
{
    if (ItemWindow* window = itemWindow())
        window->showItem(this, -1, true);
}

void THE_ITEM::openChild(int index)
{
    if (index >= 0 && index < getChildCount())
        children[static_cast<uint32_t>(index)]->open();
}

STRING parentLocalPath(const THE_ITEM& item, THE_ITEM* parent)
{
    const PathWalkStep step(item.ID);
    if (step.closesCycle())
        return STRING();
    ItemPointer loaded;
    if (!parent) {
        loaded = loadParent(item);
        parent = loaded.get();
    }
    return parent ? parent->getPath(nullptr) : STRING();
}

STRING THE_ITEM::getPath(THE_ITEM* parent)
{
    if (localPathValid)
        return localPath;
    localPath = parentLocalPath(*this, parent);
    if (!localPath.isEmpty()) {
        // A name that is no single step (rows of other clients or older data) would
        // lead outside the mapped directory: such an item has no local path.
        if (!isPathStep(std::string_view(NAME.getText(), static_cast<std::size_t>(NAME.getLength())))) {
            localPath = STRING();
        } else {
            localPath += NAME;
            if (kindFlags & ItemKindFlags::container)
                localPath += '/';
        }
    }
    localPathValid = true;
    return localPath;
}

void THE_ITEM::getCreatableFactories(FactoryList& list)
{
    list.clear();
    const FactoryList& factories = factoryRegistry();
    for (uint32_t i = 0; i < factories.size(); ++i)
        if (factories[i]->acceptsParent(this) && factories[i]->getCreateForm())
            list.elementAt(list.size()) = factories[i];
}

bool THE_ITEM::canCreate(int kind)
{
    FactoryList creatable;
    getCreatableFactories(creatable);
    return holdsKind(creatable, kind);
}

bool THE_ITEM::canCreateAny(const int* kinds)
{
    FactoryList creatable;
    getCreatableFactories(creatable);
    for (; *kinds >= 0; ++kinds)
        if (holdsKind(creatable, *kinds))
            return true;
    return false;
}
