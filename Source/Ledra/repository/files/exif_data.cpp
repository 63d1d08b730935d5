// The EXIF rows: a record's values as I_EXIF_DATA columns, the row
// of an item version written with them, and the refresh of every row from its image.

#include "Source/Ledra/repository/files/exif_data.h"

#include <string>
#include <vector>

#include "Source/Ledra/repository/files/exif_statements.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/image_metadata.h"
#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/exceptions.h"
#include "qor/exif_meta_data.h"
#include "qor/vcl/keyed_walk.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// The row's columns, in the table's order.
namespace Column {
constexpr const char* manufacturer = "MANUFACTURER";
constexpr const char* camera = "CAMERA";
constexpr const char* lens = "LENS";
constexpr const char* isoSpeed = "ISO_SPEED";
constexpr const char* fNumber = "FNUMBER";
constexpr const char* exposureTime = "EXPOSURE_TIME";
constexpr const char* focalLength = "FOCAL_LENGTH";
constexpr const char* software = "SOFTWARE";
constexpr const char* artist = "ARTIST";
constexpr const char* copyright = "COPYRIGHT";
constexpr const char* userComment = "USERCOMMENT";
constexpr const char* imageDescription = "IMAGE_DESCRIPTION";
constexpr const char* exposureProgram = "EXPOSURE_PROGRAM";
constexpr const char* meteringMode = "METERING_MODE";
constexpr const char* exposureCompensation = "EXPOSURE_COMPENSATION";
constexpr const char* originalDateTime = "ORIGINAL_DATE_TIME";
constexpr const char* flash = "FLASH";
constexpr const char* redEye = "RED_EYE";
} // namespace Column

// The bits of the Flash tag that the row keeps.
constexpr int flashFired = 0x1;
constexpr int flashRedEye = 0x40;

constexpr const char* yes = "T";
constexpr const char* no = "F";



double quotient(const qor::Fraction& value) { return static_cast<double>(value.numerator) / value.denominator; }
bool bothAboveZero(const qor::Fraction& value) { return value.numerator > 0 && value.denominator > 0; }

// A text cut to what the column holds, whole characters counted.
STRING fitted(const STRING& text)
{
    const QList<uint> characters = qor::vcl::toQString(text).toUcs4();
    if (characters.size() <= exifTextLength)
        return text;
    return qor::vcl::fromQString(QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                                                   exifTextLength));
}

class RowWriter {
public:
    explicit RowWriter(ExifRow& row) : row(row) {}

    void text(const char* column, const STRING& value, bool cut = true)
    {
        if (!value.isEmpty())
            row.values.emplace_back(column, cut ? fitted(value) : value);
    }
    void integer(const char* column, int32_t value) { row.values.emplace_back(column, value); }
    void real(const char* column, double value) { row.values.emplace_back(column, value); }
    void dateTime(const char* column, const qor::vcl::LocalDateTime& value) { row.values.emplace_back(column, value); }

private:
    ExifRow& row;
};

void bind(Query& statement, const char* parameter, const ExifValue& value)
{
    if (const STRING* text = std::get_if<STRING>(&value))
        statement.setText(parameter, *text);
    else if (const int32_t* integer = std::get_if<int32_t>(&value))
        statement.setInteger(parameter, *integer);
    else if (const double* real = std::get_if<double>(&value))
        statement.setFloat(parameter, *real);
    else
        statement.setLocalDateTime(parameter, std::get<qor::vcl::LocalDateTime>(value));
}

// The statement that writes the row's columns: an update of the row, or the insert of
// a new one. The column names are the table's own; every value is a parameter.
std::string rowStatement(const ExifRow& row, bool update)
{
    std::string columns;
    std::string values;
    for (const auto& [column, value] : row.values) {
        const std::string name(column);
        if (update) {
            columns += (columns.empty() ? "" : ", ") + name + " = :" + name;
        } else {
            columns += ", " + name;
            values += ", :" + name;
        }
    }
    if (update)
        return "update I_EXIF_DATA set " + columns + " where ITEM_ID = :itemId and VERSION = :version";
    return "insert into I_EXIF_DATA ( ITEM_ID, VERSION" + columns + " ) values ( :itemId, :version" + values + " )";
}

// Writes the row's values into the I_EXIF_DATA row of the item and version: an update
// of the row when it exists, else its insert.
void writeExifRow(int32_t itemId, int32_t version, const ExifRow& row, bool exists)
{
    const std::string sql = rowStatement(row, exists);
    Query write(repositoryDatabaseName, sql.c_str());
    write.setInteger("itemId", itemId);
    write.setInteger("version", version);
    for (const auto& [column, value] : row.values)
        bind(write, column, value);
    write.execute();
}

// The key of an I_EXIF_DATA row.
struct ExifKey {
    int32_t itemId;
    int32_t version;
};

