// The child list of source folders and releases on both engines: its eight columns,
// the cells of Status and Links, sorting that reads the children first, and sorting by
// the files' local status.

#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/support/item_rows.h"
#include "tests/support/recording_canvas.h"

namespace {

using namespace qor_test;

// Checks how source folders and releases describe, sort and draw their child lists. The tests
// store children, drop the item cache and load the folder again, so that it starts without its
// children. They then set sortColumn, call sortChildren and read the order back from the children
// or from drawn cells. sortColumn takes a column kind, negative for descending, whereas drawCell
// takes a position counted from 0.
class SourceFolderList : public ItemRows {};

TEST_P(SourceFolderList, EightColumnsWithStatusBeforeLinks)
{
    for (const int kind : {ItemKind::sourceFolder, ItemKind::release}) {
        SCOPED_TRACE(kind);
        const ItemPointer folder = make(kind, "Source");
        // Ends the test on another count, because the loop and the width array below are read for
        // exactly eight entries.
        ASSERT_EQ(folder->getColumnCount(), 8);
        std::vector<std::string> titles;
        std::vector<int> kinds;
        for (int i = 0; i < 8; ++i) {
            titles.push_back(folder->getColumns()[i].title);
            kinds.push_back(folder->getColumns()[i].kind);
        }
        EXPECT_EQ(titles,
                  (std::vector<std::string>{"Order", "Type", "Name", "Ext", "Modified", "Size", "Status", "Links"}));
        // Kinds are not positions: Order stands first with kind 2, and Links stands eighth with
        // kind 11.
        EXPECT_EQ(kinds, (std::vector<int>{2, 1, 3, 12, 5, 4, 6, 11}));
        EXPECT_EQ(std::vector<int>(folder->getDefaultColumnWidths(), folder->getDefaultColumnWidths() + 8),
                  (std::vector<int>{50, 50, 0, 80, 120, 80, 80, 50}));
    }
}

TEST_P(SourceFolderList, SortingReadsTheChildrenAndTheCellsFollowTheTable)
{
    const int source = store(ItemKind::sourceFolder, "Source")->ID;
    // Stored against the name order, so the sorted result can't be mistaken for the order of
    // creation.
    store(ItemKind::folder, "beta.doc", source);
    store(ItemKind::folder, "alpha", source);

    resetItemCache(nullptr);
    const ItemPointer folder = loadItem(source);
    ASSERT_FALSE(folder->childrenLoaded);
    // Nothing here loads the children; sortChildren has to read them itself on the first call.
    const auto sortedBy = [&](int column) {
        folder->sortColumn = column;
        folder->sortChildren();
        std::vector<std::string> names;
        for (uint32_t i = 0; i < folder->children.size(); ++i)
            names.push_back(bytes(folder->children[i]->NAME));
        return names;
    };
    // Neither child is a file, so no status tells them apart and the name decides.
    EXPECT_EQ(sortedBy(ColumnKind::status), (std::vector<std::string>{"alpha", "beta.doc"}));
    EXPECT_EQ(sortedBy(-ColumnKind::status), (std::vector<std::string>{"beta.doc", "alpha"}));
    // Set on the object alone, without a save. Child 0 is beta.doc, because the descending sort
    // just above was the last one; the cells below rely on that order.
    folder->children[0]->NUM_LINKS = 2;

    RecordingCanvas canvas;
    const CellRect cell{0, 0, 40, 20};
    // Positions 0 to 7 and children 0 to 1 exist, so column 8 and child 2 test that a cell outside
    // the list is drawn empty. A link count of zero is drawn as "0", not left blank.
    const struct {
        int column;
        int child;
        const char* text;
    } cells[] = {
        {2, 0, "beta.doc"}, {3, 0, ".doc"}, {6, 0, ""}, {7, 0, "2"}, {7, 1, "0"}, {8, 0, ""}, {7, 2, ""},
    };
    for (const auto& c : cells)
        EXPECT_EQ(bytes(folder->drawCell(c.column, c.child, canvas, cell)), c.text) << c.column << "/" << c.child;
}

TEST_P(SourceFolderList, ByStatusFilesFollowTheOtherChildrenWithOkLast)
{
    const int source = store(ItemKind::sourceFolder, "Source")->ID;
    const struct {
        const char* name;
        const char* status; // null: no file
    } children[] = {
        {"a.doc", "OK"},     {"b.doc", "missing"}, {"zeta", nullptr},     {"c.doc", "newer"},
        {"d.doc", "older"},  {"e.doc", "reserved"}, {"f.doc", "OK"},      {"g.doc", "missing"},
    };
    // An entry without a status becomes a folder, which has no local status to sort by.
    for (const auto& c : children)
        store(c.status ? ItemKind::file : ItemKind::folder, c.name, source);
    resetItemCache(nullptr);
    const ItemPointer folder = loadItem(source);
    // The statuses are put on the loaded child objects, so the children must be read before the
    // loop below and kept by the later sorts.
    folder->loadChildren();
    // The statuses as the files worked them out.
    for (uint32_t i = 0; i < folder->children.size(); ++i)
        for (const auto& c : children)
            if (c.status && folder->children[i]->NAME == c.name)
                dynamic_cast<THE_FILE_BASE&>(*folder->children[i]).localStatus = c.status;

    RecordingCanvas canvas;
    const auto sortedBy = [&](int column) {
        folder->sortColumn = column;
        folder->sortChildren();
        std::vector<std::string> rows;
        // Name and status joined by a space, so a child without a status ends in one, as in "zeta
        // ".
        for (int i = 0; i < folder->getChildCount(); ++i)
            rows.push_back(bytes(folder->drawCell(2, i, canvas, {})) + " " + bytes(folder->drawCell(6, i, canvas, {})));
        return rows;
    };
    // Equal statuses follow the name, b.doc before g.doc. OK needs a rule of its own: compared as
    // bytes, its capital O would come before the small letters of the other statuses.
    const std::vector<std::string> ascending = {"zeta ",         "b.doc missing", "g.doc missing",  "c.doc newer",
                                                "d.doc older",   "e.doc reserved", "a.doc OK",      "f.doc OK"};
    EXPECT_EQ(sortedBy(ColumnKind::status), ascending);
    // Descending is the exact mirror, ties included: f.doc comes before a.doc, and zeta comes
    // last.
    EXPECT_EQ(sortedBy(-ColumnKind::status), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

INSTANTIATE_TEST_SUITE_P(Engines, SourceFolderList, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
