// The owner-drawn grid: where its cells lie with the header rows fixed above the
// scrolling ones, which rows can be selected, the mouse handed to the owner, the cells
// painted and the picture kept, and failures that stay inside its handlers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

#include "Source/Ledra/client/grid/draw_grid.h"
#include "frond/dialogs.h"
#include "tests/support/qt_warnings.h"
#include "tests/support/scripted_user.h"

namespace {

// Exercises DrawGrid alone, with lambdas in the place of its owner: the grid asks them whether a
// row may be selected, hands them the mouse, has them draw the cells and asks whether to keep the
// old picture. The geometry tests compare cellRect and mouseToCell with exact pixels, where a row
// takes step = 21 pixels, the cell's 20 and the line's 1. Failures thrown by the lambdas must end
// as message boxes seen by the scripted user and not escape through Qt's event handling.
constexpr int step = DrawGrid::rowHeight + DrawGrid::lineWidth;

// Three columns of 50, 60 and 70 pixels; 30 rows, one of them a header row; room for
// a few rows only.
class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.setColumnCount(3);
        grid.setColumnWidth(0, 50);
        grid.setColumnWidth(1, 60);
        grid.setColumnWidth(2, 70);
        grid.setRowCount(30);
        grid.setFixedRowCount(1);
        // At 21 pixels a row about seven of the 30 rows fit into 150, so scrolling is needed. The
        // columns with their lines end at 50 + 60 + 70 + 3 = 183, which leaves free space on the
        // right.
        grid.resize(300, 150);
        grid.show();
    }
    QPoint centre(int column, int row) const { return grid.cellRect(column, row).center(); }

    DrawGrid grid;
};

TEST_F(Grid, CellsLieInColumnsAndRowsWithTheHeaderRowsFixedAbove)
{
    EXPECT_EQ(grid.cellRect(0, 0), QRect(0, 0, 50, 20));
    // A cell's rectangle leaves out the line after it. Column 1 therefore starts at 50 + 1 = 51,
    // and column 2 at 51 + 60 + 1 = 112.
    EXPECT_EQ(grid.cellRect(1, 1), QRect(51, step, 60, 20));
    EXPECT_EQ(grid.cellRect(2, 2), QRect(112, 2 * step, 70, 20));
    EXPECT_TRUE(grid.cellRect(3, 1).isEmpty()) << "no such column";
    EXPECT_TRUE(grid.cellRect(0, 30).isEmpty()) << "no such row";
    // The row exists, but it would start at 20 * 21 = 420, far below the 150 pixels of the grid.
    EXPECT_TRUE(grid.cellRect(0, 20).isEmpty()) << "below the view";

    const struct {
        const char* name;
        QPoint point;
        bool inCell;
        int column;
        int row;
    } cases[] = {
        {"a header cell", {10, 5}, true, 0, 0},
        {"the line after a cell belongs to it", {50, 20}, true, 0, 0},
        {"the next column", {51, 21}, true, 1, 1},
        {"right of the last column", {200, 30}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int column = -1;
        int row = -1;
        ASSERT_EQ(grid.mouseToCell(c.point, column, row), c.inCell);
        // The column and row are compared only for a point in a cell; nothing is expected of them
        // otherwise.
        if (c.inCell) {
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(row, c.row);
        }
    }

    // Scrolled to the last row: the header row stays on top, the rows below it move.
    ASSERT_TRUE(grid.selectRow(29));
    // Selecting a row scrolls it into view, which is what moves the top row here.
    EXPECT_GT(grid.topRow(), 1);
    EXPECT_EQ(grid.cellRect(0, 0), QRect(0, 0, 50, 20));
    EXPECT_TRUE(grid.cellRect(0, 1).isEmpty()) << "scrolled out";
    // topRow() is the first scrolling row in view; it lies right below the single header row.
    EXPECT_EQ(grid.cellRect(0, grid.topRow()).top(), step);
    EXPECT_FALSE(grid.cellRect(0, 29).isEmpty());
    int column = -1;
    int row = -1;
    ASSERT_TRUE(grid.mouseToCell({5, step + 5}, column, row));
    EXPECT_EQ(row, grid.topRow());
    // The scroll bar counts data rows only: at the top topRow() is 1 and the value 0.
    EXPECT_EQ(grid.verticalScrollBar()->value(), grid.topRow() - 1);
}

TEST_F(Grid, OnlyDataRowsTheOwnerAllowsCanBeSelected)
{
    std::vector<int> asked;
    // Records each question before answering, so that asked shows which rows got as far as the
    // owner.
    grid.onSelectCell = [&](int, int row) {
        asked.push_back(row);
        return row != 5;
    };
    EXPECT_EQ(grid.row(), 1) << "the first data row at first";
    EXPECT_TRUE(grid.selectRow(3));
    EXPECT_FALSE(grid.selectRow(0)) << "a header row";
    EXPECT_FALSE(grid.selectRow(30)) << "outside the grid";
    EXPECT_FALSE(grid.selectRow(5)) << "refused by the owner";
    // The refused calls leave the earlier selection as it was.
    EXPECT_EQ(grid.row(), 3);
    EXPECT_EQ(asked, (std::vector<int>{3, 5})) << "the owner is asked about data rows only";

    // Two rows are the header and row 1, so the selected row 3 is gone.
    grid.setRowCount(2);
    EXPECT_EQ(grid.row(), 1) << "a selection beyond the rows moves to the first data row";
    grid.setRowCount(1);
    EXPECT_EQ(grid.row(), -1) << "no data row, no selection";
}

TEST_F(Grid, TheMouseGoesToTheOwnerAfterALeftPressSelectedItsRow)
{
    std::vector<std::string> seen;
    // Notes the grid's row at the time of the call. This shows whether the selection had moved
    // before the owner heard of the press.
    grid.onMouseDown = [&](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint&) {
        seen.push_back(std::string(button == Qt::LeftButton ? "left" : "right") +
                       (modifiers & Qt::ControlModifier ? "+ctrl" : "") + " down, row " + std::to_string(grid.row()));
    };
    grid.onMouseUp = [&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& point) {
        int column = -1;
        int row = -1;
        grid.mouseToCell(point, column, row);
        seen.push_back("up at " + std::to_string(column) + "," + std::to_string(row));
    };
    // The right press on row 3 still reports row 1: the grid itself selects on the left button
    // only. The left press on row 4 already reports 4, and the one on the header leaves it there.
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, centre(1, 3));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(2, 4));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(0, 0));
    EXPECT_EQ(seen, (std::vector<std::string>{"right down, row 1", "up at 1,3", "left+ctrl down, row 4", "up at 2,4",
                                              "left down, row 4", "up at 0,0"}));
}

