// The child list of source folders and releases on both engines: its eight columns,
// the cells of Status and Links, and sorting that reads the children first.

#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/support/item_rows.h"
#include "tests/support/recording_canvas.h"

namespace {

using namespace qor_test;

class SourceFolderList : public ItemRows {};

TEST_P(SourceFolderList, EightColumnsWithStatusBeforeLinks)
{
    for (const int kind : {ItemKind::sourceFolder, ItemKind::release}) {
        SCOPED_TRACE(kind);
        const ItemPointer folder = make(kind, "Source");
        ASSERT_EQ(folder->getColumnCount(), 8);
        std::vector<std::string> titles;
        std::vector<int> kinds;
        for (int i = 0; i < 8; ++i) {
            titles.push_back(folder->getColumns()[i].title);
            kinds.push_back(folder->getColumns()[i].kind);
        }
        EXPECT_EQ(titles,
                  (std::vector<std::string>{"Order", "Type", "Name", "Ext", "Modified", "Size", "Status", "Links"}));
        EXPECT_EQ(kinds, (std::vector<int>{2, 1, 3, 12, 5, 4, 6, 11}));
        EXPECT_EQ(std::vector<int>(folder->getDefaultColumnWidths(), folder->getDefaultColumnWidths() + 8),
                  (std::vector<int>{50, 50, 0, 80, 120, 80, 80, 50}));
    }
}

TEST_P(SourceFolderList, SortingReadsTheChildrenAndTheCellsFollowTheTable)
{
    const int source = store(ItemKind::sourceFolder, "Source")->ID;
    store(ItemKind::folder, "beta.doc", source);
    store(ItemKind::folder, "alpha", source);

    resetItemCache(nullptr);
    const ItemPointer folder = loadItem(source);
    ASSERT_FALSE(folder->childrenLoaded);
    const auto sortedBy = [&](int column) {
        folder->sortColumn = column;
        folder->sortChildren();
        std::vector<std::string> names;
        for (uint32_t i = 0; i < folder->children.size(); ++i)
            names.push_back(bytes(folder->children[i]->NAME));
        return names;
    };
    EXPECT_EQ(sortedBy(ColumnKind::status), (std::vector<std::string>{"alpha", "beta.doc"}));
    EXPECT_EQ(sortedBy(-ColumnKind::status), (std::vector<std::string>{"beta.doc", "alpha"}));
    folder->children[0]->NUM_LINKS = 2;

    RecordingCanvas canvas;
    const CellRect cell{0, 0, 40, 20};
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

INSTANTIATE_TEST_SUITE_P(Engines, SourceFolderList, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
