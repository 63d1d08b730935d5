// The report viewer's chart and grid offscreen: the series the chart element makes on
// Qt Charts with their settings, the points after every opening (colours, the pie's
// merged and exploded slices, a column that is not there), the column widths, the
// chart's printing and saving and the grid's double-click.

#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPercentBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QStackedBarSeries>
#include <QTableView>
#include <QValueAxis>

#include <string>
#include <vector>

#include "Source/qvrViewer/report_chart.h"
#include "tests/Source/qvrViewer/viewer_support.h"
#include "tests/support/scripted_chooser.h"

namespace {

using namespace qvr_test;

// A report of the items with the chart's attributes and data elements.
std::string chartReport(const std::string& chartAttributes, const std::string& data,
                        const std::string& sql = "SELECT id, name, price FROM items ORDER BY id",
                        const std::string& reportAttributes = "")
{
    // The parts are joined as raw XML: attribute strings must start with a blank, since they
    // follow the tag name directly, and the SQL must already be escaped, as eighteenRows does by
    // writing its less-than sign as an entity.
    return "<sql_report" + reportAttributes + "><chart" + chartAttributes + ">" + data + "</chart><query><sql>" + sql +
           "</sql></query></sql_report>";
}

// Rows 0 to 17 with their number as value and "r<number>" as label.
const std::string eighteenRows =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i &lt; 17) SELECT i, 'r' || i AS l FROM n";

QColor red() { return QColor(255, 0, 0); }
QColor yellow() { return QColor(255, 255, 0); }

// The colour a line point was given of its own; invalid when it has none.
QColor pointColour(const QLineSeries& line, int point)
{
    // A point without a configured colour gives an empty variant here, and converting that yields
    // a default QColor, whose isValid() is false. The callers rely on this to tell a point's own
    // colour from the colour of its line.
    return line.pointConfiguration(point).value(QXYSeries::PointConfiguration::Color).value<QColor>();
}

TEST(ChartNumbers, ScanFormatReadingOfColoursAndCounts)
{
    // Both readers skip leading blanks, take a sign and stop at the first character that is no
    // digit of their base, so "12zz" gives 0x12 and 12. Without any digit the hexadecimal reader
    // returns nothing, while the decimal one returns 0. The text "0x" is the edge case: it counts
    // as a hexadecimal zero, not as unreadable.
    const struct {
        const char* text;
        std::optional<long> hexadecimal;
        long decimal;
    } cases[] = {
        {"ff", 0xff, 0},        {" +0xff", 0xff, 0},  {"8000", 0x8000, 8000}, {"ff0000", 0xff0000, 0},
        {"12zz", 0x12, 12},     {"zz", std::nullopt, 0}, {"", std::nullopt, 0}, {"  -10", -0x10, -10},
        {"10%", 0x10, 10},      {"0x", 0, 0},         {"abc", 0xabc, 0},      {"\t7", 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chart_format::readHexadecimal(c.text), c.hexadecimal) << '"' << c.text << '"';
        EXPECT_EQ(chart_format::readDecimal(c.text), c.decimal) << '"' << c.text << '"';
    }
    // The lowest byte is red, the second green and the third blue, the reverse of the usual RRGGBB
    // reading. So 0xff is red, 0xff0000 is blue, and 0x8000 has 0x80 in the second byte, which is
    // green 128.
    EXPECT_EQ(chart_format::windowsColor(0xff), red());
    EXPECT_EQ(chart_format::windowsColor(0xff0000), QColor(0, 0, 255));
    EXPECT_EQ(chart_format::windowsColor(0x8000), QColor(0, 128, 0));
}

