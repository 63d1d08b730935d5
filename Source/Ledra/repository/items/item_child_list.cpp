// The child list as the main window's frame asks an item for it: the columns, the
// order of the children, the header and cell texts with their icons; opening an item
// or a child; the item's local path; the kinds that may be created below it.

#include <algorithm>
#include <array>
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

// Texts of the children, each folded (ASCII letters to lower case, up to the first
// NUL) and ended by a NUL, one after another in one block: strcmp of two folded texts
// has the sign of compareFolded of the texts.
class FoldedTexts {
public:
    // Room for that many texts of a usual length.
    explicit FoldedTexts(uint32_t count)
    {
        starts.reserve(count);
        bytes.reserve(std::size_t{count} * 24);
    }

    void add(const STRING& text)
    {
        const std::size_t start = bytes.size();
        starts.push_back(start);
        bytes.append(text.getText(), std::strlen(text.getText()) + 1);
        for (std::size_t at = start; at < bytes.size(); ++at)
            if (bytes[at] >= 'A' && bytes[at] <= 'Z')
                bytes[at] = static_cast<char>(bytes[at] - 'A' + 'a');
    }
    uint32_t size() const { return static_cast<uint32_t>(starts.size()); }
    const char* text(uint32_t index) const { return bytes.data() + starts[index]; }

private:
    std::string bytes;
    std::vector<std::size_t> starts;
};

// The first 16 bytes of a text as two numbers (big-endian, unsigned bytes, zeros
// behind the end: they order as strcmp orders the heads), beside the text's index.
constexpr std::size_t headBytes = 16;
struct TextHead {
    uint64_t high;
    uint64_t low;
    uint32_t index;
    bool longer; // more than headBytes bytes: the rest decides a tie
};

// Sorts the heads by their numbers: one stable counting pass per byte that is not the
// same in all, the last byte first. The time grows with the count, where a comparison
// sort's grows with the count times its logarithm.
void sortByHeadBytes(std::vector<TextHead>& heads)
{
    uint64_t highVaries = 0;
    uint64_t lowVaries = 0;
    for (const TextHead& head : heads) {
        highVaries |= head.high ^ heads[0].high;
        lowVaries |= head.low ^ heads[0].low;
    }
    std::vector<TextHead> sorted(heads.size());
    for (int byte = static_cast<int>(headBytes) - 1; byte >= 0; --byte) {
        const bool inHigh = byte < 8;
        const int shift = 56 - 8 * (byte % 8);
        if ((((inHigh ? highVaries : lowVaries) >> shift) & 0xff) == 0)
            continue;
        const auto digit = [inHigh, shift](const TextHead& head) {
            return static_cast<std::size_t>(((inHigh ? head.high : head.low) >> shift) & 0xff);
        };
        std::array<uint32_t, 257> next{};
        for (const TextHead& head : heads)
            ++next[digit(head) + 1];
        for (std::size_t d = 1; d < next.size(); ++d)
            next[d] += next[d - 1];
        for (const TextHead& head : heads)
            sorted[next[digit(head)]++] = head;
        heads.swap(sorted);
    }
}