TEST_F(Grid, AFailingHandlerIsShownAndGoesNoFurther)
{
    // Has to exist before the first failure, as it takes the boxes that the handlers show.
    qor_test::ScriptedUser user;
    grid.onMouseUp = [](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) { throw std::runtime_error("No such item"); };
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(0, 2));
    // An int is no std::exception and has no message, so the grid must show its fixed text
    // instead.
    grid.onSelectCell = [](int, int) -> bool { throw 42; };
    // The down key asks the owner about the next row and so reaches the throwing handler by way of
    // the keyboard.
    QTest::keyClick(&grid, Qt::Key_Down);
    ASSERT_EQ(user.seen.size(), 2u);
    // Compares just the start, up to the blank after the message; the rest of the box's text is
    // left open.
    EXPECT_EQ(user.seen[0].substr(0, 18), "box: No such item ");
    EXPECT_EQ(user.seen[1].substr(0, 18), "box: Unkown Error ");
}

TEST_F(Grid, TheOwnerDrawsEveryCellInViewOnItsRowsColours)
{
    std::vector<std::string> drawn;
    // Gives the first three rows three different states: header, plain and selected.
    grid.selectRow(2);
    grid.onDrawCell = [&](int column, int row, QPainter& canvas, const QRect& cell) {
        EXPECT_EQ(cell, grid.cellRect(column, row));
        // The clip must already be set when the owner is called, so that a long text cannot run
        // into the next cell.
        EXPECT_EQ(canvas.clipBoundingRect().toRect(), cell) << "drawing stays in the cell";
        // One column of three rows is enough for the colours; the two checks above run for each
        // cell drawn.
        if (column == 0 && row < 3)
            drawn.push_back(std::to_string(row) + ": " + canvas.pen().color().name().toStdString());
    };
    // grab() paints before it returns, so the handler has been called by the next line.
    grid.grab();
    const QPalette& colours = grid.palette();
    EXPECT_EQ(drawn, (std::vector<std::string>{"0: " + colours.color(QPalette::ButtonText).name().toStdString(),
                                               "1: " + colours.color(QPalette::Text).name().toStdString(),
                                               "2: " + colours.color(QPalette::HighlightedText).name().toStdString()}));
}

TEST_F(Grid, WhileThePictureIsHeldTheOwnerIsAskedForNoCell)
{
    int cells = 0;
    grid.onDrawCell = [&](int, int, QPainter& canvas, const QRect& cell) {
        ++cells;
        canvas.drawText(cell, QStringLiteral("x"));
    };
    // Grabs the viewport only, so the pictures compared hold the cells without the scroll bar.
    const QImage before = grid.viewport()->grab().toImage();
    EXPECT_GT(cells, 0);

    bool held = true;
    grid.holdPicture = [&] { return held; };
    // Changes what a fresh paint would show; otherwise equal pictures would not prove that the old
    // one was kept.
    grid.selectRow(3);
    // Reset after the selection moved, so that only the paint of the next grab is counted.
    cells = 0;
    EXPECT_EQ(grid.viewport()->grab().toImage(), before) << "the last picture, although the selection moved";
    EXPECT_EQ(cells, 0);
    // holdPicture is asked again at the next paint, so letting go needs no other call.
    held = false;
    EXPECT_NE(grid.viewport()->grab().toImage(), before);
    EXPECT_GT(cells, 0);
}

TEST_F(Grid, APaintFailureIsShownOnceUntilTheGridIsLaidOutAgain)
{
    qor_test::ScriptedUser user;
    const qor_test::QtWarnings warnings;
    grid.onDrawCell = [](int, int, QPainter&, const QRect&) { throw std::runtime_error("Database gone"); };
    grid.grab();
    // A second failing paint before the event loop runs: both together may lead to one box only.
    grid.grab();
    EXPECT_TRUE(user.seen.empty()) << "never inside the paint";
    // The box is shown from the event loop, after the paint has ended. A dialog opened inside a
    // paint would start further painting while the first is still under way.
    QApplication::processEvents();
    grid.grab();
    QApplication::processEvents();
    EXPECT_EQ(user.seen.size(), 1u);
    // A new layout lets the failure be reported once more, as the count of 2 below shows.
    grid.setRowCount(10);
    grid.grab();
    QApplication::processEvents();
    ASSERT_EQ(user.seen.size(), 2u);
    EXPECT_EQ(user.seen[1].substr(0, 19), "box: Database gone ");
    // Qt warns when a painter is misused, for example ended with unrestored states. The streamed
    // text is evaluated only if the expectation fails, so front() is not called on an empty list.
    EXPECT_TRUE(warnings.all().empty()) << "the canvas left as it was found: " << warnings.all().front();
}

} // namespace