TEST(ChartSetUp, SeriesKindsStackingTitlesLegendAndAxes)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(chartReport(
        " title=\"Sales\" legend=\"yes\" leftAxisTitle=\"Amount\" bottomAxisTitle=\"Item\" rightAxisTitle=\"\""
        " leftAxisGrid=\"no\" bottomAxisGrid=\"yes\" topAxisGrid=\"maybe\"",
        "<data type=\"line\" title=\"L\" legend=\"no\" label=\"name\" value=\"price\"/>"
        "<data type=\"bar\" subtype=\"side\" title=\"B1\" label=\"name\" value=\"price\"/>"
        "<data type=\"bar\" subtype=\"stacked\" title=\"B2\" label=\"name\" value=\"id\"/>"
        "<data type=\"bar\" subtype=\"stacked\" title=\"B3\" label=\"name\" value=\"price\"/>"
        "<data type=\"bar\" subtype=\"stacked100\" title=\"B4\" label=\"name\" value=\"price\"/>"
        "<data type=\"area\" subtype=\"stacked\" title=\"A\" label=\"name\" value=\"price\"/>"
        "<data type=\"pie\" explode=\"10\" others=\"10%\" title=\"P\" label=\"name\" value=\"price\"/>"
        "<data type=\"Line\" label=\"name\" value=\"price\"/>"));
    // This check comes before anything is read from the chart, so that an error box ends the test
    // with its own text. The message is only evaluated on failure, which is why boxes[0] may be
    // named while the list is empty.
    ASSERT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
    const std::vector<ChartSeries>& series = form->reportChart->series;
    // Eight data elements give seven entries: the last one's type is "Line" with a capital, which
    // matches no kind and is passed over without an error box. The other entries keep the order of
    // the elements, and the indexes below depend on that.
    ASSERT_EQ(series.size(), 7u);
    EXPECT_NE(qobject_cast<QLineSeries*>(series[0].series), nullptr);
    EXPECT_NE(qobject_cast<QBarSeries*>(series[1].series), nullptr);
    EXPECT_NE(qobject_cast<QStackedBarSeries*>(series[2].series), nullptr);
    EXPECT_EQ(series[3].series, series[2].series) << "stacked bars share their series";
    EXPECT_NE(qobject_cast<QPercentBarSeries*>(series[4].series), nullptr);
    const auto* area = qobject_cast<QAreaSeries*>(series[5].series);
    ASSERT_NE(area, nullptr);
    EXPECT_NE(area->lowerSeries(), nullptr) << "a stacked area lies on a lower line";
    EXPECT_NE(qobject_cast<QPieSeries*>(series[6].series), nullptr);
    EXPECT_EQ(form->chart->series().size(), 6) << "line, side bars, stacked bars, percent bars, area, pie";

    EXPECT_EQ(form->chart->title(), QStringLiteral("Sales"));
    EXPECT_TRUE(form->chart->legend()->isVisible());
    EXPECT_EQ(series[0].series->name(), QStringLiteral("L"));
    // The title of a stacked bar is looked up on its bar set, because B2 and B3 lie in one series
    // and a single series name could not hold both titles.
    EXPECT_EQ(series[2].barSet->label(), QStringLiteral("B2"));
    // Legend markers are asked for by series, so the line's legend="no" can be checked apart from
    // the legend as a whole, which stays visible. The side bars set no legend attribute and must
    // keep their marker.
    for (QLegendMarker* marker : form->chart->legend()->markers(series[0].series))
        EXPECT_FALSE(marker->isVisible()) << "legend=\"no\" of the line";
    for (QLegendMarker* marker : form->chart->legend()->markers(series[1].series))
        EXPECT_TRUE(marker->isVisible());

    const ReportChart& chart = *form->reportChart;
    EXPECT_EQ(chart.leftAxis->titleText(), QStringLiteral("Amount"));
    EXPECT_EQ(chart.bottomAxis->titleText(), QStringLiteral("Item"));
    EXPECT_EQ(chart.rightAxis->titleText(), QString());
    EXPECT_FALSE(chart.leftAxis->isGridLineVisible());
    EXPECT_TRUE(chart.bottomAxis->isGridLineVisible());
    EXPECT_TRUE(chart.topAxis->isGridLineVisible()) << "another word leaves the grid as it was";
    // The categories are the values of the label column in the query's row order, one for each of
    // the six items, although seven series use the same labels.
    EXPECT_EQ(chart.bottomAxis->categories(),
              (QStringList{"apple", "pear", "plum", "fig", "kiwi", "lime"}));
    // The stacked area's upper line is the cumulative one: its own values alone here.
    EXPECT_EQ(area->upperSeries()->at(1).y(), 3.5);
    // No stacked area comes before this one, so its lower line runs at zero and its upper line
    // carries the bare price, 3.5 for pear in row 1.
    EXPECT_EQ(area->lowerSeries()->at(1).y(), 0);
    EXPECT_TRUE(form->PageControl->isTabVisible(1));
}

