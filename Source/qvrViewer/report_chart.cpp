/*
 * Builds a report's chart on Qt Charts in two phases. setUp turns the data children of the chart
 * element into Qt series and keeps a ChartSeries for each in one list. readPoints then fills the
 * points in that list through the caller's column reader, and showPoints copies them into the Qt
 * objects and fits the axes. So setUp has to come first, and the definition's elements must stay
 * alive afterwards, because their attributes are read again for every row and every pie. The chart
 * owns the Qt series and axes; the list only borrows them.
 */
#include "Source/qvrViewer/report_chart.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarLegendMarker>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPercentBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <typeinfo>

#include "Source/qvrViewer/parameter_gui.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;
using qor::xml::Element;
using report_format::attribute;
using report_format::SeriesKind;

namespace chart_format {

namespace {

// Reads "%x" or "%d": blanks, a sign, for base 16 an optional "0x", the digits.
std::optional<long> readNumber(const STRING& text, int base)
{
    const char* c = text.getText();
    if (!c)
        return std::nullopt;
    while (std::isspace(static_cast<unsigned char>(*c)))
        ++c;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    // The prefix is skipped only when a hexadecimal digit follows it. In "0xZ" the 0 is therefore
    // read as a digit, and the result is 0 instead of nothing.
    if (base == 16 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && std::isxdigit(static_cast<unsigned char>(c[2])))
        c += 2;
    unsigned long value = 0;
    bool digit = false;
    for (;; ++c) {
        const unsigned char d = static_cast<unsigned char>(*c);
        int v = -1;
        if (d >= '0' && d <= '9')
            v = d - '0';
        else if (base == 16 && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
        else if (base == 16 && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
        if (v < 0)
            break;
        // What does not fit in 32 bits keeps its low bits, as the scan does.
        value = (value * static_cast<unsigned long>(base) + static_cast<unsigned long>(v)) & 0xFFFFFFFFul;
        digit = true;
    }
    // Without this flag, text with no digits could not be told from a real 0.
    if (!digit)
        return std::nullopt;
    // The 32 bits are taken as a signed number before the sign is applied: "FFFFFFFF" gives -1 and
    // "-1F" gives -31.
    const long signedValue = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(value)));
    return negative ? -signedValue : signedValue;
}

constexpr unsigned long palette[16] = {
    0x0000FF, 0x00FFFF, 0x008000, 0xFF0000, 0xFF00FF, 0x00FF00, 0xFFFF00, 0x800080,
    0x800000, 0x000080, 0x808000, 0x008080, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000,
};

} // namespace

std::optional<long> readHexadecimal(const STRING& text) { return readNumber(text, 16); }

long readDecimal(const STRING& text) { return readNumber(text, 10).value_or(0); }

// The masks drop everything above the third byte, so a negative number cast to unsigned long works
// too. 0x00FFFF gives red 255, green 255, blue 0, which is yellow.
QColor windowsColor(unsigned long value)
{
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// The row must not be negative, since the remainder indexes the table directly. Row 16 gets the
// colour of row 0 again.
QColor paletteColor(int row) { return windowsColor(palette[row % 16]); }

} // namespace chart_format

namespace {

bool isYes(const STRING& word) { return word == "yes"; }
bool isNo(const STRING& word) { return word == "no"; }

struct MarkWord {
    const char* word;
    MarkStyle style;
};
// Words of the mark attribute that switch the marks on and choose their text. A word not listed
// here leaves the defaults of the series' kind.
constexpr MarkWord markWords[] = {
    {"value", MarkStyle::value},
    {"percent", MarkStyle::percent},
    {"label", MarkStyle::label},
    {"labelPercent", MarkStyle::labelPercent},
    {"labelValue", MarkStyle::labelValue},
    {"percentTotal", MarkStyle::percentTotal},
    {"labelPercentTotal", MarkStyle::labelPercentTotal},
};

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
QString valueText(double value) { return QString::number(value, 'g', 15); }

// The value of a point as the series draws it: a number, 0 for a NULL.
double pointValue(const QVariant& value)
{
    // A NULL still yields a point, so the index of a point stays equal to its row.
    if (value.isNull())
        return 0;
    bool number = false;
    const double read = value.toDouble(&number);
    if (!number)
        throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
    return read;
}

// An empty title leaves the axis as it is; it does not clear a title set before.
void setAxisTitle(QAbstractAxis& axis, const STRING& title)
{
    if (!title.isEmpty())
        axis.setTitleText(qor::vcl::toQString(title));
}

// Any word other than "yes" or "no", the empty one included, keeps the axis' present grid setting.
void setAxisGrid(QAbstractAxis& axis, const STRING& word)
{
    if (isYes(word))
        axis.setGridLineVisible(true);
    else if (isNo(word))
        axis.setGridLineVisible(false);
}

} // namespace

QString markText(MarkStyle style, const ChartPoint& point, double total)
{
    // A total of 0 gives a share of 0 instead of a division by zero. The share is rounded to whole
    // percent: 1 of 3 shows as "33 %".
    const double share = total != 0 ? point.value * 100 / total : 0;
    const QString percent = QString::number(share, 'f', 0) + QStringLiteral(" %");
    switch (style) {
    case MarkStyle::value:
        return valueText(point.value);
    case MarkStyle::percent:
    case MarkStyle::percentTotal:
        return percent;
    case MarkStyle::label:
        return point.label;
    case MarkStyle::labelPercent:
    case MarkStyle::labelPercentTotal:
        return point.label + QLatin1Char(' ') + percent;
    case MarkStyle::labelValue:
        return point.label + QLatin1Char(' ') + valueText(point.value);
    }
    return QString();
}

// The axes are children of the chart from the start, so they are freed with it even if no series
// ever uses them. They join the plot only in attachAxes.
ReportChart::ReportChart(QChart& chart)
    : chart(chart), leftAxis(new QValueAxis(&chart)), rightAxis(new QValueAxis(&chart)),
      bottomAxis(new QBarCategoryAxis(&chart)), topAxis(new QBarCategoryAxis(&chart))
{
}

void ReportChart::setUp(Element& chartElement, const STRING& reportTitle)
{
    // This deletes the Qt series, so the pointers in the list dangle until the next line clears
    // it.
    chart.removeAllSeries();
    series.clear();
    const STRING stacking = attribute(chartElement, "subtype");
    for (Element* data : report_format::children(chartElement, "data")) {
        const SeriesKind kind = report_format::seriesKindOf(*data, chartElement);
        if (kind == SeriesKind::none)
            continue;
        // A data element's own subtype wins over the one of the chart element, which serves as the
        // default.
        STRING own = attribute(*data, "subtype");
        makeSeries(*data, kind, own.isEmpty() ? stacking : own);
    }
    STRING title = attribute(chartElement, "title");
    if (title.isEmpty())
        title = reportTitle;
    chart.setTitle(qor::vcl::toQString(title));
    const STRING legend = attribute(chartElement, "legend");
    if (isYes(legend))
        chart.legend()->setVisible(true);
    else if (isNo(legend))
        chart.legend()->setVisible(false);
    setAxisTitle(*leftAxis, attribute(chartElement, "leftAxisTitle"));
    setAxisTitle(*rightAxis, attribute(chartElement, "rightAxisTitle"));
    setAxisTitle(*bottomAxis, attribute(chartElement, "bottomAxisTitle"));
    setAxisTitle(*topAxis, attribute(chartElement, "topAxisTitle"));
    setAxisGrid(*leftAxis, attribute(chartElement, "leftAxisGrid"));
    setAxisGrid(*rightAxis, attribute(chartElement, "rightAxisGrid"));
    setAxisGrid(*bottomAxis, attribute(chartElement, "bottomAxisGrid"));
    setAxisGrid(*topAxis, attribute(chartElement, "topAxisGrid"));
    // Runs last because it needs the markers of the series made above. A pie has none until it has
    // slices, so showPoints applies the legend again.
    applyLegend();
}

// Finds or creates the series that a new bar set goes into. A new one is not yet in the chart;
// makeSeries adds it. With the subtypes "stacked", "", "stacked", the third set joins the series
// of the first.
QAbstractBarSeries* ReportChart::barSeriesFor(const STRING& stacking)
{
    // Bars of one arrangement share a series; "normal" ones are each their own.
    const auto shared = [this](auto* kindTag) -> QAbstractBarSeries* {
        using Kind = std::remove_pointer_t<decltype(kindTag)>;
        // The exact type tells the arrangements apart, and sharedBars keeps a "normal" set's
        // QBarSeries from being picked for side by side bars. The null pointer passed in only
        // carries the type.
        for (const ChartSeries& made : series)
            if (made.sharedBars && typeid(*made.series) == typeid(Kind))
                return static_cast<QAbstractBarSeries*>(made.series);
        return nullptr;
    };
    if (stacking == "stacked") {
        QAbstractBarSeries* found = shared(static_cast<QStackedBarSeries*>(nullptr));
        return found ? found : new QStackedBarSeries;
    }
    if (stacking == "stacked100") {
        QAbstractBarSeries* found = shared(static_cast<QPercentBarSeries*>(nullptr));
        return found ? found : new QPercentBarSeries;
    }
    if (stacking == "normal")
        return new QBarSeries;
    // Every other word, the empty one included, means side by side bars in one common series.
    QAbstractBarSeries* found = shared(static_cast<QBarSeries*>(nullptr));
    return found ? found : new QBarSeries;
}

// Creates the Qt objects for one data element, reads its settings, adds the series to the chart
// and records it. The record is appended at the very end, so barSeriesFor searches only the
// elements before this one.
void ReportChart::makeSeries(Element& data, SeriesKind kind, const STRING& stacking)
{
    ChartSeries made;
    // Kept as a borrowed pointer: readPoints and showPie look up attributes through it later.
    made.data = &data;
    made.kind = kind;
    const QString title = qor::vcl::toQString(attribute(data, "title"));
    bool added = false;
    switch (kind) {
    case SeriesKind::line:
        made.line = new QLineSeries;
        made.series = made.line;
        break;
    case SeriesKind::bar: {
        QAbstractBarSeries* bars = barSeriesFor(stacking);
        // A series that already holds sets was added to the chart by an earlier element. This must
        // be asked before the append, after which the series is never empty.
        added = !bars->barSets().isEmpty();
        made.barSet = new QBarSet(title);
        bars->append(made.barSet);
        made.series = bars;
        made.sharedBars = stacking != "normal";
        made.marksVisible = true;
        break;
    }
    case SeriesKind::area: {
        made.line = new QLineSeries;
        if (stacking == "stacked" || stacking == "stacked100") {
            made.stacking = stacking == "stacked" ? ChartSeries::Stacking::stacked : ChartSeries::Stacking::stacked100;
            made.lower = new QLineSeries;
        }
        made.series = new QAreaSeries(made.line, made.lower);
        // The area series does not own its edges: they go with it.
        made.line->setParent(made.series);
        if (made.lower)
            made.lower->setParent(made.series);
        break;
    }
    case SeriesKind::pie: {
        made.series = new QPieSeries;
        made.marksVisible = true;
        made.markStyle = MarkStyle::label;
        made.explode = static_cast<int>(chart_format::readDecimal(attribute(data, "explode")));
        const STRING others = attribute(data, "others");
        if (!others.isEmpty()) {
            // "5%" is a share of the pie's total, "5" an absolute value. readDecimal stops at the
            // percent sign, so both give the number 5.
            made.othersPercent = others.getText()[others.getLength() - 1] == '%';
            made.othersBelow = static_cast<double>(chart_format::readDecimal(others));
        }
        break;
    }
    case SeriesKind::none:
        return;
    }
    // A bar series can hold sets of several elements, so there the title goes to the set instead.
    if (kind != SeriesKind::bar)
        made.series->setName(title);

    const STRING colour = attribute(data, "color");
    // Set for any text, even one that is no number. In that case the points get no palette colour
    // and the series keeps the colour Qt Charts gives it.
    made.colourGiven = !colour.isEmpty();
    const std::optional<long> value = chart_format::readHexadecimal(colour);
    const STRING mark = attribute(data, "mark");
    if (mark == "hidden")
        made.marksVisible = false;
    for (const MarkWord& word : markWords)
        if (mark == word.word) {
            made.marksVisible = true;
            made.markStyle = word.style;
        }
    const STRING legend = attribute(data, "legend");
    if (isYes(legend))
        made.inLegend = true;
    else if (isNo(legend))
        made.inLegend = false;

    // A series can be attached to an axis only once it is in the chart, hence this order. Bar sets
    // joining an existing series use the axes chosen by its first element.
    if (!added) {
        chart.addSeries(made.series);
        if (kind != SeriesKind::pie)
            attachAxes(*made.series, data);
    }
    if (value) {
        const QColor given = chart_format::windowsColor(static_cast<unsigned long>(*value));
        // The area is tested before the line because an area also fills made.line, with its upper
        // edge.
        if (made.barSet)
            made.barSet->setColor(given);
        else if (auto* area = qobject_cast<QAreaSeries*>(made.series)) {
            area->setColor(given);
            area->setBorderColor(given);
        } else if (made.line)
            made.line->setColor(given);
        // A pie's slices take it as they are made.
    }
    // Outside pies the mark word only decides whether labels appear; their format is fixed here.
    if (made.line) {
        made.line->setPointLabelsVisible(made.marksVisible);
        made.line->setPointLabelsFormat(QStringLiteral("@yPoint"));
    }
    if (auto* area = qobject_cast<QAreaSeries*>(made.series)) {
        area->setPointLabelsVisible(made.marksVisible);
        area->setPointLabelsFormat(QStringLiteral("@yPoint"));
    }
    // Label visibility belongs to the whole Qt series, so among sets that share one the last made
    // decides.
    if (auto* bars = qobject_cast<QAbstractBarSeries*>(made.series)) {
        bars->setLabelsVisible(made.marksVisible);
        bars->setLabelsFormat(QStringLiteral("@value"));
    }
    series.push_back(std::move(made));
}

void ReportChart::attachAxes(QAbstractSeries& made, Element& data)
{
    const STRING vertical = attribute(data, "vaxis");
    const STRING horizontal = attribute(data, "haxis");
    const bool right = vertical == "right" || vertical == "both";
    // Left is the fallback: "right" gives only the right axis, "both" gives the two, anything else
    // only the left. The horizontal pair works the same way with the bottom axis as fallback.
    const bool left = !right || vertical == "both";
    const bool top = horizontal == "top" || horizontal == "both";
    const bool bottom = !top || horizontal == "both";
    const auto attach = [&](QAbstractAxis* axis, Qt::Alignment where) {
        // An axis enters the chart when the first series needs it, and must be there before a
        // series can attach to it. It may also still be there from an earlier setUp, so it is not
        // added twice.
        if (!chart.axes().contains(axis))
            chart.addAxis(axis, where);
        made.attachAxis(axis);
    };
    if (left)
        attach(leftAxis, Qt::AlignLeft);
    if (right)
        attach(rightAxis, Qt::AlignRight);
    if (bottom)
        attach(bottomAxis, Qt::AlignBottom);
    if (top)
        attach(topAxis, Qt::AlignTop);
}

// Goes row by row through all series, so they grow together. If the second series fails at row 3,
// the first has four points and the second three.
void ReportChart::readPoints(int rows, const ColumnReader& read)
{
    for (ChartSeries& one : series)
        one.points.clear();
    try {
        for (int row = 0; row < rows; ++row)
            for (ChartSeries& one : series) {
                const STRING labelColumn = attribute(*one.data, "label");
                const STRING valueColumn = attribute(*one.data, "value");
                // The point is stored only after both columns were read, so a failing read never
                // leaves half a point.
                ChartPoint point;
                point.label = read(row, labelColumn).toString();
                point.value = pointValue(read(row, valueColumn));
                // The palette goes by row, so one row has the same colour in every series without
                // a colour of its own.
                if (!one.colourGiven)
                    point.color = chart_format::paletteColor(row);
                one.points.push_back(std::move(point));
            }
    } catch (...) {
        showPoints();
        throw;
    }
    showPoints();
}

// Rebuilds the contents of all Qt series from the stored points, collecting the row labels and the
// value range on the way, then lays out pies and axes. It copes with series of unequal length,
// which a failed read leaves behind.
void ReportChart::showPoints()
{
    QStringList categories;
    // Starting both limits at 0 keeps zero within the range of the value axes.
    double lowest = 0;
    double highest = 0;
    std::vector<double> stackedBase; // the stacked areas' cumulative line so far
    std::vector<double> stackedTotal;
    // The row totals of the stacked areas are needed before the first of them is drawn, since the
    // scaling to 100 depends on areas that come later.
    for (const ChartSeries& one : series)
        if (one.kind == SeriesKind::area && one.stacking != ChartSeries::Stacking::none)
            for (std::size_t i = 0; i < one.points.size(); ++i) {
                if (stackedTotal.size() <= i)
                    stackedTotal.resize(i + 1, 0);
                stackedTotal[i] += one.points[i].value;
            }
    std::vector<double> barSums;
    for (ChartSeries& one : series) {
        // The labels come from the first series with axes; a later one only adds those for rows
        // beyond the ones already named.
        if (one.kind != SeriesKind::pie && categories.size() < static_cast<qsizetype>(one.points.size()))
            for (std::size_t i = static_cast<std::size_t>(categories.size()); i < one.points.size(); ++i)
                categories.append(one.points[i].label);
        switch (one.kind) {
        case SeriesKind::line:
        case SeriesKind::area: {
            one.line->clear();
            if (one.lower)
                one.lower->clear();
            // Point colours are stored by index, so old ones would otherwise show on the new
            // points.
            one.line->clearPointsConfiguration();
            for (std::size_t i = 0; i < one.points.size(); ++i) {
                double base = 0;
                double value = one.points[i].value;
                if (one.lower) {
                    if (stackedBase.size() <= i)
                        stackedBase.resize(i + 1, 0);
                    // For two areas with 1 and 3 in a row the total is 4 and the scale 25: the
                    // first runs from 0 to 25, the second from 25 to 100. A total of 0 keeps the
                    // scale at 1 to avoid dividing by zero.
                    const double scale = one.stacking == ChartSeries::Stacking::stacked100 && stackedTotal[i] != 0
                                             ? 100 / stackedTotal[i]
                                             : 1;
                    base = stackedBase[i];
                    value = base + value * scale;
                    // The upper edge of this area becomes the lower edge of the next stacked one.
                    stackedBase[i] = value;
                    one.lower->append(static_cast<double>(i), base);
                }
                one.line->append(static_cast<double>(i), value);
                lowest = std::min({lowest, value, base});
                highest = std::max(highest, value);
                if (one.points[i].color)
                    one.line->setPointConfiguration(static_cast<int>(i), QXYSeries::PointConfiguration::Color,
                                                    *one.points[i].color);
            }
            break;
        }
        case SeriesKind::bar: {
            one.barSet->remove(0, one.barSet->count());
            for (std::size_t i = 0; i < one.points.size(); ++i) {
                const double value = one.points[i].value;
                one.barSet->append(value);
                // Qt Charts scales these bars to 100 itself, so the axis needs to reach 100
                // whatever the raw values are.
                if (qobject_cast<QPercentBarSeries*>(one.series)) {
                    highest = std::max(highest, 100.0);
                    continue;
                }
                if (qobject_cast<QStackedBarSeries*>(one.series)) {
                    if (barSums.size() <= i)
                        barSums.resize(i + 1, 0);
                    // Stacked sets pile up, so the axis must reach their sum: 2 and 3 in one row
                    // need 5.
                    barSums[i] += value;
                    highest = std::max(highest, barSums[i]);
                } else {
                    highest = std::max(highest, value);
                }
                lowest = std::min(lowest, value);
            }
            break;
        }
        case SeriesKind::pie:
            showPie(one);
            break;
        case SeriesKind::none:
            break;
        }
    }
    for (QBarCategoryAxis* axis : {bottomAxis, topAxis}) {
        axis->clear();
        axis->append(categories);
    }
    // Pies beside axes' series take the upper half of the plot, the axes leave it free.
    std::vector<QPieSeries*> pies;
    for (const ChartSeries& one : series)
        if (one.kind == SeriesKind::pie)
            pies.push_back(static_cast<QPieSeries*>(one.series));
    const bool shared = !pies.empty() && pies.size() < series.size();
    // Doubling the top squeezes the other series into the lower half: with a highest value of 50
    // the axis runs to at least 100.
    if (shared && highest > 0)
        highest *= 2;
    for (std::size_t i = 0; i < pies.size(); ++i) {
        // Spreads the centres evenly over the width: one pie sits at 1/2, two at 1/3 and 2/3.
        pies[i]->setHorizontalPosition(static_cast<double>(i + 1) / static_cast<double>(pies.size() + 1));
        if (shared) {
            pies[i]->setVerticalPosition(0.28);
            pies[i]->setPieSize(0.28 / static_cast<double>(pies.size()));
        }
    }
    for (QValueAxis* axis : {leftAxis, rightAxis}) {
        // An empty chart, or one with only zeros, gets the range 0 to 1 instead of one without
        // extent. The rounding to nice numbers works on the range set here, so it follows it.
        axis->setRange(lowest, highest > lowest ? highest : lowest + 1);
        axis->applyNiceNumbers();
    }
    // Rebuilding the slices also made new legend markers for the pies, which do not yet have the
    // visibility asked for.
    applyLegend();
}

// Makes the slices anew from the points: small ones are merged, the largest may be pulled out, and
// the legend is relabelled once the slices exist.
void ReportChart::showPie(ChartSeries& pie)
{
    auto* slices = static_cast<QPieSeries*>(pie.series);
    slices->clear();
    // Counts all points, including those merged below, so percentages refer to the full pie.
    double total = 0;
    for (const ChartPoint& point : pie.points)
        total += point.value;
    std::vector<ChartPoint> shown;
    std::optional<ChartPoint> other;
    // With "10%" and a total of 200 the threshold is 20; with "10" it is 10.
    const double threshold = pie.othersBelow ? (pie.othersPercent ? total * *pie.othersBelow / 100 : *pie.othersBelow) : 0;
    for (const ChartPoint& point : pie.points) {
        // A point exactly at the threshold keeps its own slice. Even a single point below it is
        // turned into the merged slice.
        if (pie.othersBelow && point.value < threshold) {
            if (!other) {
                // The merged slice takes the colour of the first point that falls into it and is
                // placed after all others.
                other = ChartPoint{0, QString::fromLatin1(otherSliceLabel), point.color};
            }
            other->value += point.value;
            continue;
        }
        shown.push_back(point);
    }
    if (other)
        shown.push_back(*other);
    const std::optional<long> colour = chart_format::readHexadecimal(attribute(*pie.data, "color"));
    QPieSlice* biggest = nullptr;
    for (const ChartPoint& point : shown) {
        auto* slice = new QPieSlice(markText(pie.markStyle, point, total), point.value);
        slices->append(slice);
        if (point.color)
            slice->setColor(*point.color);
        else if (colour)
            slice->setColor(chart_format::windowsColor(static_cast<unsigned long>(*colour)));
        slice->setLabelVisible(pie.marksVisible);
        // Among equal values the first slice wins. The merged slice takes part as well.
        if (!biggest || point.value > biggest->value())
            biggest = slice;
    }
    if (biggest && pie.explode > 0) {
        biggest->setExploded(true);
        // The attribute is in percent, the factor a fraction of the radius: 20 becomes 0.2.
        biggest->setExplodeDistanceFactor(pie.explode / 100.0);
    }
    // The legend names the slices by their labels, whatever the marks show.
    const QList<QLegendMarker*> markers = chart.legend()->markers(slices);
    for (qsizetype i = 0; i < markers.size() && i < static_cast<qsizetype>(shown.size()); ++i)
        markers[i]->setLabel(shown[static_cast<std::size_t>(i)].label);
}

// Touches only series whose definition says "yes" or "no"; the markers of the others stay as they
// are.
void ReportChart::applyLegend()
{
    for (const ChartSeries& one : series) {
        if (!one.inLegend)
            continue;
        for (QLegendMarker* marker : chart.legend()->markers(one.series)) {
            auto* bar = qobject_cast<QBarLegendMarker*>(marker);
            // A shared bar series has a marker for each of its sets, so only the one of this
            // element's set may change. Markers of other kinds fail the cast and belong to this
            // series alone.
            if (!bar || bar->barset() == one.barSet)
                marker->setVisible(*one.inLegend);
        }
    }
}
