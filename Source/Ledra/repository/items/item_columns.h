#pragma once
// The child list's columns: the column kinds, which are also the sort keys of
// THE_ITEM::compareChildren and the values of THE_ITEM::sortColumn (negative for
// descending), and the base column table with its default widths. Kinds with other
// columns supply their own table and widths, and their own cells.

#include "qor/string.h"

namespace ColumnKind {
constexpr int type = 1;       // the kind: containers first, then by kind name
constexpr int order = 2;      // ORDERING, the manual position
constexpr int name = 3;       // the display name
constexpr int size = 4;       // as type, then by the leading number of the info text
constexpr int modified = 5;   // modifiedDate
constexpr int status = 6;     // source folders' and tasks' status; by name in the base
constexpr int taskType = 7;   // a task's type; by name in the base
constexpr int priority = 8;   // a task's priority; by name in the base
constexpr int module = 9;     // a task's module; by name in the base
constexpr int assignedTo = 10; // the assigned user's name
constexpr int links = 11;     // NUM_LINKS
constexpr int extension = 12; // the extension
} // namespace ColumnKind

// Whether the column's cells are dates (itemDateText), which the grid's column must hold
// whole.
constexpr bool isDateColumn(int kind) { return kind == ColumnKind::modified; }

// Texts as the child list orders them: byte by byte, the bytes unsigned, with the
// ASCII letters folded to lower case; the same order on every machine, whatever its
// locale. Negative, 0 or positive.
int compareFoldedTexts(const qor::STRING& a, const qor::STRING& b);

// One column of the list: its header title and its kind.
struct ItemColumn {
    const char* title;
    int kind;
};

// The positions of the base table, on which THE_ITEM::drawCell switches.
namespace BaseColumn {
constexpr int order = 0;
constexpr int icons = 1;
constexpr int name = 2;
constexpr int extension = 3;
constexpr int modified = 4;
constexpr int size = 5;
constexpr int links = 6;
constexpr int count = 7;
} // namespace BaseColumn

inline constexpr ItemColumn baseColumns[BaseColumn::count] = {
    {"Order", ColumnKind::order},       {"Type", ColumnKind::type},  {"Name", ColumnKind::name},
    {"Ext", ColumnKind::extension},     {"Modified", ColumnKind::modified}, {"Size", ColumnKind::size},
    {"Links", ColumnKind::links},
};

// 0 leaves the width to the frame: the column takes what remains.
inline constexpr int baseColumnWidths[BaseColumn::count] = {50, 50, 0, 50, 120, 80, 50};