TEST(ChartSetUp, StackedAreasLieOnTheOnesBefore)
{
    // Row 1 has id 2 in the first area and price 3.5 in the second. Stacked, the second runs from
    // 2 to 2 + 3.5 = 5.5. Stacked to 100, the same bounds are divided by the row's sum of 5.5,
    // which gives about 36.36 and 100. A normal area ignores the first and runs from 0 to 3.5.
    const struct {
        const char* subtype;
        double upper; // second series, row 1 (id 2, price 3.5)
        double lower;
    } cases[] = {{"stacked", 5.5, 2}, {"stacked100", 100, 100 * 2 / 5.5}, {"normal", 3.5, 0}};
    for (const auto& c : cases) {
        // Each case opens its report in a fresh fixture, so that no box or series of the case
        // before can enter its checks.
        ReportFixture fixture;
        const std::string data = std::string("<data type=\"area\" subtype=\"") + c.subtype +
                                 "\" label=\"name\" value=\"id\"/><data type=\"area\" subtype=\"" + c.subtype +
                                 "\" label=\"name\" value=\"price\"/>";
        const auto form = fixture.openReport(chartReport("", data));
        ASSERT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
        const auto* second = qobject_cast<QAreaSeries*>(form->reportChart->series[1].series);
        ASSERT_NE(second, nullptr);
        EXPECT_DOUBLE_EQ(second->upperSeries()->at(1).y(), c.upper) << c.subtype;
        // An area without a lower line is counted as starting at zero, so the normal case passes
        // whether the series has no lower line or one that lies at 0.
        EXPECT_DOUBLE_EQ(second->lowerSeries() ? second->lowerSeries()->at(1).y() : 0, c.lower) << c.subtype;
    }
}

TEST(ChartSetUp, TitleIsTheChartsElseTheReportsElseNoneAndTheLegendAsSaid)
{
    // An empty chart title counts as a missing one and falls back to the report's title. The
    // legend goes away for the exact word "no" only: "No" with a capital leaves it visible, as
    // does leaving the attribute out.
    const struct {
        const char* chartAttributes;
        const char* reportAttributes;
        const char* title;
        bool legend;
    } cases[] = {
        {" title=\"Chart\" legend=\"no\"", " title=\"Report\"", "Chart", false},
        {" legend=\"No\"", " title=\"Report\"", "Report", true},
        {" title=\"\"", " title=\"Report\"", "Report", true},
        {"", "", "", true},
    };
    for (const auto& c : cases) {
        ReportFixture fixture;
        const auto form = fixture.openReport(chartReport(c.chartAttributes, "<data type=\"line\" label=\"name\" value=\"id\"/>",
                                                         "SELECT id, name FROM items", c.reportAttributes));
        EXPECT_EQ(form->chart->title().toStdString(), c.title) << c.chartAttributes << c.reportAttributes;
        EXPECT_EQ(form->chart->legend()->isVisible(), c.legend) << c.chartAttributes;
    }
}

