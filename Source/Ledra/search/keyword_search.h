#pragma once
// The keyword search's statement, built without widgets from a plain record of what the
// search window holds: the keyword, the volume, the camera conditions of the Exif page,
// the attribute conditions of the category pages and who searches.
//
// Every line of the statement is one of the constant fragments below, and every
// parameter name comes from a fixed list or a counter: whatever is typed reaches the
// database only as a bound value. The keyword and String conditions ignore case on
// both engines (like on SQLite, ilike on PostgreSQL); "%" and "_" typed by the user stay
// wildcards; a typed text is cut at a NUL, which no stored text holds. Each attribute
// condition is a list of the items holding the value, of its own, so that several of
// them can match different attribute rows of one item, and it names the category as
// well as the attribute (attribute ids are numbered per category). A user without System
// Administration finds only items whose access entries grant him or one of his groups
// some right.

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariantMap>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "qor/exceptions.h"
#include "qor/string.h"
#include "qor/vcl/query.h"

// An attribute condition's Date or Time text that the locale's short format does not
// read: "'" text "' is not a valid date" (or "... time").
class InvalidDateError : public qor::LibraryException {
public:
    explicit InvalidDateError(const qor::STRING& text);
};
class InvalidTimeError : public qor::LibraryException {
public:
    explicit InvalidTimeError(const qor::STRING& text);
};

// One non-empty edit of a category page.
struct AttributeCondition {
    int32_t categoryId = 0;
    int32_t attrId = 0;
    uint8_t type = 0; // an AttributeType
    QString text;
};

struct SearchCriteria {
    QString keyword;
    int32_t volumeRootId = 0; // 0: every volume

    // The Exif page: the three combo texts, the list indexes (-1: none chosen, 0 the
    // "<Unknown>" item), the edits and the four pickers.
    QString manufacturer;
    QString camera;
    QString lens;
    int exposureProgram = -1;
    int meteringMode = -1;
    int flash = -1;
    QString minFnumber, maxFnumber;
    QString minTime, maxTime;
    QString minIso, maxIso;
    QString minFocalLength, maxFocalLength;
    // The pickers: the date of one and the time of day of the other, for the minimum
    // and the maximum; a bound counts only after 30 December 1899 00:00.
    QDate minDay{1899, 12, 30};
    QTime minTimeOfDay{0, 0};
    QDate maxDay{1899, 12, 30};
    QTime maxTimeOfDay{0, 0};

    std::vector<AttributeCondition> attributes;

    // Who searches: every item for System Administration, else the items he may see
    // as the loaders decide it: the shared volume roots and the items granting the
    // user or one of his groups a right (See Contents, of a file another user reserved).
    bool allItems = false;
    int32_t userId = 0;
    std::vector<int32_t> groupIds;
};

using SearchValue = std::variant<QString, int32_t, double, qor::vcl::LocalDateTime>;

struct SearchParameter {
    std::string name;
    SearchValue value;
};

struct SearchStatement {
    std::vector<std::string> lines;
    std::vector<SearchParameter> parameters;

    // The lines joined by line feeds.
    QString sql() const;
};

// The engine decides the case-blind operator.
enum class SearchEngine { sqlite, postgres };
SearchEngine searchEngineOf(const QString& driverName);

// The statement for the criteria. InvalidFloatError, InvalidIntegerError,
// InvalidDateError or InvalidTimeError for an attribute text of its type that cannot be
// read.
SearchStatement buildSearch(const SearchCriteria& criteria, SearchEngine engine);

// The Exif page's lists: the distinct manufacturers, cameras or lenses of the EXIF
// rows, in order, of the items whose contents the searcher may see (every row for
// allItems, else those of items granting userId or one of groupIds See Contents). Its
// parameters are all integers.
enum class ExifList { manufacturers, cameras, lenses };
SearchStatement buildExifList(ExifList list, const SearchCriteria& searcher);

// The parameters as the values a query model binds (qor/vcl/models.h), by name without
// ':': texts never NULL and cut at a NUL (as the builder already cut them), date-times
// as the local texts the database layer writes.
QVariantMap searchValues(const SearchStatement& statement);
