#pragma once
// The sort of a child list (THE_ITEM::sortChildren and the kinds' own), with each
// child's texts worked out once per sort instead of in every comparison.

#include <functional>
#include <optional>

#include "Source/Ledra/repository/items/item.h"
#include "qor/string.h"

// A text compared before the column's own order, for a list with a column the base
// order does not know: what it reads of a child (nothing: the pair goes to the base
// order unless both have one), and how two such texts compare (0 hands the pair on to
// the base order).
struct LeadingOrder {
    std::function<std::optional<qor::STRING>(THE_ITEM& child)> textOf;
    std::function<int(const qor::STRING& a, const qor::STRING& b)> compare;
};

// Sorts the children by the column as the library's quicksort through
// THE_ITEM::compareChildren (the leading order first, when given) sorts them: the same
// comparisons give the same order, ties included. Only each child's texts are worked
// out once per sort: its folded display name and extension, its assigned user's name
// (fetched once per user) and the leading text; its size text when a comparison
// first needs it. The texts are ranked once; on the columns of texts alone, when no
// two folded names are equal, the order (then the only one) comes from the ranks
// without the quicksort.
void sortChildrenByColumn(ItemList& children, int column, const LeadingOrder* leading = nullptr);
