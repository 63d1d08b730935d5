// The child list as the main window's frame asks an item for it: the columns, the
// order of the children, the header and cell texts with their icons; opening an item
// or a child; the item's local path; the kinds that may be created below it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Source/Ledra/repository/items/child_sort.h"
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

// ASCII letters folded to lower case, up to the first NUL: strcmp of two folded texts
// has the sign of compareFolded of the texts.
std::string folded(const STRING& text)
{
    std::string result(text.getText());
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// A child and what its comparisons read, worked out once per sort.
struct SortKey {
    THE_ITEM* item;
    std::string name;    // the folded display name
    std::string text;    // the folded cell of a text column
    std::optional<STRING> lead; // the leading order's text
    uint32_t nameRank = 0; // the place of name among the children's names, equal names equal
    uint32_t textRank = 0; // the same of text
    mutable std::optional<int64_t> size; // the info text's leading number, on first need
};

int64_t sizeOf(const SortKey& key)
{
    if (!key.size)
        key.size = leadingNumber(key.item->getInfoText());
    return *key.size;
}

// compareChildren on the keys.
int compareKeys(const SortKey& a, const SortKey& b, int column, const LeadingOrder* leading)
{
    if (leading && a.lead && b.lead) {
        if (const int result = leading->compare(*a.lead, *b.lead))
            return column < 0 ? -result : result;
    }
    int result = 0;
    switch (std::abs(column)) {
    case ColumnKind::type:
        result = compareKinds(*a.item, *b.item);
        break;
    case ColumnKind::size:
        result = compareKinds(*a.item, *b.item);
        if (result == 0)
            result = sign(sizeOf(a), sizeOf(b));
        break;
    case ColumnKind::order:
        result = sign(a.item->ORDERING, b.item->ORDERING);
        break;
    case ColumnKind::modified:
        result = sign(a.item->modifiedDate, b.item->modifiedDate);
        break;
    case ColumnKind::links:
        result = sign(a.item->NUM_LINKS, b.item->NUM_LINKS);
        break;
    case ColumnKind::assignedTo:
    case ColumnKind::extension:
        result = sign(a.textRank, b.textRank);
        break;
    default:
        break;
    }
    if (result == 0)
        result = sign(a.nameRank, b.nameRank);
    return column < 0 ? -result : result;
}

// Gives each key the rank of its text among all (strcmp order, equal texts one rank),
// so that the sort compares two numbers where it would compare two texts.
void rankTexts(std::vector<SortKey>& keys, std::string SortKey::*text, uint32_t SortKey::*rank)
{
    std::vector<SortKey*> order;
    order.reserve(keys.size());
    for (SortKey& key : keys)
        order.push_back(&key);
    std::sort(order.begin(), order.end(),
              [text](const SortKey* a, const SortKey* b) { return std::strcmp((a->*text).c_str(), (b->*text).c_str()) < 0; });
    uint32_t current = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && std::strcmp((order[i - 1]->*text).c_str(), (order[i]->*text).c_str()) != 0)
            ++current;
        order[i]->*rank = current;
    }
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

void THE_ITEM::sortChildren() { sortChildrenByColumn(children, sortColumn); }

void sortChildrenByColumn(ItemList& children, int column, const LeadingOrder* leading)
{
    const uint32_t count = children.size();
    if (count < 2)
        return;
    const int kind = std::abs(column);
    std::unordered_map<int32_t, std::string> userNames;
    std::vector<SortKey> keys;
    keys.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        THE_ITEM& child = *children[i];
        SortKey key{&child, folded(child.getDisplayName()), {}, {}, 0, 0, std::nullopt};
        if (kind == ColumnKind::assignedTo) {
            auto user = userNames.find(child.ASSIGNED_TO);
            if (user == userNames.end())
                user = userNames.emplace(child.ASSIGNED_TO, folded(getAssignedUserName(child))).first;
            key.text = user->second;
        } else if (kind == ColumnKind::extension) {
            key.text = folded(child.extension);
        }
        if (leading)
            key.lead = leading->textOf(child);
        keys.push_back(std::move(key));
    }
    rankTexts(keys, &SortKey::name, &SortKey::nameRank);
    if (kind == ColumnKind::assignedTo || kind == ColumnKind::extension)
        rankTexts(keys, &SortKey::text, &SortKey::textRank);
    // The library's quicksort over pointers to the keys: the same comparisons as over
    // the children, without moving the texts.
    std::vector<const SortKey*> slots;
    slots.reserve(count);
    for (const SortKey& key : keys)
        slots.push_back(&key);
    if (!leading && (kind == ColumnKind::name || kind == ColumnKind::assignedTo || kind == ColumnKind::extension)) {
        // The columns of texts alone: two numbers per child say all that compareKeys
        // would find.
        const bool descending = column < 0;
        auto compare = [descending](const SortKey* const* a, const SortKey* const* b) {
            const SortKey& x = **a;
            const SortKey& y = **b;
            const int result = x.textRank != y.textRank ? sign(x.textRank, y.textRank) : sign(x.nameRank, y.nameRank);
            return descending ? -result : result;
        };
        qor::quickSortRange(slots.data(), 0, count - 1, compare);
    } else {
        auto compare = [column, leading](const SortKey* const* a, const SortKey* const* b) {
            return compareKeys(**a, **b, column, leading);
        };
        qor::quickSortRange(slots.data(), 0, count - 1, compare);
    }
    // The items stay held while the list is written: each is in the list once.
    const ItemList before = children;
    for (uint32_t i = 0; i < count; ++i) {
        const auto at = static_cast<uint32_t>(slots[i] - keys.data());
        children.elementAt(i) = before[at];
    }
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