TEST(ChartPoints, AGivenColourColoursTheSeriesAndAllItsPoints)
{
    // This chart is only here to learn which colour Qt Charts gives the first line series by
    // itself. The colour has to be read after addSeries, which applies the theme and also makes
    // the chart the owner of the series. It serves as the expected value for "zz", which is no
    // number.
    QChart themed;
    auto* plain = new QLineSeries;
    themed.addSeries(plain);
    const QColor chartsOwn = plain->color();
    const struct {
        const char* color;
        QColor series;
    } cases[] = {
        {"ff", red()}, {"ff0000", QColor(0, 0, 255)}, {"8000", QColor(0, 128, 0)}, {" +0xff", red()}, {"zz", chartsOwn},
    };
    for (const auto& c : cases) {
        ReportFixture fixture;
        const auto form = fixture.openReport(chartReport(
            "", std::string("<data type=\"line\" label=\"name\" value=\"price\" color=\"") + c.color +
                    "\"/><data type=\"pie\" label=\"name\" value=\"price\" color=\"" + c.color + "\"/>"));
        ASSERT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
        const auto* line = qobject_cast<QLineSeries*>(form->reportChart->series[0].series);
        EXPECT_EQ(line->color(), c.series) << c.color;
        // The count is fixed before the loop, since a line without points would pass the loop
        // without checking anything.
        ASSERT_EQ(line->count(), 6);
        for (int point = 0; point < line->count(); ++point)
            EXPECT_FALSE(pointColour(*line, point).isValid()) << c.color << ": no colour of the point's own";
        const auto* pie = qobject_cast<QPieSeries*>(form->reportChart->series[1].series);
        ASSERT_EQ(pie->count(), 6);
        // An unreadable colour is not the same as a missing one. With "zz" the line's points still
        // get no colour of their own and the slices keep the colours of the chart, whereas leaving
        // the attribute out gives every point a palette colour, as the next test shows.
        if (std::string(c.color) != "zz") {
            for (QPieSlice* slice : pie->slices())
                EXPECT_EQ(slice->color(), c.series) << c.color;
        } else {
            EXPECT_NE(pie->slices()[0]->color(), pie->slices()[1]->color()) << "the chart's own colours";
        }
    }
}

TEST(ChartPoints, WithoutColourThePointsTakeThePaletteByRowAndAStartReplacesThem)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(
        chartReport("", "<data type=\"line\" label=\"l\" value=\"i\"/><data type=\"pie\" label=\"l\" value=\"i\"/>",
                    eighteenRows));
    ASSERT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
    // The second pass checks the state after a click on Start. Points that were added to the old
    // ones would give 36 instead of 18. The series are fetched anew in each pass, so that the
    // checks do not depend on the pointers from before the click.
    for (int run = 0; run < 2; ++run) {
        const auto* line = qobject_cast<QLineSeries*>(form->reportChart->series[0].series);
        const auto* pie = qobject_cast<QPieSeries*>(form->reportChart->series[1].series);
        ASSERT_EQ(line->count(), 18) << run;
        ASSERT_EQ(pie->count(), 18) << run;
        // The palette has sixteen colours and is chosen by the row number, so it starts over at
        // row 16: rows 0 and 16 are red, rows 1 and 17 yellow. Row 15 is the last one before the
        // wrap, and eighteen rows are enough to see both sides of it.
        const struct {
            int row;
            QColor colour;
        } rows[] = {{0, red()}, {1, yellow()}, {2, QColor(0, 128, 0)}, {15, QColor(0, 0, 0)}, {16, red()}, {17, yellow()}};
        for (const auto& r : rows) {
            EXPECT_EQ(pointColour(*line, r.row), r.colour) << "line row " << r.row;
            EXPECT_EQ(pie->slices()[r.row]->color(), r.colour) << "pie row " << r.row;
        }
        EXPECT_EQ(line->at(17).y(), 17);
        EXPECT_EQ(pie->slices()[3]->label(), QStringLiteral("r3"));
        form->ButtonStart->click();
        ASSERT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
    }
}

