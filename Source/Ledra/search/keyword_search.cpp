#include "Source/Ledra/search/keyword_search.h"

#include <QDateTime>
#include <QLocale>
#include <QVariant>

#include <climits>
#include <cstdlib>
#include <iterator>
#include <locale.h>

#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/search/attribute_values.h"
#include "Source/Ledra/search/category_editor.h"
#include "qor/vcl/qt_text.h"

namespace {

// The first line: every text column searched for the keyword. The joins of the
// attribute tables are left out: each attribute condition is a subquery of its own.
// For a user bound by the rights the EXIF join takes the rows of items he may see the
// contents of only, so that the others match as images without EXIF data.
constexpr const char* firstLineJoins =
    "select distinct it.ID, it.ParentID, it.NAME from item_tree it left outer join i_file_vers fv on it.FILE_ID = "
    "fv.FILE_ID left outer join i_exif_data ed on it.ID = ed.ITEM_ID";
constexpr const char* keyTestLike =
    " where (it.name like '%' || :key || '%' or "
    "it.description like '%' || :key || '%' or it.module like '%' || :key || '%' or it.bad_function like '%' || :key "
    "|| '%' or it.external_remarks like '%' || :key || '%' or it.internal_remarks like '%' || :key || '%' or "
    "fv.description like '%' || :key || '%' or ed.image_description like '%' || :key || '%' or ed.usercomment like "
    "'%' || :key || '%') ";
constexpr const char* keyTestIlike =
    " where (it.name ilike '%' || :key || '%' or "
    "it.description ilike '%' || :key || '%' or it.module ilike '%' || :key || '%' or it.bad_function ilike '%' || "
    ":key || '%' or it.external_remarks ilike '%' || :key || '%' or it.internal_remarks ilike '%' || :key || '%' or "
    "fv.description ilike '%' || :key || '%' or ed.image_description ilike '%' || :key || '%' or ed.usercomment "
    "ilike '%' || :key || '%') ";

constexpr const char* volumeLine = "and it.volume_id = :theVolumeID";

// A column of i_exif_data chosen in a combo box (a text: "<Unknown>" the null test) or
// in a list (item 0 the null test, item k the value k - 1).
struct ChoiceColumn {
    const char* nullLine;
    const char* equalLine;
    const char* parameter;
};
constexpr ChoiceColumn manufacturerColumn{"and ed.manufacturer is null ", "and ed.manufacturer = :manufacturer ",
                                         "manufacturer"};
constexpr ChoiceColumn cameraColumn{"and ed.camera is null ", "and ed.camera = :camera ", "camera"};
constexpr ChoiceColumn lensColumn{"and ed.lens is null ", "and ed.lens = :lens ", "lens"};
constexpr const char* unknownItem = "<Unknown>";

constexpr ChoiceColumn exposureProgramColumn{"and ed.exposure_program is null ", "and ed.exposure_program = :expProg ",
                                           "expProg"};
constexpr ChoiceColumn meteringModeColumn{"and ed.metering_mode is null ", "and ed.metering_mode = :metMode ",
                                        "metMode"};

// The flash list's items in order.
constexpr const char* flashLines[] = {
    "and (ed.flash is null or ed.red_eye is null)",
    "and ed.flash = 'F'",
    "and ed.flash = 'T'",
    "and ed.flash = 'T' and ed.red_eye = 'F'",
    "and ed.flash = 'T' and ed.red_eye = 'T'",
};

// A range of i_exif_data: both bounds, the minimum alone, the maximum alone.
struct RangeColumn {
    const char* bothLine;
    const char* minLine;
    const char* maxLine;
    const char* minParameter;
    const char* maxParameter;
};
constexpr RangeColumn fnumberColumn{"and ed.fnumber >= :minFnumber and ed.fnumber <= :maxFnumber ",
                                    "and ed.fnumber >= :minFnumber ", "and ed.fnumber <= :maxFnumber ", "minFnumber",
                                    "maxFnumber"};
constexpr RangeColumn isoColumn{"and ed.iso_speed >= :minIso and ed.iso_speed <= :maxIso ",
                                "and ed.iso_speed >= :minIso ", "and ed.iso_speed <= :maxIso ", "minIso", "maxIso"};
constexpr const char* isoNullLine = "and ed.iso_speed is null ";
constexpr RangeColumn focalLengthColumn{
    "and ed.focal_length >= :minFocalLength and ed.focal_length <= :maxFocalLength ",
    "and ed.focal_length >= :minFocalLength ", "and ed.focal_length <= :maxFocalLength ", "minFocalLength",
    "maxFocalLength"};
constexpr RangeColumn exposureTimeColumn{"and ed.exposure_time >= :minTime and ed.exposure_time <= :maxTime ",
                                         "and ed.exposure_time >= :minTime ", "and ed.exposure_time <= :maxTime ",
                                         "minTime", "maxTime"};
constexpr RangeColumn dateColumn{"and ed.original_date_time >= :minDate and ed.original_date_time  <= :maxDate ",
                                 "and ed.original_date_time  >= :minDate ", "and ed.original_date_time  <= :maxDate ",
                                 "minDate", "maxDate"};

// An attribute condition: the head, the value test of its type, the value's name and
// the tail. The items holding the value are one list, read once: C_ATTR_VALUES has no
// index on ITEM_ID, so a subquery per item would read the whole table for every item.
constexpr const char* attributeHead =
    "and it.ID in (select cv.ITEM_ID from c_attr_values cv join c_attr_defs cd on cv.ATTR_ID = cd.ID where "
    "cd.CATEGORY_ID = :catId";
constexpr const char* attributeIdPart = " and cd.ATTR_ID = :attrId";
constexpr const char* stringTestLike = " and cv.STRING_VALUE like :attrValue";
constexpr const char* stringTestIlike = " and cv.STRING_VALUE ilike :attrValue";
constexpr const char* dateTest = " and cv.DATE_VALUE = :attrValue";
constexpr const char* floatTest = " and cv.FLOAT_VALUE = :attrValue";
constexpr const char* integerTest = " and cv.INTEGER_VALUE = :attrValue";
constexpr const char* attributeTail = ")";

// A rights condition: an entry of the item (or of the item it takes its rights from)
// for the user or one of his groups passes the test of its bits. See Contents (bit 1)
// opens its attribute values and EXIF data, also of a file that another user reserved.
std::string entryCondition(const std::string& entry, const std::string& bitsTest, std::size_t groups)
{
    std::string condition = "exists (select 1 from i_acls " + entry + " where " + entry +
                            ".ITEM_ID = case when coalesce(it.PERMISSION_ID, 0) = 0 then it.ID else it.PERMISSION_ID "
                            "end and " + bitsTest + " and " + entry + ".USER_ID in (:u";
    for (std::size_t i = 0; i < groups; ++i)
        condition += ", :g" + std::to_string(i);
    return condition + "))";
}
// The rows the user may see, by the rule that the loaders hold a loaded row to
// (visibleToUser) and PostgreSQL's select policy on ITEM_TREE a member's connection: a
// shared volume root (top level, neither a personal folder nor a trash), else an item
// his entries grant some right on, of a file that another user reserved See Contents.
std::string visibleCondition(std::size_t groups)
{
    return "(it.PARENTID < 0 and it.ITEM_TYPE not in (" + std::to_string(ItemKind::personalFolder) + ", " +
           std::to_string(ItemKind::personalTrash) + ") or " +
           entryCondition("a",
                          "(a.PERMISSIONS & case when coalesce(it.RESERVEDBY, 0) in (0, :u) then -1 else 1 end) <> 0",
                          groups) +
           ")";
}
std::string contentsCondition(std::size_t groups) { return entryCondition("c", "(c.PERMISSIONS & 1) <> 0", groups); }

// The start of the text as C strtod reads it in the C locale, whatever the program's
// locale: leading blanks skipped, nothing readable 0.
double cNumber(const QString& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string bytes = text.toStdString();
    return strtod_l(bytes.c_str(), nullptr, cLocale);
}

// The start of the text as C atol reads it, kept within 32 bits.
int32_t cInteger(const QString& text)
{
    const std::string bytes = text.toStdString();
    const long long value = std::strtoll(bytes.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A text as it is bound: never a null QString, which binds NULL, and cut at its first
// NUL. SQLite reads a pattern only up to a NUL and the PostgreSQL driver would cut the
// statement there, so both engines search for the same text and nothing after a NUL
// reaches a driver.
QString boundText(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    const QString kept = nul < 0 ? text : text.left(nul);
    return kept.isNull() ? QStringLiteral("") : kept;
}

class Builder {
public:
    explicit Builder(SearchStatement& statement) : statement(statement) {}

    void line(const char* text) { statement.lines.emplace_back(text); }
    void value(std::string name, SearchValue value) { statement.parameters.push_back({std::move(name), std::move(value)}); }
    void text(const char* name, const QString& text) { value(name, boundText(text)); }
    // The user and his groups that the rights conditions name.
    void searcher(const SearchCriteria& criteria)
    {
        value("u", criteria.userId);
        for (std::size_t i = 0; i < criteria.groupIds.size(); ++i)
            value("g" + std::to_string(i), criteria.groupIds[i]);
    }

    void combo(const ChoiceColumn& column, const QString& chosen)
    {
        if (chosen.isEmpty())
            return;
        if (chosen == QLatin1String(unknownItem)) {
            line(column.nullLine);
            return;
        }
        line(column.equalLine);
        text(column.parameter, chosen);
    }
    void list(const ChoiceColumn& column, int index)
    {
        if (index < 0)
            return;
        if (index == 0) {
            line(column.nullLine);
            return;
        }
        line(column.equalLine);
        value(column.parameter, int32_t{index - 1});
    }
    // Bounds that count only when present; the minimum's and maximum's values.
    template <typename T>
    void range(const RangeColumn& column, bool hasMin, const T& min, bool hasMax, const T& max)
    {
        if (hasMin && hasMax) {
            line(column.bothLine);
        } else if (hasMin) {
            line(column.minLine);
        } else if (hasMax) {
            line(column.maxLine);
        } else {
            return;
        }
        if (hasMin)
            value(column.minParameter, min);
        if (hasMax)
            value(column.maxParameter, max);
    }

private:
    SearchStatement& statement;
};

double numberOf(const QString& text) { return text.isEmpty() ? 0 : cNumber(text); }
int32_t integerOf(const QString& text) { return text.isEmpty() ? 0 : cInteger(text); }

// An exposure time: a text without "." is the denominator of a fraction of a second.
// One that reads as 0 gives no bound, as any value not above 0.
double exposureOf(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const double number = cNumber(text);
    if (text.contains(QLatin1Char('.')))
        return number;
    return number == 0 ? 0 : 1 / number;
}

qor::vcl::LocalDateTime localOf(const QDateTime& moment)
{
    const QDate day = moment.date();
    const QTime time = moment.time();
    return {day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second(), time.msec()};
}

// The attribute's text as the value its column holds.
SearchValue attributeValueOf(const AttributeCondition& condition)
{
    const QLocale locale;
    switch (condition.type) {
    case stringAttribute:
        return boundText(condition.text);
    case dateAttribute: {
        const QDate day = locale.toDate(condition.text, QLocale::ShortFormat);
        if (!day.isValid())
            throw InvalidDateError(qor::vcl::fromQString(condition.text));
        return localOf(QDateTime(day, QTime(0, 0)));
    }
    case timeAttribute: {
        const QTime time = locale.toTime(condition.text, QLocale::ShortFormat);
        if (!time.isValid())
            throw InvalidTimeError(qor::vcl::fromQString(condition.text));
        return localOf(QDateTime(QDate(1899, 12, 30), time));
    }
    case numberAttribute:
        return readNumberText(qor::vcl::fromQString(condition.text));
    case integerAttribute:
        return wholeInteger(qor::vcl::fromQString(condition.text));
    default:
        throw qor::LibraryException("Unknown attribute type");
    }
}

const char* valueTestOf(uint8_t type, SearchEngine engine)
{
    switch (type) {
    case stringAttribute:
        return engine == SearchEngine::postgres ? stringTestIlike : stringTestLike;
    case dateAttribute:
    case timeAttribute:
        return dateTest;
    case numberAttribute:
        return floatTest;
    default:
        return integerTest;
    }
}

} // namespace

InvalidDateError::InvalidDateError(const qor::STRING& text)
    : LibraryException((qor::STRING("'") + text + "' is not a valid date").getText())
{
}

InvalidTimeError::InvalidTimeError(const qor::STRING& text)
    : LibraryException((qor::STRING("'") + text + "' is not a valid time").getText())
{
}

QString SearchStatement::sql() const
{
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += QString::fromLatin1(lines[i].c_str());
    }
    return text;
}

SearchEngine searchEngineOf(const QString& driverName)
{
    return driverName.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0 ? SearchEngine::postgres
                                                                                : SearchEngine::sqlite;
}

SearchStatement buildSearch(const SearchCriteria& criteria, SearchEngine engine)
{
    SearchStatement statement;
    Builder add(statement);
    const std::size_t groups = criteria.groupIds.size();
    std::string first = firstLineJoins;
    if (!criteria.allItems)
        first += " and " + contentsCondition(groups);
    statement.lines.push_back(first + (engine == SearchEngine::postgres ? keyTestIlike : keyTestLike));
    add.text("key", criteria.keyword);

    if (criteria.volumeRootId != 0) {
        add.line(volumeLine);
        add.value("theVolumeID", criteria.volumeRootId);
    }

    add.combo(manufacturerColumn, criteria.manufacturer);
    add.combo(cameraColumn, criteria.camera);
    add.combo(lensColumn, criteria.lens);
    add.list(exposureProgramColumn, criteria.exposureProgram);
    add.list(meteringModeColumn, criteria.meteringMode);
    if (criteria.flash >= 0 && criteria.flash < static_cast<int>(std::size(flashLines)))
        add.line(flashLines[criteria.flash]);

    const double minFnumber = numberOf(criteria.minFnumber);
    const double maxFnumber = numberOf(criteria.maxFnumber);
    add.range(fnumberColumn, minFnumber > 0, minFnumber, maxFnumber > 0, maxFnumber);

    // An empty ISO edit is -1, so that 0 typed asks for images without a speed.
    const int32_t minIso = criteria.minIso.isEmpty() ? -1 : cInteger(criteria.minIso);
    const int32_t maxIso = criteria.maxIso.isEmpty() ? -1 : cInteger(criteria.maxIso);
    if (minIso >= 0 || maxIso >= 0) {
        if (minIso >= 1 || maxIso >= 1)
            add.range(isoColumn, minIso >= 1, minIso, maxIso >= 1, maxIso);
        else
            add.line(isoNullLine);
    }

    const int32_t minFocalLength = integerOf(criteria.minFocalLength);
    const int32_t maxFocalLength = integerOf(criteria.maxFocalLength);
    add.range(focalLengthColumn, minFocalLength >= 1, minFocalLength, maxFocalLength >= 1, maxFocalLength);

    const double minTime = exposureOf(criteria.minTime);
    const double maxTime = exposureOf(criteria.maxTime);
    add.range(exposureTimeColumn, minTime > 0, minTime, maxTime > 0, maxTime);

    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    const QDateTime minDate(criteria.minDay, criteria.minTimeOfDay);
    const QDateTime maxDate(criteria.maxDay, criteria.maxTimeOfDay);
    add.range(dateColumn, minDate.isValid() && minDate > zero, SearchValue(localOf(minDate)),
              maxDate.isValid() && maxDate > zero, SearchValue(localOf(maxDate)));

    int n = 0;
    for (const AttributeCondition& condition : criteria.attributes) {
        if (condition.text.isEmpty())
            continue;
        SearchValue value = attributeValueOf(condition);
        const std::string number = std::to_string(++n);
        statement.lines.push_back(std::string(attributeHead) + number + attributeIdPart + number +
                                  valueTestOf(condition.type, engine) + number + attributeTail);
        add.value("catId" + number, condition.categoryId);
        add.value("attrId" + number, condition.attrId);
        add.value("attrValue" + number, std::move(value));
    }
    if (n > 0 && !criteria.allItems)
        statement.lines.push_back("and " + contentsCondition(groups));

    if (!criteria.allItems) {
        statement.lines.push_back("and " + visibleCondition(groups));
        add.searcher(criteria);
    }
    return statement;
}

SearchStatement buildExifList(ExifList list, const SearchCriteria& searcher)
{
    const char* column = list == ExifList::manufacturers ? "ed.MANUFACTURER"
                         : list == ExifList::cameras     ? "ed.CAMERA"
                                                         : "ed.LENS";
    SearchStatement statement;
    std::string sql = std::string("select distinct ") + column +
                      " from i_exif_data ed join item_tree it on it.ID = ed.ITEM_ID where " + column + " is not null";
    const std::size_t groups = searcher.groupIds.size();
    if (!searcher.allItems) {
        sql += " and " + contentsCondition(groups);
        Builder(statement).searcher(searcher);
    }
    statement.lines.push_back(sql + " order by 1");
    return statement;
}

QVariantMap searchValues(const SearchStatement& statement)
{
    QVariantMap values;
    for (const SearchParameter& parameter : statement.parameters) {
        QVariant value;
        if (const auto* text = std::get_if<QString>(&parameter.value))
            value = boundText(*text);
        else if (const auto* integer = std::get_if<int32_t>(&parameter.value))
            value = int{*integer};
        else if (const auto* number = std::get_if<double>(&parameter.value))
            value = *number;
        else
            value = qor::vcl::localDateTimeText(std::get<qor::vcl::LocalDateTime>(parameter.value));
        values.insert(QString::fromLatin1(parameter.name.c_str()), value);
    }
    return values;
}
