// The item grid on both engines: the widths of the automatic columns, the rows of a
// container, sorting by a header click, opening and selecting children, the colours
// of the trash and the archive, and the popup of a child's actions with the reactions
// to their results and failures; a derived frame's own row mapping.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QMouseEvent>

#include <string>
#include <vector>

#include "Source/Ledra/client/grid/browser_frame.h"
#include "Source/Ledra/client/grid/draw_grid.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/main_window_support.h"

namespace {

using namespace main_window_test;

// Drives a TBrowserFrame with synthesized mouse events and checks the outcome in the grid's rows
// and widths, in the popup and its collected actions, and in what the recording window and the
// scripted user saw. Containers and children are written to the database, loaded, and handed to
// showItem; clicks then go to the centre of a cell. Cases in a loop share one frame, so each
// starts from the state its predecessor left. The suite runs once on SQLite and once on
// PostgreSQL.
class Frame : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before the frame is used.
        if (IsSkipped())
            return;
        frame.resize(600, 300);
        frame.show();
    }

    // The container with children of those names, in the order given.
    ItemPointer containerWith(const std::vector<const char*>& names, int kind = testContainerKind())
    {
        // The container is stored first because the children need its ID as their parent.
        const ItemPointer container = store(kind, "Container");
        for (const char* name : names)
            folder(name, container->ID);
        // Loaded only after the children are stored, so the result does not depend on an object
        // made before they existed.
        return loadItem(container->ID);
    }
    static int testContainerKind() { return qor_test::testContainerKind; }

    // The cell must be in view: cellRect is empty for a cell outside it, and the centre of an
    // empty rectangle is no point of that cell.
    QPoint centre(int column, int row) const { return frame.DrawGridContent->cellRect(column, row).center(); }
    void click(int column, int row, Qt::KeyboardModifiers modifiers = {})
    {
        // Cell rectangles are in the viewport's coordinates, so the events go to the viewport and
        // not to the grid around it.
        QTest::mouseClick(frame.DrawGridContent->viewport(), Qt::LeftButton, modifiers, centre(column, row));
    }
    // Presses the right button on a row; the fakes' entries of the popup that shows,
    // "-" between groups; none when no popup shows.
    std::vector<std::string> popupAt(int row)
    {
        // Closes a popup left by an earlier press, so that a visible one below can only come from
        // this press.
        frame.PopupMenuActions->hide();
        // A press without a release: the popup has to appear on the press already.
        QTest::mousePress(frame.DrawGridContent->viewport(), Qt::RightButton, {}, centre(BaseColumn::name, row));
        if (!frame.PopupMenuActions->isVisible())
            return {};
        const std::vector<std::string> entries = fakeEntries(*frame.PopupMenuActions, frame.actions);
        // Hiding leaves the entries and frame.actions in place. choose() and the index test rely
        // on that, as they use them after this function has hidden the menu.
        frame.PopupMenuActions->hide();
        return entries;
    }
    // Whether a popup shows when the right button is pressed on the row.
    bool popsUpAt(int row)
    {
        frame.PopupMenuActions->hide();
        QTest::mousePress(frame.DrawGridContent->viewport(), Qt::RightButton, {}, centre(BaseColumn::name, row));
        const bool shown = frame.PopupMenuActions->isVisible();
        frame.PopupMenuActions->hide();
        return shown;
    }
    // Chooses the popup entry of the fake of that label.
    void choose(const char* label)
    {
        // trigger() emits the entry's signal before it returns, so callers can check the reaction
        // on their next line. Without a matching entry the failure below is reached.
        if (QAction* entry = fakeEntry(*frame.PopupMenuActions, frame.actions, label))
            return entry->trigger();
        ADD_FAILURE() << "no entry " << label;
    }
    // The display names of the container's children as the grid shows them.
    std::vector<std::string> rows() const
    {
        // Reads the order of the children in memory and not the painted cells. In the plain frame
        // child i stands in row i + 1, below the header.
        std::vector<std::string> names;
        for (uint32_t i = 0; i < frame.container->children.size(); ++i)
            names.push_back(text(frame.container->children[i]->getDisplayName()));
        return names;
    }
    // A null clickedChild reads as "none", so no child in these tests may have that name.
    std::string selected() const { return frame.clickedChild ? text(frame.clickedChild->NAME) : "none"; }

    TBrowserFrame frame;
    RecordingWindow window;
};