// The image file of an item's EXIF row: a file item's stored version, a file
// reference's local file; empty for other kinds.
STRING imageOf(THE_ITEM& item, int32_t version)
{
    if (THE_FILE* file = dynamic_cast<THE_FILE*>(&item))
        return getStoragePath(*file, version);
    if (THE_FILE_REF* reference = dynamic_cast<THE_FILE_REF*>(&item))
        return reference->getPath(nullptr);
    return STRING();
}

} // namespace

bool setExifFields(const qor::ExifMetaData& record, ExifRow& row)
{
    const std::size_t before = row.values.size();
    RowWriter write(row);
    write.text(Column::manufacturer, record.Make);
    write.text(Column::camera, record.Model);
    write.text(Column::lens, qor::getLensText(record));
    if (record.ISOSpeed > 0 || record.ISOSpeedRatings > 0)
        write.integer(Column::isoSpeed, record.ISOSpeed > 0 ? record.ISOSpeed : record.ISOSpeedRatings);
    if (bothAboveZero(record.FNumber))
        write.real(Column::fNumber, quotient(record.FNumber));
    if (bothAboveZero(record.ExposureTime))
        write.real(Column::exposureTime, quotient(record.ExposureTime));
    if (bothAboveZero(record.FocalLength))
        write.integer(Column::focalLength, static_cast<int32_t>(quotient(record.FocalLength) + 0.5));
    write.text(Column::software, record.Software);
    write.text(Column::artist, record.Artist);
    write.text(Column::copyright, record.Copyright);
    write.text(Column::userComment, record.UserComment);
    write.text(Column::imageDescription, record.ImageDescription, false);
    if (record.ExposureProgram >= 0)
        write.integer(Column::exposureProgram, record.ExposureProgram);
    if (record.MeteringMode >= 0)
        write.integer(Column::meteringMode, record.MeteringMode);
    if (record.ExposureBiasValue.denominator != 0)
        write.real(Column::exposureCompensation, quotient(record.ExposureBiasValue));
    if (!record.DateTimeOriginal.isEmpty()) {
        try {
            write.dateTime(Column::originalDateTime,
                           localDateTimeOfItemDate(qor::exifDateTime(record.DateTimeOriginal)));
        } catch (const qor::InvalidConversionError&) {
            // A clock that was never set ("0000:00:00 00:00:00"): no date.
        }
    }
    if (record.Flash > 0) {
        write.text(Column::flash, (record.Flash & flashFired) ? yes : no);
        write.text(Column::redEye, (record.Flash & flashRedEye) ? yes : no);
    }
    return row.values.size() > before;
}

bool mayWriteExifData(int32_t itemId)
{
    return (storedItemPermissions(itemId) & (ItemPermission::modify | ItemPermission::addVersion)) != 0;
}

bool storeExifData(THE_ITEM& item, int32_t version, const qor::ExifMetaData& record)
{
    if (version == 0) {
        if (THE_FILE* file = dynamic_cast<THE_FILE*>(&item)) {
            file->loadCurrentVersion();
            version = file->currentVersion->version;
        }
    }
    ExifRow row;
    if (!setExifFields(record, row))
        return false;
    if (!mayWriteExifData(item.ID))
        throw ItemError(refusalText(Refusal::permissionDenied));

    Query count(repositoryDatabaseName, ExifSql::countRow);
    count.setInteger("itemId", item.ID);
    count.setInteger("version", version);
    count.open();
    const bool exists = count.next() && count.getLargeInteger(0) > 0;

    writeExifRow(item.ID, version, row, exists);
    return true;
}

void refreshExifs()
{
    qor::vcl::walkInKeyOrder<ExifKey>(
        repositoryDatabaseName, ExifSql::rowsAfter, {"lastItem", "sameItem", "lastVersion"},
        [](const Query& row) { return ExifKey{row.getInteger("ITEM_ID"), row.getInteger("VERSION")}; },
        [](const ExifKey& key) { return std::vector<int64_t>{key.itemId, key.itemId, key.version}; },
        [](const ExifKey& key) {
            // An id below 1 names no item (loadItem would make the virtual root).
            const ItemPointer item = key.itemId > 0 ? loadItem(key.itemId) : nullptr;
            // Nor is the image of an item whose contents the user may not see read, nor
            // the row of one he may not write.
            const int32_t rights = item ? item->rightsNow() : 0;
            if ((rights & ItemPermission::seeContents) == 0 ||
                (rights & (ItemPermission::modify | ItemPermission::addVersion)) == 0)
                return true;
            if (statusSink().setStatus("Checking", item->getDisplayName()))
                return false;
            const STRING image = imageOf(*item, key.version);
            qor::ExifMetaData record;
            if (image.isEmpty() || !readImageExifData(image, record))
                return true;
            ExifRow row;
            if (setExifFields(record, row))
                writeExifRow(key.itemId, key.version, row, true);
            return true;
        });
}
