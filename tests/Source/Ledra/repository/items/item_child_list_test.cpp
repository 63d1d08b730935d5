// The child list on both engines, drawn on a recording canvas: the column table, the
// orders of every sort column (also on generated folders, against the sort through
// compareChildren in every comparison), the cells and their icons, the header's sort mark,
// opening an item or a child, the local path below a mapped folder, and the kinds that
// may be created.

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "tests/support/item_rows.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;
using qor::STRING;

// A leaf whose info text is a size, as file items show theirs.
constexpr int sizedKind = 910;
// Lets a test set the info text directly, so that the size column can be sorted on chosen texts,
// including ones that are no size at all.
class SizedLeaf : public StandInItem {
public:
    using StandInItem::StandInItem;
    STRING getInfoText() override { return size; }
    STRING size;
};

// A leaf with a status icon and a kind icon.
constexpr int paintedKind = 911;
// The two icons differ on purpose, so that the cell test can tell which one was drawn at which
// position.
class PaintedLeaf : public StandInItem {
public:
    using StandInItem::StandInItem;
    ItemIcon getBitmap() override { return ItemIcon::languageDocument; }
    ItemIcon getOverlayBitmap() override { return ItemIcon::reserved; }
};

// A folder mapped to a local directory, as the mapped folders' kinds answer.
constexpr int mappedKind = 912;
// Answers the same path whatever item is passed. The path ends with a slash, and the paths of the
// items below it are built by appending their names.
class MappedFolder : public StandInItem {
public:
    using StandInItem::StandInItem;
    STRING getPath(THE_ITEM*) override { return "/work/mapped/"; }
};

// A kind that the shared dialog creates.
constexpr int creatableKind = 913;

// Empty answers are enough here: the test only asks which kinds can be created and never creates
// one through the dialog.
class NoDialogValues : public ItemCreateDialog {
public:
    STRING getName() const override { return STRING(); }
    STRING getDescription() const override { return STRING(); }
};


// Keeps an unsaved parent whose children are mostly put together in memory, so sorting and drawing
// can be tested on exact values. Tests that need stored rows use the helpers of ItemRows instead.
class ChildList : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before the kinds and the parent are set up.
        if (IsSkipped())
            return;
        // The expected dates, such as 5/1/24 2:05:09 PM, are in the US format and would otherwise
        // vary with the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        using namespace ItemKindFlags;
        standInKind<SizedLeaf>(sizedKind, "Sized Leaf", movable);
        standInKind<PaintedLeaf>(paintedKind, "Painted Leaf", movable);
        standInKind<MappedFolder>(mappedKind, "Mapped Folder", container | target);
        // The other factory base is what gives this kind a create form once a dialog is installed;
        // the three kinds above have none.
        standInKind<StandInItem, FACTORY_SIMPLE_BASE>(creatableKind, "Creatable", container | target);
        parent = make(testContainerKind, "Parent");
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp too. That does no harm, as systemLocale was taken when the
        // fixture was constructed.
        QLocale::setDefault(systemLocale);
        ItemRows::TearDown();
    }

    // A child of the parent in memory, as loadChildren would have listed it.
    ItemPointer child(int kind, const char* name)
    {
        ItemPointer item = make(kind, name);
        // Writing to the element just past the end appends to the list.
        parent->children.elementAt(parent->children.size()) = item;
        return item;
    }
    // Sorts the parent's children in place and returns their display names. A negative column
    // sorts descending. Each call starts from the order the previous one left, so the expected
    // lists must not depend on the starting order.
    std::vector<std::string> sortedBy(int column)
    {
        parent->sortColumn = column;
        parent->sortChildren();
        std::vector<std::string> names;
        for (uint32_t i = 0; i < parent->children.size(); ++i)
            names.push_back(bytes(parent->children[i]->getDisplayName()));
        return names;
    }

    // sortChildren of the children in the order of start puts each where the library's
    // quicksort through compareChildren in every comparison puts it.
    void expectComparisonSortOrder(const ItemList& start, int column)
    {
        // Both sorts must begin with the same sequence, because the order of equal children
        // depends on where they started. The range includes its last index, hence size minus one.
        ItemList expected = start;
        expected.sortRange(
            0, expected.size() - 1,
            [](const ItemPointer* a, const ItemPointer* b, std::intptr_t by) {
                // The signed column travels through the sort's extra argument, so the direction is
                // decided within compareChildren.
                return THE_ITEM::compareChildren(**a, **b, static_cast<int>(by));
            },
            column);
        parent->children = start;
        parent->sortColumn = column;
        parent->sortChildren();
        // Compares the items themselves and not their names, so two children with equal names that
        // changed places are noticed. The assertion leaves only this helper; callers must wrap the
        // call to stop as well.
        for (uint32_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(parent->children[i].get(), expected[i].get()) << "column " << column << ", place " << i;
    }

    ItemPointer parent;
    // A default-constructed QLocale is the current default, taken here before SetUp replaces it.
    QLocale systemLocale;
};

