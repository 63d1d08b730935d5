#pragma once
// The parameter editors of a report: one row of the parameter box per param element, a
// caption and an editor that suits the parameter's type, preset with its default; a
// list parameter's entries come from its own statement. And what a value text becomes
// when it is bound to the report's statement.
//
// Dates and times are written and read in the system locale's short formats
// (QLocale::system(), read once per process), the date with a year of four digits so
// that a value read back names the same year.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "qor/array.h"
#include "qor/string.h"

class QComboBox;
class QDate;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTime;
class QTimeEdit;
class QWidget;

namespace parameter_box {
constexpr int rowPitch = 22;
constexpr int firstRowTop = 8;
constexpr int captionLeft = 8;
constexpr int pixelsPerCaptionCharacter = 8;
constexpr int shortestCaptionColumn = 16; // characters
constexpr int rightMargin = 8;
constexpr int timePickerWidth = 100;
// The left edge of the rows while they are built; the final layout follows.
constexpr int buildingLeft = 50;
// From this many rows on the box keeps its height and scrolls.
constexpr int rowsOfTheFullBox = 5;
constexpr int fullBoxHeight = 126;
// From this many rows on the editors leave room for the scroll bar.
constexpr int rowsWithScrollBar = 6;
constexpr int scrollBarRoom = 20;

// The box's height for the number of rows.
int boxHeight(int rows);
} // namespace parameter_box

// A text that does not convert to what its parameter's type asks for, in the words of
// the conversion that refused it: "'abc' is not a valid integer value".
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The system's date and time formats, and the texts converted with them:
// ConversionError when a text does not convert.
QString shortDateFormat();
QString shortTimeFormat();
// A date and a time written in those formats.
QString systemDateText(const QDate& date);
QString systemTimeText(const QTime& time);
QDate dateOfText(const QString& text);
QTime timeOfText(const QString& text);

// One entry of a list: the value bound to the statement and the text the list shows.
struct ParameterQueryValue {
    qor::STRING value;
    qor::STRING displayText;
};

// The type word of a list's values, by the Qt type of the list statement's first
// column; empty for any other type, which leaves the parameter unbound.
qor::STRING valueTypeOf(int columnType);

// The value a parameter's text is bound as for its type word; none for a type that
// binds nothing. ConversionError when the text does not convert.
std::optional<QVariant> boundValue(const qor::STRING& type, const QString& text);

// The rows of a list statement: one or two columns of each as text, and the Qt type of
// the first column.
struct ListRows {
    std::vector<std::vector<QString>> rows; // the first two columns at most
    int firstColumnType = 0;               // a QMetaType::Type; 0 when unknown
};

struct ParameterGui {
    QLabel* labelControl = nullptr;
    QLineEdit* editControl = nullptr;
    QDateEdit* datePicker = nullptr;
    QTimeEdit* timePicker = nullptr;
    QComboBox* comboBox = nullptr;
    qor::Array<ParameterQueryValue> choices;
    qor::STRING valueType;

    ParameterGui() { choices.setGrowthStep(32); }

    // Builds the row's controls in the box, fills a list from the rows listQuery gives
    // for its statement (what listQuery throws leaves the row unfinished), lays the row
    // out and shows the default.
    void create(QWidget& box, const qor::STRING& caption, const qor::STRING& defaultValue, const qor::STRING& type,
                const qor::STRING& listSql, int row, const std::function<ListRows(const qor::STRING&)>& listQuery);
    // Places and sizes the row's editor for the box width and the editors' left edge.
    void layout(int width, int left);
    // Shows the text in the editor; a text that does not convert is ignored.
    void setValue(const qor::STRING& text);
    // The editor's value as text.
    qor::STRING getValue() const;
};

// Lays out every row once all exist: the box's width, less the scroll bar's room from
// rowsWithScrollBar rows on, and the left edge.
void layoutParameterGuis(qor::Array<ParameterGui>& guis, const QWidget& box, int left);