TEST(ChartPoints, PieMergesTheSmallSlicesAndExplodesTheBiggest)
{
    // Prices 1.5, 3.5, 4.25, 12, 20 and 0.75: 42 in all.
    const struct {
        // With a percent sign the limit is a share of the total: 10% of 42 is 4.2, so 1.5, 3.5 and
        // 0.75 merge into 5.75 while 4.25 stays. Without it the limit is a value: below 10 lie
        // 1.5, 3.5, 4.25 and 0.75, together 10. An empty text merges nothing, and a single small
        // slice is still renamed to "Other". The merged slice comes last.
        const char* others;
        // Only a text that starts with a number, blanks allowed before it, pulls out a slice;
        // "abc" and an empty text leave the pie whole. The slice pulled out is the one with the
        // largest value.
        const char* explode;
        std::vector<std::pair<std::string, double>> slices;
        const char* exploded; // the label of the exploded slice, or none
    } cases[] = {
        {"10%", "10", {{"plum", 4.25}, {"fig", 12}, {"kiwi", 20}, {"Other", 5.75}}, "kiwi"},
        {"10", "abc", {{"fig", 12}, {"kiwi", 20}, {"Other", 10}}, nullptr},
        {"", "", {{"apple", 1.5}, {"pear", 3.5}, {"plum", 4.25}, {"fig", 12}, {"kiwi", 20}, {"lime", 0.75}}, nullptr},
        {"1", " 25", {{"apple", 1.5}, {"pear", 3.5}, {"plum", 4.25}, {"fig", 12}, {"kiwi", 20}, {"Other", 0.75}}, "kiwi"},
    };
    for (const auto& c : cases) {
        ReportFixture fixture;
        const auto form = fixture.openReport(chartReport(
            "", std::string("<data type=\"pie\" label=\"name\" value=\"price\" others=\"") + c.others +
                    "\" explode=\"" + c.explode + "\"/>"));
        ASSERT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
        const auto* pie = qobject_cast<QPieSeries*>(form->reportChart->series[0].series);
        std::vector<std::pair<std::string, double>> slices;
        std::string exploded;
        for (const QPieSlice* slice : pie->slices()) {
            slices.emplace_back(slice->label().toStdString(), slice->value());
            if (slice->isExploded())
                exploded = slice->label().toStdString();
        }
        // The doubles can be compared exactly because the prices and their sums are multiples of a
        // quarter, which binary fractions hold without rounding.
        EXPECT_EQ(slices, c.slices) << c.others;
        // A null label stands for no exploded slice and is turned into an empty string first,
        // since a std::string must not be compared with a null pointer.
        EXPECT_EQ(exploded, c.exploded ? c.exploded : "") << c.explode;
    }
}

TEST(ChartPoints, MarksShowWhatTheirKindNames)
{
    ChartPoint point{12, QStringLiteral("fig"), std::nullopt};
    const struct {
        MarkStyle style;
        const char* text;
    } cases[] = {
        {MarkStyle::value, "12"},          {MarkStyle::percent, "25 %"},        {MarkStyle::label, "fig"},
        {MarkStyle::labelPercent, "fig 25 %"}, {MarkStyle::labelValue, "fig 12"}, {MarkStyle::percentTotal, "25 %"},
        {MarkStyle::labelPercentTotal, "fig 25 %"},
    };
    // The total handed over is 48, so the value 12 makes 25 %. The two kinds with the total in
    // their name give the same text as those without it.
    for (const auto& c : cases)
        EXPECT_EQ(markText(c.style, point, 48).toStdString(), c.text);
    ReportFixture fixture;
    const auto form = fixture.openReport(chartReport(
        "", "<data type=\"pie\" label=\"name\" value=\"price\" mark=\"labelValue\"/>"
            "<data type=\"line\" label=\"name\" value=\"price\" mark=\"hidden\"/>"
            "<data type=\"line\" label=\"name\" value=\"price\" mark=\"value\"/>"));
    const auto* pie = qobject_cast<QPieSeries*>(form->reportChart->series[0].series);
    // Slice 3 is row 3 of the query, fig with the price 12. The mark is written into the slice's
    // own label, so the legend needs its text set separately to keep the bare name.
    EXPECT_EQ(pie->slices()[3]->label(), QStringLiteral("fig 12"));
    EXPECT_TRUE(pie->slices()[3]->isLabelVisible());
    // The legend names the slice by its label alone.
    EXPECT_EQ(form->chart->legend()->markers(form->reportChart->series[0].series)[3]->label(), QStringLiteral("fig"));
    EXPECT_FALSE(qobject_cast<QLineSeries*>(form->reportChart->series[1].series)->pointLabelsVisible());
    EXPECT_TRUE(qobject_cast<QLineSeries*>(form->reportChart->series[2].series)->pointLabelsVisible());
}