TEST_P(ChildList, TheBaseColumns)
{
    std::vector<std::string> titles;
    std::vector<int> kinds;
    // The index is the column's place in the grid, while kind is the value used for sorting. They
    // differ: Name stands at index 2 and has kind 3.
    for (int i = 0; i < parent->getColumnCount(); ++i) {
        titles.push_back(parent->getColumns()[i].title);
        kinds.push_back(parent->getColumns()[i].kind);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Order", "Type", "Name", "Ext", "Modified", "Size", "Links"}));
    EXPECT_EQ(kinds, (std::vector<int>{2, 1, 3, 12, 5, 4, 11}));
    EXPECT_EQ(std::vector<int>(parent->getDefaultColumnWidths(), parent->getDefaultColumnWidths() + 7),
              (std::vector<int>{50, 50, 0, 50, 120, 80, 50}));
    EXPECT_EQ(parent->getHeaderRowCount(), 1);
}

// Covers the ranking in steps: containers come before leaves, kinds stay together, then the number
// decides, then the name.
TEST_P(ChildList, SizeAndTypeOrderContainersKindsNumbersAndNames)
{
    const auto container = [&](int kind, const char* name, int count) { child(kind, name)->childCount = count; };
    const auto sized = [&](const char* name, const char* size) {
        // The cast is valid because SetUp registered SizedLeaf for sizedKind.
        static_cast<SizedLeaf&>(*child(sizedKind, name)).size = size;
    };
    container(ItemKind::folder, "f-b", 2);
    container(ItemKind::folder, "f-a", 10);
    container(testContainerKind, "c", 1);
    sized("s1", "4294967297 Bytes"); // 1 when cut to 32 bits
    sized("s3", "700000000 Bytes");
    sized("s2", "700000000 Bytes");
    child(testLeafKind, "leaf");

    // The counts compare as numbers, so 2 comes before 10. The container c follows both folders
    // despite its count of 1, because the kind ranks first. Among the sizes, s2 and s3 tie at
    // 700000000 and fall back to the name, and the larger s1 comes after them.
    EXPECT_EQ(sortedBy(ColumnKind::size), (std::vector<std::string>{"f-b", "f-a", "c", "s2", "s3", "s1", "leaf"}));
    // By type the counts and sizes play no part, so f-a now precedes f-b and s1 leads the sized
    // leaves.
    EXPECT_EQ(sortedBy(ColumnKind::type), (std::vector<std::string>{"f-a", "f-b", "c", "s1", "s2", "s3", "leaf"}));
    EXPECT_EQ(sortedBy(-ColumnKind::type), (std::vector<std::string>{"leaf", "s3", "s2", "s1", "c", "f-b", "f-a"}));
}

TEST_P(ChildList, TheOtherColumnsOrderByTheirValueThenByName)
{
    // The values repeat on purpose, so that the name has to break ties: two rows have ordering 2,
    // two have day 2 and two have one link.
    const struct {
        const char* name;
        const char* oldName;
        int ordering;
        int day;
        int links;
        int assignedTo;
    } rows[] = {
        {"beta.TXT", "", 2, 3, 1, 2},
        {"Alpha.doc", "", 1, 1, 5, 1},
        {"17", "Gamma", 2, 2, 0, 0},
        {"_under", "", 0, 4, 1, 1},
        {"delta.doc", "", 9, 2, 1, 0},
    };
    for (const auto& row : rows) {
        ItemPointer item = child(testLeafKind, row.name);
        // The row named 17 has the old name Gamma and is shown and sorted as Gamma. An empty old
        // name leaves the name itself on display.
        item->OLD_NAME = row.oldName;
        item->ORDERING = row.ordering;
        item->modifiedDate = itemDateOf({2024, 5, row.day, 9, 0, 0, 0});
        item->NUM_LINKS = row.links;
        item->ASSIGNED_TO = row.assignedTo;
    }
    // The underscore shows the folding: its code lies between the upper-case and the lower-case
    // letters, so _under comes first only if letters are folded to lower case. By extension, the
    // names without one come first, then .doc, then .TXT. By user, the unassigned rows lead.
    const struct {
        const char* name;
        int column;
        std::vector<std::string> expected;
    } cases[] = {
        {"Name: display names, letters folded to lower case", ColumnKind::name,
         {"_under", "Alpha.doc", "beta.TXT", "delta.doc", "Gamma"}},
        {"Name descending", -ColumnKind::name, {"Gamma", "delta.doc", "beta.TXT", "Alpha.doc", "_under"}},
        {"Order", ColumnKind::order, {"_under", "Alpha.doc", "beta.TXT", "Gamma", "delta.doc"}},
        {"Modified", ColumnKind::modified, {"Alpha.doc", "delta.doc", "Gamma", "beta.TXT", "_under"}},
        {"Links", ColumnKind::links, {"Gamma", "_under", "beta.TXT", "delta.doc", "Alpha.doc"}},
        {"Ext", ColumnKind::extension, {"_under", "Gamma", "Alpha.doc", "delta.doc", "beta.TXT"}},
        {"Assigned To", ColumnKind::assignedTo, {"delta.doc", "Gamma", "_under", "Alpha.doc", "beta.TXT"}},
        {"Status sorts by name in the base", ColumnKind::status,
         {"_under", "Alpha.doc", "beta.TXT", "delta.doc", "Gamma"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sortedBy(c.column), c.expected);
    }
}

// The sort with each child's texts worked out once gives the very order of the
// library's quicksort through compareChildren at every comparison, ties included
// (names equal but for case, equal users, users without a row), over generated folders
// of every kind of child, for every column both ways.
TEST_P(ChildList, TheSortOnPrecomputedKeysKeepsTheOrderOfTheComparisonSort)
{
    addUser(3, "ALICE"); // beside alice (1) and bob (2)
    // Pairs such as a and A, or b.txt and B.TXT, are equal once folded. With only ten names,
    // larger folders also repeat names exactly, so many comparisons end in a tie.
    const char* const names[] = {"a", "A", "b.txt", "B.TXT", "c.doc", "_x", "17", "", "a.b.c", "Z"};
    // Mixes repeated sizes with an empty text, a negative number and a text without digits, so
    // both sorts must treat odd input alike.
    const char* const sizes[] = {"12 Bytes", "3 Bytes", "12 Bytes", "", "-4", "x"};
    const int kinds[] = {testLeafKind, sizedKind, testContainerKind, ItemKind::folder};
    const int columns[] = {ColumnKind::type,  ColumnKind::order,      ColumnKind::name,  ColumnKind::size,
                           ColumnKind::modified, ColumnKind::status, ColumnKind::assignedTo, ColumnKind::links,
                           ColumnKind::extension};
    // A fixed seed makes each run generate the same folders, so a reported folder number can be
    // found again.
    std::mt19937 random(80);
    // Yields 0 to n - 1, so n must be positive. A standard distribution would not do, as its
    // results may differ between libraries.
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int folder = 0; folder < 40; ++folder) {
        parent->children.clear();
        // Between 2 and 61 children, so there is always something to compare.
        const int count = 2 + below(60);
        for (int i = 0; i < count; ++i) {
            const ItemPointer item = child(kinds[below(4)], names[below(10)]);
            // Only sized leaves have a size to set; for the other kinds the cast gives null.
            if (auto* sized = dynamic_cast<SizedLeaf*>(item.get()))
                sized->size = sizes[below(6)];
            item->childCount = below(3);
            item->ORDERING = below(4);
            item->NUM_LINKS = below(3);
            item->ASSIGNED_TO = below(5); // 0 and 4: no user row
            item->modifiedDate = itemDateOf({2024, 5, 1 + below(3), 9, 0, 0, 0});
        }
        // Each of the 18 sorts, nine columns in two directions, begins from this order and not
        // from the result of the sort before.
        const ItemList start = parent->children;
        for (const int column : columns)
            for (const int direction : {1, -1}) {
                // Without this wrapper a mismatch would end only the helper, and the loops would
                // go on to report further failures.
                ASSERT_NO_FATAL_FAILURE(expectComparisonSortOrder(start, column * direction))
                    << "folder " << folder;
            }
    }
}

// The same for the text columns over names that share long heads (16 bytes and more,
// ending at, before and past the 16th byte, bytes above 127): folders where every name
// differs once folded, whose order the sort finds without the quicksort, and folders
// with names repeated (equal but for case), whose ties the quicksort's course decides.
TEST_P(ChildList, TheTextColumnsKeepTheOrderOfTheComparisonSortOverLongSharedHeads)
{
    addUser(3, "ALICE"); // beside alice (1) and bob (2)
    std::vector<std::string> pool = {"",
                                     "17",
                                     "_x",
                                     "a.b.c",
                                     "zeta",
                                     "\xc3\xa9t\xc3\xa9.txt",
                                     "\xc3\xa9t\xc3\xa9",
                                     "exactly16bytes.x",
                                     "exactly16bytes.xy",
                                     "exactly16bytes.",
                                     "a-name-sharing-i",
                                     "a-name-sharing-it",
                                     "a-name-sharing",
                                     "a-name-sharing-its-head.doc",
                                     "a-name-sharing-its-head.docx",
                                     "a-name-sharing-its-head",
                                     "a-name-sharing-its-head\xff"};
    // 37 and 90 share no factor, so the numbers 0 to 89 each occur once, in scattered order: i = 1
    // gives 37 with .txt, i = 3 gives 21 with .doc. All of these names differ only after a long
    // shared head.
    for (int i = 0; i < 90; ++i)
        pool.push_back("a-name-sharing-its-head " + std::to_string(i * 37 % 90) + (i % 3 ? ".txt" : ".doc"));
    std::mt19937 random(79);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Changes about a third of the ASCII lower-case letters to upper case. Folding undoes this, so
    // names that were distinct stay distinct. Bytes above 127 fall outside the range and are left
    // as they are.
    const auto withRandomCase = [&](std::string name) {
        for (char& c : name)
            if (c >= 'a' && c <= 'z' && below(3) == 0)
                c = static_cast<char>(c - 'a' + 'A');
        return name;
    };
    const int columns[] = {ColumnKind::name, ColumnKind::assignedTo, ColumnKind::extension};
    for (const bool distinct : {true, false})
        for (int folder = 0; folder < 30; ++folder) {
            parent->children.clear();
            std::shuffle(pool.begin(), pool.end(), random);
            // At most one less than the pool's size, so in the distinct case the index i stays
            // within the pool.
            const int count = 2 + below(static_cast<int>(pool.size()) - 2);
            for (int i = 0; i < count; ++i) {
                // The repeated case draws from only the first count / 4 + 1 names: 40 children
                // share at most 11. That number is below count from 2 upwards, so at least one
                // name must occur twice.
                const std::string& name = pool[static_cast<std::size_t>(distinct ? i : below(count / 4 + 1))];
                child(below(2) ? testLeafKind : testContainerKind, withRandomCase(name).c_str())->ASSIGNED_TO =
                    below(5); // 0 and 4: no user row
            }
            const ItemList start = parent->children;
            for (const int column : columns)
                for (const int direction : {1, -1}) {
                    ASSERT_NO_FATAL_FAILURE(expectComparisonSortOrder(start, column * direction))
                        << (distinct ? "distinct" : "repeated") << " names, folder " << folder;
                }
        }
}

TEST_P(ChildList, AContainerCountsItsRowsAndShowsThemAsItems)
{
    const ItemPointer box = folder("Box");
    folder("one", box->ID);
    // The child was only stored, never loaded into box, so the count comes from the table.
    EXPECT_EQ(bytes(box->getInfoText()), "1 Items");
    EXPECT_EQ(bytes(store(testLeafKind, "leaf", box->ID)->getInfoText()), "");
    // Storing the leaf gave box a second row, yet the number found by the first getInfoText
    // remains.
    EXPECT_EQ(box->childCount, 1) << "kept";
}

TEST_P(ChildList, CellsAndTheirIcons)
{
    ItemPointer item = child(paintedKind, "report.txt");
    item->ORDERING = 7;
    item->NUM_LINKS = 3;
    item->modifiedDate = itemDateOf({2024, 5, 1, 14, 5, 9, 0});
    ItemPointer midnight = child(ItemKind::folder, "box");
    // A time of exactly midnight is shown as the date alone, unlike the other child's.
    midnight->modifiedDate = itemDateOf({2024, 5, 2, 0, 0, 0, 0});
    midnight->childCount = 4;
    parent->sortColumn = ColumnKind::name;
    // Fixes the child indexes used from here on: 0 is the folder, 1 the painted leaf, and 2 lies
    // past the end.
    parent->sortChildren(); // box, report.txt

    RecordingCanvas canvas;
    const CellRect cell{10, 5, 50, 20};
    // Column 7 is past the seven base columns and child 2 past the two children; both give an
    // empty text.
    const struct {
        int column;
        int child;
        const char* text;
    } texts[] = {
        {BaseColumn::order, 1, "7"},     {BaseColumn::name, 1, "report.txt"},
        {BaseColumn::extension, 1, ".txt"}, {BaseColumn::modified, 1, "5/1/24 2:05:09 PM"},
        {BaseColumn::modified, 0, "5/2/24"}, {BaseColumn::size, 0, "4 Items"},
        {BaseColumn::size, 1, ""},       {BaseColumn::links, 1, "3"},
        {7, 1, ""},                      {BaseColumn::name, 2, ""},
        {BaseColumn::icons, 2, ""},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(std::to_string(t.column) + "/" + std::to_string(t.child));
        EXPECT_EQ(bytes(parent->drawCell(t.column, t.child, canvas, cell)), t.text);
    }
    EXPECT_TRUE(canvas.drawn.empty()) << "no icon for texts";

    using Icon = RecordingCanvas::Icon;
    EXPECT_EQ(bytes(parent->drawCell(BaseColumn::icons, 1, canvas, cell)), "");
    // The order counts too: the status icon is drawn first. With the cell's left at 10 and top at
    // 5, the icons land at (10, 7) and (26, 7).
    EXPECT_EQ(canvas.drawn, (std::vector<Icon>{{10, 7, ItemIcon::reserved}, {26, 7, ItemIcon::languageDocument}}))
        << "the status icon at (left, top + 2), the kind icon 16 pixels right";
    // The canvas keeps adding to its list, so the first child's icons must go before the next cell
    // is checked.
    canvas.drawn.clear();
    EXPECT_EQ(bytes(parent->drawCell(BaseColumn::icons, 0, canvas, cell)), "");
    // The status place is still drawn, with the icon none, and the kind icon keeps its offset of
    // 16.
    EXPECT_EQ(canvas.drawn, (std::vector<Icon>{{10, 7, ItemIcon::none}, {26, 7, ItemIcon::folder}}))
        << "a folder has no status icon";
}

TEST_P(ChildList, TheHeaderMarksTheSortedColumnBehindItsTitle)
{
    const ItemIcon marks[2] = {ItemIcon::sortAscending, ItemIcon::sortDescending};
    const CellRect cell{20, 4, 100, 20};
    // sortColumn holds a column kind while index is a place in the grid, so the header has to
    // translate between them: Size has kind 4 but stands at index 5. Without marks, even the
    // sorted column gets only its title.
    const struct {
        const char* name;
        int sortColumn;
        int index;
        const ItemIcon* marks;
        std::vector<ItemIcon> drawn;
    } cases[] = {
        {"ascending", ColumnKind::name, BaseColumn::name, marks, {ItemIcon::sortAscending}},
        {"descending", -ColumnKind::name, BaseColumn::name, marks, {ItemIcon::sortDescending}},
        {"another column", ColumnKind::size, BaseColumn::name, marks, {}},
        {"by size", ColumnKind::size, BaseColumn::size, marks, {ItemIcon::sortAscending}},
        {"no marks", ColumnKind::name, BaseColumn::name, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        parent->sortColumn = c.sortColumn;
        const STRING title = parent->drawColumnHeader(c.index, 0, canvas, cell, c.marks);
        EXPECT_EQ(bytes(title), parent->getColumns()[c.index].title);
        std::vector<RecordingCanvas::Icon> expected;
        // For Name, four bytes long, the mark stands at 20 + 4 * byteWidth + 4 from the left and
        // at 4 + 5 = 9 from the top.
        for (ItemIcon mark : c.drawn)
            expected.push_back({cell.left + RecordingCanvas::byteWidth * title.getLength() + 4, cell.top + 5, mark});
        EXPECT_EQ(canvas.drawn, expected) << "behind the title's width, plus 4; the top plus 5";
    }
    RecordingCanvas canvas;
    // An index past the last column gives an empty title and no mark, although marks are supplied.
    EXPECT_EQ(bytes(parent->drawColumnHeader(7, 0, canvas, cell, marks)), "");
    EXPECT_TRUE(canvas.drawn.empty());
}

TEST_P(ChildList, OpeningShowsTheItemOrTheChildInTheMainWindow)
{
    const ItemPointer top = folder("Top");
    const ItemPointer a = folder("a", top->ID);
    const ItemPointer b = folder("b", top->ID);
    // Drops the items created above, so that the parent and its children are loaded from their
    // rows.
    resetItemCache(nullptr);
    const ItemPointer item = loadItem(top->ID);
    // openChild goes by the index in the loaded list, so the children must be there first.
    item->loadChildren();

    item->open(); // no main window: nothing
    qor_test::RecordingItemWindow window;
    item->open();
    item->openChild(1);
    // The valid indexes are 0 and 1. Both 2 and -1 must be ignored, which is why the window
    // records just two entries.
    item->openChild(2);
    item->openChild(-1);
    EXPECT_EQ(window.shown, (std::vector<std::string>{std::to_string(top->ID) + " -1 history",
                                                      std::to_string(b->ID) + " -1 history"}));
    EXPECT_EQ(item->getBrowserFrame(), BrowserFrameKind::items) << "the shared item grid";
}

TEST_P(ChildList, TheLocalPathFollowsTheMappedFolderAndRefusesNamesThatAreNoStep)
{
    const ItemPointer outside = folder("Outside");
    // No folder above this one is mapped, so there is no local path, and renaming it does not
    // create one.
    EXPECT_EQ(bytes(outside->getPath(nullptr)), "");
    outside->setName("Renamed");
    EXPECT_EQ(bytes(outside->getPath(nullptr)), "");
    EXPECT_EQ(bytes(store(testLeafKind, "x.txt", outside->ID)->getPath(nullptr)), "");

    const ItemPointer mapped = store(mappedKind, "Mapped");
    const ItemPointer sub = folder("sub", mapped->ID);
    ItemPointer trashedLike = make(testLeafKind, "17", mapped->ID);
    // The path has to use the stored name 17 and not the old name, unlike the display name in the
    // sort tests.
    trashedLike->OLD_NAME = "Old.txt";
    trashedLike->save();
    trashedLike->save();
    store(testLeafKind, "x.txt", sub->ID);
    for (const char* name : {"..", "a/b", "."}) {
        // Gives each row an id of its own: 704 for the two dots, 707 for a/b and 702 for the
        // single dot.
        const std::string id = std::to_string(700 + std::string(name).size() * 2 + (name[0] == 'a'));
        // Written by SQL, so that names which are no valid path step exist in the table whatever
        // saving would make of them.
        run("insert into item_tree ( id, parentid, copyid, volume_id, item_type, name, createdby, createddate, "
            "modifieddate ) values ( " + id + ", " + std::to_string(mapped->ID) + ", 0, " +
            std::to_string(mapped->ID) + ", " + std::to_string(testLeafKind) + ", '" + name +
            "', 1, '2024-01-01', '2024-01-01' )");
        // These rows did not pass through save, so their access entry is added by hand as well.
        addAcl(std::stoi(id), 1, -1);
    }

    resetItemCache(nullptr);
    const ItemPointer subLoaded = loadChildByName(mapped->ID, "sub");
    // A folder's path ends with a slash and a leaf's does not. A name that is a dot, two dots or
    // contains a slash gives an empty path instead of one that leads elsewhere.
    const struct {
        const char* name;
        int parentId;
        const char* path;
    } cases[] = {
        {"sub", mapped->ID, "/work/mapped/sub/"},
        {"x.txt", sub->ID, "/work/mapped/sub/x.txt"},
        {"17", mapped->ID, "/work/mapped/17"},
        {"..", mapped->ID, ""},
        {"a/b", mapped->ID, ""},
        {".", mapped->ID, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemPointer item = loadChildByName(c.parentId, c.name);
        ASSERT_TRUE(item);
        // The path recorded on loading and the one worked out on request must agree, for refused
        // names too.
        EXPECT_EQ(bytes(item->localPathAtLoad), c.path);
        EXPECT_EQ(bytes(item->getPath(nullptr)), c.path);
    }
    // The rename is not saved; the path follows the name in memory at once.
    subLoaded->setName("renamed");
    EXPECT_EQ(bytes(subLoaded->getPath(nullptr)), "/work/mapped/renamed/");
    subLoaded->setName("..");
    // Naming the mapped folder explicitly does not get round the refusal of the two dots.
    EXPECT_EQ(bytes(subLoaded->getPath(mapped.get())), "");
}

TEST_P(ChildList, CreatableKindsComeFromTheFactoriesWithACreateForm)
{
    const ItemPointer box = folder("Box");
    // Kind lists end at a negative code, so this one is empty.
    const int onlyNegative[] = {-1};
    const int someKinds[] = {testLeafKind, creatableKind, -1, ItemKind::folder};
    const int beyondTheEnd[] = {testLeafKind, -1, creatableKind};
    // Must come before the installer below: without a dialog even creatableKind has no create
    // form.
    EXPECT_FALSE(box->canCreateAny(someKinds)) << "no dialog installed: nothing is creatable";

    NoDialogValues dialog;
    // The dialog is declared first, so it outlives the installer that holds its address.
    const ItemCreateFormInstaller installed(&dialog);
    FactoryList creatable;
    box->getCreatableFactories(creatable);
    ASSERT_EQ(creatable.size(), 1u);
    EXPECT_EQ(creatable[0]->getItemType(), creatableKind);
    EXPECT_TRUE(box->canCreate(creatableKind));
    EXPECT_FALSE(box->canCreate(testLeafKind)) << "no create form";
    EXPECT_FALSE(box->canCreateAny(onlyNegative));
    // One creatable kind before the terminator is enough, even though testLeafKind ahead of it is
    // not creatable.
    EXPECT_TRUE(box->canCreateAny(someKinds));
    EXPECT_FALSE(box->canCreateAny(beyondTheEnd)) << "the list ends at the first negative code";
}

// Runs each test above once per engine, with engineName supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ChildList, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
