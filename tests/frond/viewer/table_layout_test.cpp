// Table layout on the fake-metrics device: columns measured over the cells, shrunk
// into the width between their fixed and natural widths, groups and rows stacked, and a
// cell's width put back when its content throws. Texts at 20 px are 10 px a character.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frond/viewer/viewer_box.h"
#include "tests/frond/viewer/viewer_fixture.h"

namespace {

using frond::ResizeException;
using frond::XML_TABLE_VIEWER_BOX;
using frond::XML_VIEWER_BOX;
using frond::XML_VIEWER_BOX_PTR;
using frond_viewer_test::buildTree;
using frond_viewer_test::layOut;
using frond_viewer_test::readDocument;
using frond_viewer_test::TestDevice;

const char* const sheet = "div { display: block; font-size: 20px }\n"
                          "t { display: table }\n"
                          "g { display: table-row-group }\n"
                          "r { display: table-row }\n"
                          "c { display: table-cell }\n";

struct Table {
    TestDevice test;
    std::unique_ptr<qor::xml::Document> document;
    XML_VIEWER_BOX_PTR root;
    explicit Table(const std::string& cells) : document(readDocument("<div>" + cells + "</div>", sheet))
    {
        root = buildTree(test.device, *document);
    }
    XML_TABLE_VIEWER_BOX& table() { return dynamic_cast<XML_TABLE_VIEWER_BOX&>(*root->items[0].box); }
    XML_VIEWER_BOX& group(uint32_t g) { return *table().childBoxes[g]; }
    XML_VIEWER_BOX& row(uint32_t g, uint32_t r) { return *group(g).childBoxes[r]; }
    XML_VIEWER_BOX& cell(uint32_t g, uint32_t r, uint32_t c) { return *row(g, r).childBoxes[c]; }
    std::vector<int> columns()
    {
        std::vector<int> widths;
        for (uint32_t i = 0; i < table().columnWidths.size(); ++i)
            widths.push_back(table().columnWidths[i]);
        return widths;
    }
};

// Texts of a given width in 10 px characters that break at their blanks.
std::string text(int pixels)
{
    std::string words;
    while (static_cast<int>(words.size()) * 10 + 50 <= pixels)
        words += "aaaa ";
    return words + std::string((pixels - static_cast<int>(words.size()) * 10) / 10, 'a');
}

TEST(ViewerTableLayout, ColumnsShrinkBetweenTheirFixedAndNaturalWidths)
{
    Table natural("<t><r><c>" + text(300) + "</c><c>" + text(100) + "</c></r></t>");
    layOut(natural.test.device, *natural.root, 200, 800); // natural widths measured in the viewport
    EXPECT_EQ(natural.columns(), (std::vector<int>{150, 50}));
    EXPECT_EQ(natural.table().right - natural.table().left, 200);
    EXPECT_EQ(natural.cell(0, 0, 1).left, 150);

    const std::string fixedCells =
        "<t><r><c style='width:100px'>" + text(100) + "</c><c style='width:50px'>" + text(250) + "</c></r></t>";
    Table fixed(fixedCells);
    layOut(fixed.test.device, *fixed.root, 250, 800);
    EXPECT_EQ(fixed.columns(), (std::vector<int>{100, 150}));

    Table tooNarrow(fixedCells);
    try {
        layOut(tooNarrow.test.device, *tooNarrow.root, 120, 800);
        ADD_FAILURE() << "fixed columns of 150 fit into 120";
    } catch (const ResizeException& e) {
        EXPECT_EQ(e.missing, 30);
    }

    Table content("<t><r><c>" + text(300) + "</c></r></t>");
    layOut(content.test.device, *content.root, 1000);
    EXPECT_EQ(content.table().right - content.table().left, 300) << "a table never grows beyond its content";
}

TEST(ViewerTableLayout, RowsOfDifferentLengths)
{
    Table table("<t><r><c>a</c><c>bb</c><c>ccc</c></r><r><c>d</c></r><r><c>e</c><c>f</c><c>g</c><c>h</c></r></t>");
    layOut(table.test.device, *table.root, 800);
    EXPECT_EQ(table.columns(), (std::vector<int>{10, 20, 30, 10}));
    EXPECT_EQ(table.row(1, 0).lines[0].chunks.size(), 1u) << "the short row leaves its other columns empty";
    EXPECT_EQ(table.cell(2, 0, 3).left, 60);
}

TEST(ViewerTableLayout, GroupsAndRowsStack)
{
    Table table("<t><g><r><c style='line-height:20px'>a</c></r></g><g><r><c style='line-height:30px'>b</c></r></g>"
                "<g><r><c style='line-height:15px'>c</c><c style='line-height:40px'>d</c></r></g></t>");
    layOut(table.test.device, *table.root, 800);
    XML_TABLE_VIEWER_BOX& box = table.table();
    EXPECT_EQ(box.bottom - box.top, 90);
    EXPECT_EQ(table.group(1).top, box.top + 20);
    EXPECT_EQ(table.group(2).top, box.top + 50);
    EXPECT_EQ(table.row(2, 0).bottom - table.row(2, 0).top, 40);
    XML_VIEWER_BOX& shortCell = table.cell(2, 0, 0);
    EXPECT_EQ(shortCell.bottom - shortCell.top, 15) << "a short cell keeps its own height";
    ASSERT_EQ(box.lines.size(), 3u);
    EXPECT_EQ(box.lines[1].chunks[0].box.get(), &table.group(1));
    EXPECT_EQ(box.lines[1].height, 30);
}

TEST(ViewerTableLayout, ACellGetsItsWidthBackWhenItsContentThrows)
{
    Table table("<t><r><c style='width:50px'><div style='width:200px'>x</div></c></r></t>");
    EXPECT_THROW(layOut(table.test.device, *table.root, 100, 800), ResizeException);
    EXPECT_EQ(table.cell(0, 0, 0).width, 50);
    EXPECT_EQ(frond::layoutToFit(table.test.device, *table.root, 100, 100, 600), 200) << "widened until it fits";
    EXPECT_EQ(table.cell(0, 0, 0).width, 50);
}

TEST(ViewerTableLayout, APercentageCellLaysOutWithoutALoop)
{
    Table table("<t><r><c style='width:50%'>" + text(100) + "</c><c>b</c></r></t>");
    EXPECT_EQ(frond::layoutToFit(table.test.device, *table.root, 300, 300, 600), 300);
    EXPECT_GT(table.cell(0, 0, 0).right - table.cell(0, 0, 0).left, 0);
}

// The cells' widths laid out without one are kept from layout to layout: in the
// viewports they hold for, the layout must be what measuring every cell again gives,
// narrowing and widening in turn (a cell that wrapped must be measured again when the
// viewport widens, one on one line when it narrows).
TEST(ViewerTableLayout, KeptNaturalWidthsGiveWhatMeasuringAgainGives)
{
    const std::string cells = "<t><r><c>aaa bbb ccc ddd eee</c><c>x</c></r>"
                              "<r><c>yy zz</c><c>ww <b>vv</b> uu</c></r></t>";
    Table kept(cells);
    Table measured(cells);
    auto forgetNaturalWidths = [](XML_VIEWER_BOX& box, auto& self) -> void {
        box.naturalWidth.reset();
        for (uint32_t c = 0; c < box.childBoxes.size(); ++c)
            self(*box.childBoxes[c], self);
    };
    // Widened as the window widens it.
    auto result = [](Table& table, int width) {
        const int fitted = frond::layoutToFit(table.test.device, *table.root, width, width, 600);
        return std::to_string(fitted) + "\n" + frond_viewer_test::dumpLayout(*table.root);
    };
    for (const int width : {60, 300, 90, 45, 500, 120, 121, 400, 70}) {
        SCOPED_TRACE(width);
        forgetNaturalWidths(measured.table(), forgetNaturalWidths);
        EXPECT_EQ(result(kept, width), result(measured, width));
    }
}

} // namespace
