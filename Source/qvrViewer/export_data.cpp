#include "Source/qvrViewer/export_data.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <utility>

#include "Source/qvrViewer/parameter_gui.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/number_text.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;
using qor::vcl::ColumnKind;
using qor::vcl::fromQString;

namespace {

std::atomic<std::uint64_t> lastSerial{0};

// The whole-day part of a date-time is zero on this day, the item dates' day 0.
const QDate dayZero(1899, 12, 30);

// The value of a date, time or date-time field: Qt's own type from PostgreSQL, the
// ISO text SQLite holds. ConversionError for a text that is none.
QDateTime dateTimeOf(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    default:
        break;
    }
    QString text = value.toString().trimmed();
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime read = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!read.isValid())
        read = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    if (!read.isValid())
        throw ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(value.toString()));
    return read;
}

QDate dateOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    return dateTimeOf(value).date();
}

QTime timeOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QTime)
        return value.toTime();
    const QString text = value.toString().trimmed();
    const QTime alone = QTime::fromString(text, Qt::ISODateWithMs);
    if (alone.isValid())
        return alone;
    return dateTimeOf(value).time();
}

QString dateTimeText(const QDateTime& value) { return systemDateText(value.date()) + QLatin1Char(' ') + systemTimeText(value.time()); }

// An integer field's decimal text, 64 bits whole; a value that is no number as it is.
QString integerText(const QVariant& value)
{
    bool number = false;
    const qlonglong whole = value.toLongLong(&number);
    return number ? QString::number(whole) : value.toString();
}

void appendCsvQuoted(std::string& out, const char* text, std::size_t size)
{
    out += '"';
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        case '"':
            out += "\"\"";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            break;
        default:
            out += c;
        }
    }
    out += '"';
}

void appendAscii(std::string& out, const QString& text) { out += text.toLatin1().toStdString(); }

// One field's CSV form at the end of out.
void appendCsvField(std::string& out, ColumnKind kind, const QVariant& value, bool utf8)
{
    if (value.isNull())
        return;
    switch (kind) {
    case ColumnKind::text:
    case ColumnKind::memo: {
        const QString text = value.toString();
        if (utf8) {
            const QByteArray bytes = text.toUtf8();
            appendCsvQuoted(out, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        } else {
            const STRING ansi = fromQString(text);
            appendCsvQuoted(out, ansi.getText(), static_cast<std::size_t>(ansi.getLength()));
        }
        return;
    }
    case ColumnKind::integer: {
        bool number = false;
        const qlonglong whole = value.toLongLong(&number);
        if (!number) {
            appendAscii(out, value.toString());
            return;
        }
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
        out.append(digits, end);
        return;
    }
    case ColumnKind::boolean:
        out += value.toBool() ? '1' : '0';
        return;
    case ColumnKind::floating: {
        // Fixed notation, six decimals, '.' whatever the locale: to_chars knows none.
        char digits[400];
        const auto written = std::to_chars(digits, digits + sizeof digits, value.toDouble(), std::chars_format::fixed, 6);
        out.append(digits, written.ptr);
        return;
    }
    case ColumnKind::date:
        out += systemDateText(dateOf(value)).toUtf8().toStdString();
        return;
    case ColumnKind::time:
        out += systemTimeText(timeOf(value)).toUtf8().toStdString();
        return;
    case ColumnKind::dateTime:
        out += dateTimeText(dateTimeOf(value)).toUtf8().toStdString();
        return;
    case ColumnKind::binary:
    case ColumnKind::other:
        break;
    }
    throw qor::LibraryException(unknownTypeText);
}

// A character that may stand in an XML name, and one that may start it (XML 1.0,
// fifth edition; ':' left out, which would name a namespace prefix).
bool isNameStart(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameCharacter(char32_t c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A field's text value in the XML document.
QString xmlFieldText(ColumnKind kind, const QVariant& value, int precision)
{
    if (kind == ColumnKind::floating)
        return qor::vcl::toQString(qor::formatFloat(value.isNull() ? 0.0 : value.toDouble(), 0, precision));
    if (value.isNull())
        return QString();
    switch (kind) {
    case ColumnKind::integer:
        return integerText(value);
    case ColumnKind::boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnKind::date:
        return systemDateText(dateOf(value));
    case ColumnKind::time:
        return systemTimeText(timeOf(value));
    case ColumnKind::dateTime: {
        const QDateTime read = dateTimeOf(value);
        return read.date() == dayZero ? systemTimeText(read.time()) : dateTimeText(read);
    }
    case ColumnKind::binary:
        // Bytes as they are could hold what no XML text may: their hexadecimal digits.
        return QString::fromLatin1(value.toByteArray().toHex());
    default:
        return value.toString();
    }
}

// The file an export writes, made anew.
class ExportFile {
public:
    explicit ExportFile(const STRING& name) : name(name)
    {
        file.reset(std::fopen(qor::systemName(name).c_str(), "wb"));
        if (!file)
            throw qor::OpenWriteError(name, errno);
    }
    void write(const char* bytes, std::size_t size)
    {
        if (size > 0 && std::fwrite(bytes, 1, size, file.get()) != size)
            throw qor::WriteError(name, errno);
    }
    void close()
    {
        FILE* open = file.release();
        if (std::fclose(open) != 0)
            throw qor::WriteError(name, errno);
    }

private:
    STRING name;
    qor::FilePointer file;
};

} // namespace

ExportDataSet::ExportDataSet(STRING databaseName, STRING sql, std::vector<qor::vcl::NamedValue> values)
    : databaseName(std::move(databaseName)), sql(std::move(sql)), values(std::move(values)), serialNumber(++lastSerial)
{
}

const std::vector<qor::vcl::ResultColumn>& ExportDataSet::fields()
{
    if (!ran) {
        query = qor::vcl::openForwardQuery(databaseName, sql, values);
        columns = qor::vcl::resultColumns(query);
        ran = true;
    }
    return columns;
}

bool ExportDataSet::next()
{
    fields();
    return query.next();
}

STRING csvQuote(const STRING& text)
{
    std::string quoted;
    appendCsvQuoted(quoted, text.getText(), static_cast<std::size_t>(text.getLength()));
    STRING result(quoted.c_str());
    return result;
}

void exportDataSetCsv(ExportDataSet& dataSet, const STRING& fileName, bool utf8, const ExportProgress& progress)
{
    ExportFile file(fileName);
    const std::vector<qor::vcl::ResultColumn>& fields = dataSet.fields();
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += fields[i].name.toLower().toUtf8().toStdString();
    }
    out += '\n';
    constexpr std::size_t flushSize = 1 << 16;
    try {
        while (dataSet.next()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                appendCsvField(out, fields[i].kind, dataSet.value(static_cast<int>(i)), utf8);
                out += i + 1 < fields.size() ? ',' : '\n';
            }
            if (out.size() >= flushSize) {
                file.write(out.data(), out.size());
                out.clear();
            }
            if (progress && progress(dataSet))
                break;
        }
    } catch (...) {
        // The rows before the failing one stay in the file.
        file.write(out.data(), out.size());
        file.close();
        throw;
    }
    file.write(out.data(), out.size());
    file.close();
}