TEST_P(Frame, TheFreeWidthIsSharedAmongTheAutomaticColumns)
{
    // No children are needed, as the widths depend only on the columns of the kind and on the
    // frame.
    const ItemPointer container = containerWith({}, fiveColumnsKind);
    // The expected width is (width - 300 - 5 - 25) / 2, but at least 50. At 400 that is 70 / 2 =
    // 35, raised to 50; at 601 it is 271 / 2, truncated to 135. At 200 the numerator is -130,
    // which unsigned arithmetic would wrap to a huge width instead of ending at the minimum.
    const struct {
        const char* name;
        int width;
        int automatic;
    } cases[] = {
        {"(600 - 300 - 5 - 25) / 2", 600, 135},
        {"35, raised", 400, 50},
        {"a numerator below zero", 200, 50},
        {"an odd share, truncated", 601, 135},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame.resize(c.width, 300);
        frame.showItem(container, -1);
        const DrawGrid& grid = *frame.DrawGridContent;
        EXPECT_EQ(frame.autoColumnCount, 2u);
        // The three fixed columns: 100 + 150 + 50. The automatic ones, at index 1 and 3, are not
        // part of the sum.
        EXPECT_EQ(frame.fixedWidthSum, 300u);
        EXPECT_EQ(std::vector<int>({grid.columnWidth(0), grid.columnWidth(1), grid.columnWidth(2), grid.columnWidth(3),
                                    grid.columnWidth(4)}),
                  std::vector<int>({100, c.automatic, 150, c.automatic, 50}));
    }
    frame.resize(600, 300);
    EXPECT_EQ(frame.DrawGridContent->columnWidth(1), 135) << "a resize shares the width again";
}

TEST_P(Frame, AnEmptyContainerShowsOneEmptyRowThatOffersNothing)
{
    frame.showItem(containerWith({}), -1);
    // The header and one blank data row, so that the grid still has a row to select.
    EXPECT_EQ(frame.DrawGridContent->rowCount(), 2);
    EXPECT_EQ(frame.DrawGridContent->fixedRowCount(), 1);
    EXPECT_EQ(frame.DrawGridContent->row(), 1);
    // Row 1 can be selected although no child stands behind it. The press and the click must both
    // stop at the missing child instead of indexing an empty list.
    EXPECT_FALSE(popsUpAt(1));
    click(BaseColumn::name, 1);
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(selected(), "none");
}

