/*
 * Builds the editors of a report's parameters and converts between their texts and the values
 * bound to the statement. The type word given to create decides the widgets; setValue fills them
 * from a text and getValue reads them back as one text, which boundValue can turn into a QVariant.
 * Dates and times pass through the same system formats in both directions, so what the pickers
 * write can be read again. A text that does not fit its type raises ConversionError, which
 * setValue catches and boundValue lets through. Positions across the box are set apart from
 * creation, so layout can be repeated at a new width.
 */
#include "Source/qvrViewer/parameter_gui.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaType>
#include <QTime>
#include <QTimeEdit>

#include <algorithm>
#include <cstdint>

#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

using qor::STRING;
using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace parameter_box {

// Below the row limit the height grows by one pitch per row plus 16; from the limit on it stays at
// the full height.
int boxHeight(int rows) { return rows < rowsOfTheFullBox ? rowPitch * rows + 16 : fullBoxHeight; }

} // namespace parameter_box

using namespace parameter_box;

namespace {

// The locale is the system's, read once per process.
const QLocale& systemLocale()
{
    static const QLocale locale = QLocale::system();
    return locale;
}

} // namespace

// Shared by the date pickers, the writing and the reading, which must agree on one format. A
// system format "dd.MM.yy" becomes "dd.MM.yyyy"; one that already has four year digits is kept, as
// the replacement would double them.
QString shortDateFormat()
{
    QString format = systemLocale().dateFormat(QLocale::ShortFormat);
    // A two-digit year would read back in the 1900s.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString shortTimeFormat() { return systemLocale().timeFormat(QLocale::ShortFormat); }

QString systemDateText(const QDate& date) { return systemLocale().toString(date, shortDateFormat()); }

QString systemTimeText(const QTime& time) { return systemLocale().toString(time, shortTimeFormat()); }

// Blanks around the text are ignored, but the error quotes it as given. An empty text is no valid
// date and throws too.
QDate dateOfText(const QString& text)
{
    const QDate date = systemLocale().toDate(text.trimmed(), shortDateFormat());
    if (!date.isValid())
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

QTime timeOfText(const QString& text)
{
    const QTime time = systemLocale().toTime(text.trimmed(), shortTimeFormat());
    if (!time.isValid())
        throw ConversionError(QStringLiteral("'%1' is not a valid time").arg(text));
    return time;
}

namespace {

// A date, a blank and a time; the date's format may hold blanks itself.
QDateTime dateTimeOfText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Each blank is tried as the border until both sides convert. With the date format "d. M.
    // yyyy", "5. 3. 2024 14:30" fails at the blanks at 2 and 5 and splits at 10. The text is
    // trimmed, so no blank stands at 0, and -1 ends the loop.
    for (qsizetype blank = trimmed.indexOf(QLatin1Char(' ')); blank > 0;
         blank = trimmed.indexOf(QLatin1Char(' '), blank + 1)) {
        const QDate date = systemLocale().toDate(trimmed.left(blank), shortDateFormat());
        const QTime time = systemLocale().toTime(trimmed.mid(blank + 1).trimmed(), shortTimeFormat());
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    throw ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

struct TypeWord {
    int type; // QMetaType::Type
    const char* word;
};

// The value types of a list, by its first column's Qt type.
constexpr TypeWord listValueTypes[] = {
    {QMetaType::QString, "string"},   {QMetaType::Short, "int"},     {QMetaType::UShort, "int"},
    {QMetaType::Int, "int"},          {QMetaType::UInt, "int"},      {QMetaType::LongLong, "int"},
    {QMetaType::ULongLong, "int"},    {QMetaType::Bool, "boolean"},  {QMetaType::Double, "float"},
    {QMetaType::QDate, "date"},       {QMetaType::QTime, "time"},    {QMetaType::QDateTime, "date_time"},
};

} // namespace

// An empty result means that the column's type has no word in the table. Each word of the table is
// one that boundValue takes.
STRING valueTypeOf(int columnType)
{
    for (const TypeWord& known : listValueTypes)
        if (known.type == columnType)
            return known.word;
    return STRING();
}

// Throws when the text does not fit a known type; an empty optional says instead that the type
// word itself is not known here, as with "query".
std::optional<QVariant> boundValue(const STRING& type, const QString& text)
{
    if (type == "int") {
        bool ok = false;
        const qlonglong number = text.trimmed().toLongLong(&ok, 10);
        // Parsed as 64 bits first, so that the range can be checked before the cast: "2147483647"
        // passes, "2147483648" parses but is refused.
        if (!ok || number < INT32_MIN || number > INT32_MAX)
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return QVariant(static_cast<int>(number));
    }
    if (type == "float") {
        bool ok = false;
        const double number = systemLocale().toDouble(text.trimmed(), &ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        return QVariant(number);
    }
    // Dates and times go as the ISO texts that both engines compare with their columns,
    // a date-time as the database layer writes one.
    if (type == "time")
        return QVariant(timeOfText(text).toString(QStringLiteral("HH:mm:ss")));
    if (type == "date")
        return QVariant(dateOfText(text).toString(Qt::ISODate));
    if (type == "date_time") {
        const QDateTime stamp = dateTimeOfText(text);
        return QVariant(qor::vcl::localDateTimeText({stamp.date().year(), stamp.date().month(), stamp.date().day(),
                                                     stamp.time().hour(), stamp.time().minute(),
                                                     stamp.time().second(), 0}));
    }
    // A null QString is replaced by an empty one, so the bound value is an empty text and not a
    // null string.
    if (type == "string" || type == "boolean")
        return QVariant(text.isNull() ? QStringLiteral("") : text);
    return std::nullopt;
}

void ParameterGui::create(QWidget& box, const STRING& caption, const STRING& defaultValue, const STRING& type,
                          const STRING& listSql, int row, const std::function<ListRows(const STRING&)>& listQuery)
{
    const int top = rowPitch * row + firstRowTop;
    // The box is the parent of the label and the editors and deletes them with itself. A child
    // added to a box already on screen stays hidden until show is called.
    labelControl = new QLabel(toQString(caption), &box);
    labelControl->move(captionLeft, top);
    labelControl->show();
    // The editors keep their own height, the rows' pitch.
    const auto place = [&](QWidget* editor) {
        editor->move(buildingLeft, top);
        editor->resize(editor->width(), rowPitch - 1);
        editor->show();
    };
    if (type == "date" || type == "date_time") {
        datePicker = new QDateEdit(QDate::currentDate(), &box);
        datePicker->setDisplayFormat(shortDateFormat());
        datePicker->setCalendarPopup(true);
        place(datePicker);
    }
    // A "date_time" passes this test and the one before it, and so gets two pickers side by side.
    if (type == "time" || type == "date_time") {
        timePicker = new QTimeEdit(QTime::currentTime(), &box);
        timePicker->setDisplayFormat(shortTimeFormat());
        place(timePicker);
        // Narrowed after place, which keeps an editor's width; layout reads this width to divide
        // the row.
        timePicker->resize(timePickerWidth, timePicker->height());
    }
    if (type == "query") {
        comboBox = new QComboBox(&box);
        comboBox->setEditable(false);
        place(comboBox);
        const ListRows list = listQuery(listSql);
        for (const std::vector<QString>& entry : list.rows) {
            // The type is taken while reading rows, so a list without rows leaves valueType as it
            // was.
            if (valueType.isEmpty())
                valueType = valueTypeOf(list.firstColumnType);
            // The first column is the value, the second the text shown; a list of one column shows
            // the value itself.
            const QString value = entry.empty() ? QString() : entry[0];
            const QString shown = entry.size() > 1 ? entry[1] : value;
            comboBox->addItem(shown);
            // Writing at the index size() appends. The choices must stay in step with the combo
            // box's entries, as setValue and getValue use one index for both.
            choices.elementAt(choices.size()) = {fromQString(value), fromQString(shown)};
        }
        comboBox->setCurrentIndex(comboBox->count() > 0 ? 0 : -1);
    }
    // Every type word that made no picker or list, an unknown one included, gets a plain text
    // line.
    if (!datePicker && !timePicker && !comboBox) {
        editControl = new QLineEdit(&box);
        place(editControl);
    }
    // Needs the widgets to exist, and sets only their horizontal places; top and height stay as
    // place left them.
    layout(box.width(), buildingLeft);
    setValue(defaultValue);
}

void ParameterGui::layout(int width, int left)
{
    const int editorWidth = std::max(0, width - left - rightMargin);
    if (editControl)
        editControl->setGeometry(left, editControl->y(), editorWidth, editControl->height());
    if (comboBox)
        comboBox->setGeometry(left, comboBox->y(), editorWidth, comboBox->height());
    if (datePicker && timePicker) {
        // The date takes what the time picker leaves. With width 400, left 150, a margin of 10 and
        // a time picker of 90, the editor width is 240, the date runs from 150 to 300 and the time
        // starts at 300.
        datePicker->setGeometry(left, datePicker->y(), std::max(0, editorWidth - timePicker->width()),
                                datePicker->height());
        timePicker->move(width - timePicker->width() - rightMargin, timePicker->y());
    } else if (datePicker) {
        datePicker->setGeometry(left, datePicker->y(), editorWidth, datePicker->height());
    } else if (timePicker) {
        timePicker->move(left, timePicker->y());
    }
}

void ParameterGui::setValue(const STRING& text)
{
    const QString value = toQString(text);
    if (editControl)
        editControl->setText(value);
    try {
        if (datePicker && timePicker) {
            // Converted whole before either picker is touched, so a bad text changes neither.
            const QDateTime stamp = dateTimeOfText(value);
            datePicker->setDate(stamp.date());
            timePicker->setTime(stamp.time());
        } else if (datePicker) {
            datePicker->setDate(dateOfText(value));
        } else if (timePicker) {
            timePicker->setTime(timeOfText(value));
        }
    } catch (const ConversionError&) {
        // A default that does not convert leaves the picker as it started.
    }
    if (comboBox) {
        int selected = -1;
        // Compares with the shown text, not the value, and takes the first match. For a row "7",
        // "Berlin" the default "berlin" selects it, and getValue then returns "7". Without a match
        // the index is -1 and nothing is selected.
        for (uint32_t i = 0; i < choices.size() && selected < 0; ++i)
            if (!value.isEmpty() && toQString(choices[i].displayText).compare(value, Qt::CaseInsensitive) == 0)
                selected = static_cast<int>(i);
        comboBox->setCurrentIndex(selected);
    }
}

STRING ParameterGui::getValue() const
{
    QString value;
    if (editControl)
        value += editControl->text();
    if (comboBox && comboBox->currentIndex() >= 0 && static_cast<uint32_t>(comboBox->currentIndex()) < choices.size())
        value += toQString(choices[static_cast<uint32_t>(comboBox->currentIndex())].value);
    if (datePicker)
        value += systemDateText(datePicker->date());
    if (timePicker) {
        // Only a date in front needs the blank; date, blank and time is the form that
        // dateTimeOfText splits again.
        if (!value.isEmpty())
            value += QLatin1Char(' ');
        value += systemTimeText(timePicker->time());
    }
    return fromQString(value);
}

void layoutParameterGuis(qor::Array<ParameterGui>& guis, const QWidget& box, int left)
{
    // From a certain number of rows on, the scroll bar's room is taken off the width, so that the
    // editors end before it.
    const int width = box.width() - (guis.size() >= rowsWithScrollBar ? scrollBarRoom : 0);
    for (uint32_t i = 0; i < guis.size(); ++i)
        guis.elementAt(i).layout(width, left);
}