STRING xmlName(const QString& name)
{
    QString made;
    const QList<uint> characters = name.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (i == 0 && !isNameStart(c) && isNameCharacter(c))
            made += QLatin1Char('_');
        if (isNameCharacter(c))
            made += QString::fromUcs4(&c, 1);
        else
            made += QLatin1Char('_');
    }
    if (made.isEmpty())
        made = QStringLiteral("_");
    return fromQString(made);
}

qor::xml::Any* recordToXml(ExportDataSet& dataSet, const STRING& recordName, int precision)
{
    auto* record = new qor::xml::Any(xmlName(qor::vcl::toQString(recordName)));
    std::vector<std::pair<STRING, STRING>> attributes;
    std::vector<qor::xml::Element*> memos;
    const std::vector<qor::vcl::ResultColumn>& fields = dataSet.fields();
    try {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const STRING name = xmlName(fields[i].name.toLower());
            const QVariant value = dataSet.value(static_cast<int>(i));
            if (fields[i].kind == ColumnKind::memo) {
                auto* memo = new qor::xml::Any(name);
                memos.push_back(memo);
                memo->addObject(new qor::xml::CData(fromQString(value.toString())), true);
            } else {
                attributes.emplace_back(name, fromQString(xmlFieldText(fields[i].kind, value, precision)));
            }
        }
    } catch (...) {
        for (qor::xml::Element* memo : memos)
            delete memo;
        delete record;
        throw;
    }
    record->setStringAttributes(attributes);
    for (qor::xml::Element* memo : memos)
        record->addObject(memo, true);
    return record;
}

qor::xml::Any* dataSetToXml(ExportDataSet& dataSet, const STRING& tableName, const STRING& recordName, int precision)
{
    auto* table = new qor::xml::Any(xmlName(qor::vcl::toQString(tableName)));
    try {
        while (dataSet.next())
            table->addObject(recordToXml(dataSet, recordName, precision), true);
    } catch (...) {
        delete table;
        throw;
    }
    return table;
}

void exportDataSetXml(ExportDataSet& dataSet, const STRING& fileName, const STRING& tableName,
                      const STRING& recordName)
{
    constexpr int precision = 2;
    ExportFile file(fileName);
    const std::unique_ptr<qor::xml::Any> table(dataSetToXml(dataSet, tableName, recordName, precision));
    const STRING text = table->generateWithHeader(table->getTag(), STRING());
    file.write(text.getText(), static_cast<std::size_t>(text.getLength()));
    file.close();
}