TEST(ChartPoints, AColumnTheResultLacksShowsTheFieldErrorAndKeepsThePointsBefore)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(chartReport(
        "", "<data type=\"line\" label=\"name\" value=\"price\"/><data type=\"line\" label=\"name\" value=\"nosuch\"/>"));
    // One box for six rows: the first failing read ends the filling instead of reporting the
    // missing column again for each row.
    ASSERT_EQ(fixture.boxes.size(), 1u);
    EXPECT_EQ(fixture.boxes[0].text, "Unknown Field: theDatabase: nosuch");
    // The points are made row by row across all series, not series by series. In row 0 the first
    // line gets its point, then the second fails on its column. Filling one series after the other
    // would have left six points here.
    EXPECT_EQ(qobject_cast<QLineSeries*>(form->reportChart->series[0].series)->count(), 1)
        << "row 0 of the first series came before the failing read";
    EXPECT_EQ(qobject_cast<QLineSeries*>(form->reportChart->series[1].series)->count(), 0);
}

TEST(GridWidths, WideColumnsShareWhatTheNarrowOnesLeave)
{
    // The expected widths follow from a usable room of 50 less than the grid. At 500 a column is
    // wide from 450 on, so 449 stays even beside a column of 100. One wide column gets the rest,
    // 450 - 64 - 64 = 322. Two wide ones beside 10 would get 220 each, but none goes below half
    // the room, hence 225. Three columns in a room of 50 get 25 each, although they then exceed
    // it.
    const struct {
        std::vector<int> widths;
        int grid;
        std::vector<int> fitted;
    } cases[] = {
        {{64, 64, 64}, 500, {64, 64, 64}},
        {{600, 64, 64}, 500, {322, 64, 64}},
        {{600, 700, 10}, 500, {225, 225, 10}},
        {{450, 1}, 500, {449, 1}},
        {{449, 100}, 500, {449, 100}},
        {{300, 300, 300}, 100, {25, 25, 25}},
        {{}, 500, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TqvrViewerForm::fittedColumnWidths(c.widths, c.grid), c.fitted) << c.widths.size() << " " << c.grid;
}

TEST(GridWidths, AWidenedColumnKeepsItsWidthAfterStartAndALongOneIsFitted)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(reportWith(
        "SELECT id, name || :tail AS name FROM items", "<param name=\"tail\" type=\"string\" label=\"Tail\"/>"));
    // Three hundred characters appended to each name make the second column far wider than the
    // grid, so that the next start has something to fit.
    form->paramGuis[0].editControl->setText(QString(300, QLatin1Char('x')));
    form->ButtonStart->click();
    ASSERT_TRUE(fixture.boxes.empty()) << fixture.boxes[0].text;
    // The room is taken from the grid as it stands, because its width depends on the form's layout
    // and cannot be written down as a number. The expected width is the rule of the test above for
    // one narrow and one wide column.
    const int room = form->DBGridMain->width() - TqvrViewerForm::gridMargin;
    EXPECT_EQ(form->DBGridMain->columnWidth(1),
              std::max(room - form->DBGridMain->columnWidth(0), room / 2)) << "the long column fitted";
    // The width is set by hand between two starts, so the second start has to leave it alone
    // although it opens the query again.
    form->DBGridMain->setColumnWidth(0, 333);
    form->ButtonStart->click();
    EXPECT_EQ(form->DBGridMain->columnWidth(0), 333);
}