// Gives each text its rank among all (strcmp order, equal texts one rank), so that a
// sort compares two numbers where it would compare two texts. The texts are sorted on
// their heads, compact and beside their index, so that the sort reads neither the
// texts nor memory far apart; the rest of the texts is compared only between equal
// heads.
std::vector<uint32_t> rankTexts(const FoldedTexts& texts)
{
    const uint32_t count = texts.size();
    std::vector<TextHead> heads(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = texts.text(i);
        uint64_t part[2] = {0, 0};
        std::size_t at = 0;
        for (; at < headBytes && text[at]; ++at)
            part[at / 8] |= uint64_t{static_cast<unsigned char>(text[at])} << (56 - 8 * (at % 8));
        heads[i] = {part[0], part[1], i, at == headBytes && text[at] != '\0'};
    }
    const auto compare = [&texts](const TextHead& a, const TextHead& b) {
        if (a.high != b.high)
            return a.high < b.high ? -1 : 1;
        if (a.low != b.low)
            return a.low < b.low ? -1 : 1;
        if (a.longer && b.longer)
            return std::strcmp(texts.text(a.index) + headBytes, texts.text(b.index) + headBytes);
        return sign(a.longer, b.longer); // equal heads: one ends with it, or both do
    };
    const auto before = [&compare](const TextHead& a, const TextHead& b) { return compare(a, b) < 0; };
    // Below some dozens of texts the counting passes cost more than they save.
    constexpr uint32_t fewTexts = 64;
    if (count < fewTexts) {
        std::sort(heads.begin(), heads.end(), before);
    } else {
        sortByHeadBytes(heads);
        // Equal heads: the rest of the texts decides.
        for (auto run = heads.begin(); run != heads.end();) {
            auto end = run + 1;
            while (end != heads.end() && end->high == run->high && end->low == run->low)
                ++end;
            if (end - run > 1)
                std::sort(run, end, before);
            run = end;
        }
    }
    std::vector<uint32_t> ranks(count);
    uint32_t current = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0 && compare(heads[i - 1], heads[i]) != 0)
            ++current;
        ranks[heads[i].index] = current;
    }
    return ranks;
}

// A child and what the comparisons of the general columns read, worked out once per
// sort.
struct SortKey {
    THE_ITEM* item;
    std::optional<STRING> lead; // the leading order's text
    uint32_t nameRank = 0; // the place of the folded display name among the children's, equal names equal
    uint32_t textRank = 0; // the same of the folded cell of a text column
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

// The children's assigned users, each user's name fetched and folded once.
class AssignedUsers {
public:
    // The place of the child's user among the users met so far.
    uint32_t placeOf(THE_ITEM& child)
    {
        auto user = places.find(child.ASSIGNED_TO);
        if (user == places.end()) {
            user = places.emplace(child.ASSIGNED_TO, names.size()).first;
            names.add(getAssignedUserName(child));
        }
        return user->second;
    }
    // The rank of each place's folded name.
    std::vector<uint32_t> ranks() const { return rankTexts(names); }

private:
    std::unordered_map<int32_t, uint32_t> places; // user id -> place in names
    FoldedTexts names{0};
};

// The order of the text columns alone (name, assigned user, extension) when no two
// children have the same folded name: the only order there is, found in linear time
// from the ranks (by name, then stably by the text). Null when two names are equal.
std::optional<std::vector<uint32_t>> orderOfDistinctNames(const std::vector<uint32_t>& nameRanks,
                                                          const std::vector<uint32_t>* textRanks)
{
    const auto count = static_cast<uint32_t>(nameRanks.size());
    if (*std::max_element(nameRanks.begin(), nameRanks.end()) != count - 1)
        return std::nullopt; // count ranks from 0 without a gap: a rank is shared
    std::vector<uint32_t> byName(count);
    for (uint32_t i = 0; i < count; ++i)
        byName[nameRanks[i]] = i;
    if (!textRanks)
        return byName;
    const std::vector<uint32_t>& texts = *textRanks;
    std::vector<uint32_t> firstOf(static_cast<std::size_t>(*std::max_element(texts.begin(), texts.end())) + 2, 0);
    for (const uint32_t rank : texts)
        ++firstOf[rank + 1];
    for (std::size_t rank = 1; rank < firstOf.size(); ++rank)
        firstOf[rank] += firstOf[rank - 1];
    std::vector<uint32_t> order(count);
    for (const uint32_t child : byName)
        order[firstOf[texts[child]]++] = child;
    return order;
}

// The library's quicksort over the children's places with the numbers of their ranks
// beside them, compared as compareKeys would compare the keys of the text columns:
// the same comparisons give the same order, ties included, without reading memory far
// apart.
std::vector<uint32_t> quickSortedByRanks(const std::vector<uint32_t>& nameRanks,
                                         const std::vector<uint32_t>* textRanks, bool descending)
{
    struct Slot {
        uint64_t key; // the text's rank, then the name's
        uint32_t index;
    };
    const auto count = static_cast<uint32_t>(nameRanks.size());
    std::vector<Slot> slots(count);
    for (uint32_t i = 0; i < count; ++i)
        slots[i] = {(textRanks ? uint64_t{(*textRanks)[i]} << 32 : 0) | nameRanks[i], i};
    auto compare = [descending](const Slot* a, const Slot* b) {
        const int result = sign(a->key, b->key);
        return descending ? -result : result;
    };
    qor::quickSortRange(slots.data(), 0, count - 1, compare);
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = slots[i].index;
    return order;
}

// The children put into the order of their old places, moved without touching the
// items.
void applyOrder(ItemList& children, const std::vector<uint32_t>& order)
{
    const auto count = static_cast<uint32_t>(order.size());
    ItemPointer* slots = children.getStorage();
    std::vector<ItemPointer> before(count);
    for (uint32_t i = 0; i < count; ++i)
        before[i] = std::move(slots[i]);
    for (uint32_t i = 0; i < count; ++i)
        slots[i] = std::move(before[order[i]]);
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
    // One pass over the children, whose objects lie anywhere in memory: the part of
    // each that holds its names and user, and then its display name, are fetched some
    // children ahead, so that the waits for memory overlap.
    constexpr uint32_t ahead = 8;
    const ItemPointer* items = children.getStorage();
    FoldedTexts names(count);
    FoldedTexts extensions(kind == ColumnKind::extension ? count : 0);
    AssignedUsers users;
    std::vector<uint32_t> textRanks;
    if (kind == ColumnKind::assignedTo)
        textRanks.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (i + 2 * ahead < count)
            __builtin_prefetch(&items[i + 2 * ahead]->NAME);
        if (i + ahead < count)
            __builtin_prefetch(items[i + ahead]->getDisplayName().getText());
        THE_ITEM& child = *items[i];
        names.add(child.getDisplayName());
        if (kind == ColumnKind::assignedTo)
            textRanks.push_back(users.placeOf(child));
        else if (kind == ColumnKind::extension)
            extensions.add(child.extension);
    }
    const std::vector<uint32_t> nameRanks = rankTexts(names);
    if (kind == ColumnKind::assignedTo) {
        const std::vector<uint32_t> userRanks = users.ranks();
        for (uint32_t& rank : textRanks)
            rank = userRanks[rank];
    } else if (kind == ColumnKind::extension) {
        textRanks = rankTexts(extensions);
    }
    const std::vector<uint32_t>* texts = textRanks.empty() ? nullptr : &textRanks;