TEST_P(Frame, AHeaderClickSortsByItsColumnAndTheSelectedChildStaysSelected)
{
    // Stored out of order, so the ascending names below cannot come from the order of insertion.
    const ItemPointer container = containerWith({"b", "d", "a", "c"});
    frame.showItem(container, -1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(selected(), "a") << "row 1";
    // Moves the selection off row 1, where it starts, so that a sort which merely reset the
    // selection would be noticed.
    frame.selectItemId(container->children[1]->ID);
    ASSERT_EQ(selected(), "b");

    // The sign of sortColumn is the direction and its magnitude the kind of the column, while the
    // click itself uses the column's position. The clicks build on each other: the list is already
    // ascending by name, so the first click reverses it, and a change of column starts ascending
    // again. Ascending, b is the second child and in row 2; descending it is the third and in row
    // 3.
    const struct {
        const char* name;
        int column;
        int sortColumn;
        std::vector<std::string> rows;
        int row;
    } clicks[] = {
        {"Name of a new item: descending", BaseColumn::name, -ColumnKind::name, {"d", "c", "b", "a"}, 3},
        {"Name again: ascending", BaseColumn::name, ColumnKind::name, {"a", "b", "c", "d"}, 2},
        {"another column: its kind", BaseColumn::extension, ColumnKind::extension, {"a", "b", "c", "d"}, 2},
        {"that column again", BaseColumn::extension, -ColumnKind::extension, {"d", "c", "b", "a"}, 3},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        click(c.column, 0);
        EXPECT_EQ(container->sortColumn, c.sortColumn);
        EXPECT_EQ(rows(), c.rows);
        // The selection follows the child and not the row number, which changes between the
        // clicks.
        EXPECT_EQ(selected(), "b");
        EXPECT_EQ(frame.DrawGridContent->row(), c.row);
    }
    EXPECT_TRUE(window.shown.empty()) << "a header click opens nothing";
}

TEST_P(Frame, AClickOpensTheChildAndCtrlClickOnlySelects)
{
    const ItemPointer container = containerWith({"a", "b", "c"});
    frame.showItem(container, -1);
    // The Ctrl click comes first, while nothing has been opened yet, so the empty list shows that
    // it opened nothing.
    click(BaseColumn::name, 3, Qt::ControlModifier);
    EXPECT_EQ(selected(), "c");
    EXPECT_TRUE(window.shown.empty());
    // Clicks another column than the one before: opening is not tied to the name column.
    click(BaseColumn::order, 2);
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(window.shown, std::vector<std::string>{std::to_string(container->children[1]->ID) + " -1 history"});
}

TEST_P(Frame, ADoubleClickOpensTheChildOnce)
{
    const ItemPointer container = containerWith({"a", "b"});
    frame.showItem(container, -1);
    // What the grid gets of a user's double click: the second press is followed by
    // the double click's own event.
    QWidget* viewport = frame.DrawGridContent->viewport();
    const QPoint point = centre(BaseColumn::name, 2);
    const auto send = [&](QEvent::Type type) {
        // The last button argument is what is still held after the event: nothing after a release,
        // the left button otherwise.
        QMouseEvent event(type, point, viewport->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event may live on the stack.
        QApplication::sendEvent(viewport, &event);
    };
    // The sequence has two presses and two releases, so a frame that opened a child on each of
    // them would show b twice.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        send(type);
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(window.shown, std::vector<std::string>{std::to_string(container->children[1]->ID) + " -1 history"});
    // Whatever the frame remembers to open a double click only once must not swallow the click
    // that follows.
    window.shown.clear();
    click(BaseColumn::name, 1); // the next single click opens again
    EXPECT_EQ(window.shown, std::vector<std::string>{std::to_string(container->children[0]->ID) + " -1 history"});
}

TEST_P(Frame, TheTrashIsSilverAndTheArchiveAqua)
{
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    const ItemPointer archive = getArchiveVolume();
    const ItemPointer plain = folder("Plain");
    // Read from the palette because it depends on the platform's theme, and from the frame because
    // the grid's own colour is what the cases change.
    const QColor plainColour = frame.palette().color(QPalette::Base);
    const struct {
        const char* name;
        ItemPointer container;
        QColor colour;
    } cases[] = {
        {"the trash", trash, QColor(192, 192, 192)},
        {"a folder in the trash", folder("Deleted", trash->ID), QColor(192, 192, 192)},
        {"the archive", archive, QColor(0, 255, 255)},
        {"a folder in the archive", folder("Archived", archive->ID), QColor(0, 255, 255)},
        {"anything else", plain, plainColour},
        {"below it", folder("Inside", plain->ID), plainColour},
    };
    // One frame shows all the containers in turn. The plain folders come right after the archive,
    // so they also check that the colour is put back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame.showItem(c.container, -1);
        EXPECT_EQ(frame.DrawGridContent->color(), c.colour);
    }
}

TEST_P(Frame, AChildsPopupOffersItsActionsAndTheirResultsGiveTheReaction)
{
    const ItemPointer container = containerWith({"a"});
    int child = 0; // b, made anew for each case
    // Adds a child to the database behind the frame's back. The grid goes on showing 2 rows until
    // it reads the container again, which makes a reload visible as a third row.
    const auto addRow = [this, container] { folder("new", container->ID); };
    // The scripts run later, inside choose(), and capture child by reference to get the ID of the
    // current case's b. The script that throws an int reaches the handling for what is no library
    // exception, which shows a fixed text.
    const struct {
        const char* name;
        std::function<uint8_t()> script;
        int rows;         // the data rows afterwards: 2 unless the grid read them again
        std::string selected;
        std::vector<std::string> shown;
    } cases[] = {
        {"nothing to do", [&] { addRow(); return ActionResult::nothing; }, 2, "b", {}},
        {"redraw", [&] { addRow(); return ActionResult::redraw; }, 2, "b", {}},
        {"reload: the child selected again", [&] { addRow(); return ActionResult::reload; }, 3, "b", {}},
        {"reload without the child: row 1",
         [&] {
             // Removes the selected child itself, so the reload cannot find it again and falls
             // back to row 1, which is a.
             run("delete from item_tree where id = " + std::to_string(child));
             return ActionResult::reload;
         },
         1, "a", {}},
        {"a library exception: reloaded and shown",
         [&]() -> uint8_t {
             // The row is added before the throw, so 3 rows afterwards prove that the failure led
             // to a reload too.
             addRow();
             throw ItemError("Cannot move b");
         },
         3, "b", {"box: Cannot move b [Ledra Manager]"}},
        {"anything else", []() -> uint8_t { throw 42; }, 2, "b", {"box: Unkown Error [Ledra Manager]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the b and the new rows of the case before, leaving only a.
        run("delete from item_tree where parentid = " + std::to_string(container->ID) + " and name <> 'a'");
        folder("b", container->ID);
        frame.showItem(container, -1);
        // a sorts before b, so b is child 1 and stands in row 2.
        child = container->children[1]->ID;
        moveAction.performedOn.clear();
        user.seen.clear();
        // More than a check: this press selects b and collects the actions that choose() needs.
        EXPECT_EQ(popupAt(2), popupOfAnItem);
        moveAction.script = c.script;
        choose("Move...");
        EXPECT_EQ(moveAction.performedOn, std::vector<int>{child});
        // The header row is not counted.
        EXPECT_EQ(frame.DrawGridContent->rowCount() - 1, c.rows);
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(user.seen, c.shown);
        // This holds for the throwing scripts as well, so the list must be emptied on every way
        // out of an action.
        EXPECT_EQ(frame.actions.size(), 0u) << "the collected list emptied";
    }
    EXPECT_TRUE(window.shown.empty());
}

TEST_P(Frame, TheEntriesCarryTheirIndexInTheCollectedList)
{
    frame.showItem(containerWith({"a"}), -1);
    ASSERT_EQ(popupAt(1), popupOfAnItem);
    // Every entry names the action at its index, the actions in the collected list's
    // order.
    int next = 0;
    for (QAction* entry : frame.PopupMenuActions->actions()) {
        // Separators stand for no action and carry no index, so they must not advance next.
        if (entry->isSeparator())
            continue;
        const int tag = entry->data().toInt();
        EXPECT_EQ(tag, next++);
        // Stops the test here, because the next line uses the tag as an index.
        ASSERT_LT(tag, static_cast<int>(frame.actions.size()));
        EXPECT_EQ(text(entry->text()), frame.actions[static_cast<uint32_t>(tag)]->getLabel());
    }
    // Together with the consecutive tags this shows that no collected action was left without an
    // entry.
    EXPECT_EQ(next, static_cast<int>(frame.actions.size()));
    EXPECT_FALSE(popsUpAt(0)) << "no popup on a header row";
}

// Shows the children in reverse order: row 1 holds the last child.
class ReversedFrame : public TBrowserFrame {
public:
    // With three children row 1 gives 3 - 1 = 2 and row 3 gives 0. The header gives -1, and so
    // does row 1 of an empty container (0 - 1), which means no child.
    int rowToChildIndex(int row) override { return row < 1 ? -1 : container->getChildCount() - row; }
};

TEST_P(Frame, ADerivedFramesRowMappingLeadsClicksAndPopups)
{
    ReversedFrame reversed;
    reversed.resize(600, 300);
    reversed.show();
    const ItemPointer container = containerWith({"a", "b", "c"});
    reversed.showItem(container, -1);
    const QPoint row1 = reversed.DrawGridContent->cellRect(BaseColumn::name, 1).center();
    QTest::mousePress(reversed.DrawGridContent->viewport(), Qt::RightButton, {}, row1);
    ASSERT_TRUE(reversed.PopupMenuActions->isVisible());
    reversed.PopupMenuActions->hide();
    // The press alone has already set the clicked child, before any entry is chosen.
    ASSERT_TRUE(reversed.clickedChild);
    EXPECT_EQ(text(reversed.clickedChild->NAME), "c");
    if (QAction* entry = fakeEntry(*reversed.PopupMenuActions, reversed.actions, "Delete"))
        entry->trigger();
    // The container's own order is still a, b, c; only the mapping is reversed, so row 1 means
    // children[2]. Had the entry been missing above, this comparison would fail.
    EXPECT_EQ(deleteAction.performedOn, std::vector<int>{container->children[2]->ID});

    QTest::mouseClick(reversed.DrawGridContent->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(window.shown, std::vector<std::string>{std::to_string(container->children[2]->ID) + " -1 history"});
}

// engineName supplies the suffix of each instance's name, so a failure tells which engine it
// happened on.
INSTANTIATE_TEST_SUITE_P(Engines, Frame, ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres),
                         qor_test::engineName);

} // namespace