TEST(ChartPopup, SaveWritesABitmapOrAPdfAsTheFilterEntrySays)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(chartReport("", "<data type=\"bar\" label=\"name\" value=\"price\"/>"));
    // The chart's page is brought to the front and the pending events are run, so that Qt can lay
    // the chart out before it is drawn into a file.
    form->PageControl->setCurrentIndex(1);
    QApplication::processEvents();
    // The chosen filter entry decides the format, and the name's ending does not: "chart.wmf"
    // under entry 0 becomes a bitmap, and "chart" under entry 1 becomes a PDF without an ending
    // being added. With -1 the preselected entry 1 applies, which is PDF. The last column holds
    // the first bytes expected in the file.
    const struct {
        const char* name;
        int filter; // -1: the preselected one
        const char* start;
    } cases[] = {{"chart.wmf", 0, "BM"}, {"chart.bmp", 0, "BM"}, {"chart.pdf", -1, "%PDF"}, {"chart", 1, "%PDF"}};
    for (const auto& c : cases) {
        // A new chooser for each case starts with an empty list, so that exactly one question per
        // SaveClick can be checked.
        qor_test::ScriptedSaveFileChooser chooser;
        chooser.answer = fixture.folder / c.name;
        chooser.filterAnswer = c.filter;
        form->SaveClick();
        ASSERT_EQ(chooser.shown.size(), 1u);
        EXPECT_EQ(chooser.shown[0].title, QStringLiteral("Save Chart"));
        EXPECT_EQ(chooser.shown[0].filters, (QStringList{"Bitmaps (*.bmp)", "PDF (*.pdf)"}));
        EXPECT_EQ(chooser.shown[0].chosenFilter, 1);
        ASSERT_TRUE(qor_test::onDisk(chooser.answer)) << c.name << ": the name as entered";
        EXPECT_EQ(qor_test::readBytes(chooser.answer).substr(0, std::string(c.start).size()), c.start) << c.name;
    }
    // No answer is set here, which stands for a cancelled dialog: the question is asked once and
    // the method must simply return.
    qor_test::ScriptedSaveFileChooser cancelled;
    form->SaveClick();
    EXPECT_EQ(cancelled.shown.size(), 1u);
}

TEST(ChartPopup, PrintGoesToThePrinterTheDialogConfirmed)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(chartReport("", "<data type=\"pie\" label=\"name\" value=\"price\"/>"));
    for (const bool confirmed : {false, true}) {
        const std::string path = fixture.folder / (confirmed ? "printed.pdf" : "declined.pdf");
        // The printer is pointed at a file even when the dialog is declined, so that printing in
        // spite of the refusal would leave declined.pdf behind and be noticed. The handler refers
        // to the path and the answer of the current pass, so each pass installs its own before
        // PrintClick.
        form->printDialog = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(path));
            return confirmed;
        };
        form->PrintClick();
        ASSERT_EQ(qor_test::onDisk(path), confirmed);
        if (confirmed) {
            EXPECT_EQ(qor_test::readBytes(path).substr(0, 4), "%PDF");
        }
    }
}

TEST(GridDoubleClick, ShowsTheCellCaptionedWithTheColumnsLabel)
{
    ReportFixture fixture;
    const auto form = fixture.openReport(reportWith("SELECT id, name AS \"Fruit\" FROM items ORDER BY id", ""));
    form->DBGridMainDblClick();
    EXPECT_TRUE(fixture.boxes.empty()) << "no cell selected";
    // Row 1, column 1 is the name of the second item by id, pear. The caption expected below is
    // the alias from the query, not the table's column name.
    form->DBGridMain->setCurrentIndex(form->QueryMain->index(1, 1));
    form->DBGridMainDblClick();
    ASSERT_EQ(fixture.boxes.size(), 1u);
    EXPECT_EQ(fixture.boxes[0].text, "pear");
    EXPECT_EQ(fixture.boxes[0].caption, "Fruit");
}

} // namespace
