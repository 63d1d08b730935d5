#pragma once
// The report's chart on Qt Charts: the series that the definition's chart element
// describes, set up once while the definition is read, and their points, read anew
// after every opening of the report's query.
//
// How the definition's settings land on Qt Charts:
//   line: QLineSeries; bar: bar sets, those of one stacking mode together in one
//   series (side: QBarSeries, stacked: QStackedBarSeries, stacked100:
//   QPercentBarSeries), normal in a QBarSeries of its own; area: QAreaSeries, the
//   stacked ones between the cumulative lines of the stacked areas before them; pie:
//   QPieSeries, the slices below "others" merged into one, the biggest exploded.
//   The x of a line or an area point is its row; the bottom axis names the rows by
//   their labels. Marks are the point labels (value) of lines, areas and bars, and the
//   slice labels of a pie in the kind the mark names. A bar set takes one colour: Qt
//   Charts colours no single bar, so a bar's own colour stays in its point.

#include <QColor>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

#include "Source/qvrViewer/report_definition.h"
#include "qor/string.h"
#include "qor/xml/node.h"

class QAbstractAxis;
class QAbstractBarSeries;
class QAbstractSeries;
class QAreaSeries;
class QBarCategoryAxis;
class QBarSet;
class QChart;
class QLineSeries;
class QPieSeries;
class QValueAxis;

namespace chart_format {

// A number as the scan format "%x" reads it: leading white space, an optional sign, an
// optional "0x", then the hexadecimal digits up to the first other character; none
// without a digit.
std::optional<long> readHexadecimal(const qor::STRING& text);
// The same in decimal, without the "0x"; 0 without a digit.
long readDecimal(const qor::STRING& text);
// A Windows colour value: the lowest byte red, then green, then blue.
QColor windowsColor(unsigned long value);
// The colours of points without a colour of their series, by row modulo 16.
QColor paletteColor(int row);

} // namespace chart_format

// What a series' marks show.
enum class MarkStyle { value, percent, label, labelPercent, labelValue, percentTotal, labelPercentTotal };

// One point: its value, label and, where it has one of its own, colour.
struct ChartPoint {
    double value = 0;
    QString label;
    std::optional<QColor> color; // none: the series' colour
};

struct ChartSeries {
    qor::xml::Element* data = nullptr;
    report_format::SeriesKind kind = report_format::SeriesKind::none;
    QAbstractSeries* series = nullptr; // the Qt series that draws it (shared by bar sets)
    QBarSet* barSet = nullptr;
    bool sharedBars = false; // a bar set whose series takes the other sets of its kind
    QLineSeries* line = nullptr;  // a line, or an area's upper line
    QLineSeries* lower = nullptr; // a stacked area's lower line
    enum class Stacking { none, stacked, stacked100 } stacking = Stacking::none; // areas
    bool colourGiven = false; // color is not empty: every point takes the series' colour
    bool marksVisible = false;
    MarkStyle markStyle = MarkStyle::value;
    std::optional<bool> inLegend;
    int explode = 0; // pie
    std::optional<double> othersBelow;
    bool othersPercent = false;
    std::vector<ChartPoint> points;
};

class ReportChart {
public:
    static constexpr const char* otherSliceLabel = "Other";

    explicit ReportChart(QChart& chart);

    // Removes every series, makes those of the chart element's data children, then
    // sets the chart's title (the element's, else the report's, else none), legend,
    // axis titles and axis grids.
    void setUp(qor::xml::Element& chartElement, const qor::STRING& reportTitle);

    // The value of a row's column, by name (without case). Throws what the database
    // layer throws for a column the result lacks.
    using ColumnReader = std::function<QVariant(int row, const qor::STRING& column)>;
    // Replaces every series' points by the rows' (0 to rows - 1): for each row, for
    // each series in order, a point of its value and label columns. What a read throws
    // leaves the points before it in the chart.
    void readPoints(int rows, const ColumnReader& read);

    std::vector<ChartSeries> series;
    QChart& chart;
    QValueAxis* leftAxis;
    QValueAxis* rightAxis;
    QBarCategoryAxis* bottomAxis;
    QBarCategoryAxis* topAxis;

private:
    void makeSeries(qor::xml::Element& data, report_format::SeriesKind kind, const qor::STRING& stacking);
    QAbstractBarSeries* barSeriesFor(const qor::STRING& stacking);
    void attachAxes(QAbstractSeries& made, qor::xml::Element& data);
    // Puts the points into the Qt series.
    void showPoints();
    void showPie(ChartSeries& pie);
    void applyLegend();
};

// The text a mark of the style shows for the point; percentages of the series' total.
QString markText(MarkStyle style, const ChartPoint& point, double total);