    if (!leading && (kind == ColumnKind::name || texts)) {
        // The columns of texts alone: two numbers per child say all that compareKeys
        // would find. Without equal names the order is the only one; with them the
        // quicksort's own course decides between equals.
        const bool descending = column < 0;
        if (std::optional<std::vector<uint32_t>> order = orderOfDistinctNames(nameRanks, texts)) {
            if (descending)
                std::reverse(order->begin(), order->end());
            applyOrder(children, *order);
        } else {
            applyOrder(children, quickSortedByRanks(nameRanks, texts, descending));
        }
        return;
    }

    std::vector<SortKey> keys;
    keys.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        THE_ITEM& child = *children[i];
        SortKey key{&child, {}, nameRanks[i], texts ? textRanks[i] : 0, std::nullopt};
        if (leading)
            key.lead = leading->textOf(child);
        keys.push_back(std::move(key));
    }
    // The library's quicksort over pointers to the keys: the same comparisons as over
    // the children, without moving the texts.
    std::vector<const SortKey*> slots;
    slots.reserve(count);
    for (const SortKey& key : keys)
        slots.push_back(&key);
    auto compare = [column, leading](const SortKey* const* a, const SortKey* const* b) {
        return compareKeys(**a, **b, column, leading);
    };
    qor::quickSortRange(slots.data(), 0, count - 1, compare);
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = static_cast<uint32_t>(slots[i] - keys.data());
    applyOrder(children, order);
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
