#include "qor/vcl/detail/carried_value.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include "qor/vcl/errors.h"

namespace qor::vcl::detail {

namespace {

// NULL of a type, made once: the type's look-up is not repeated for every NULL value.
template <QMetaType::Type type>
QVariant nullOf()
{
    static const QVariant null{QMetaType(type)};
    return null;
}

// Each carried value that already is of the type the destination takes goes over as it
// is, without a conversion.
QVariant textValue(const QVariant& value)
{
    // (QVariant::isNull does not look into the string.)
    if (value.typeId() == QMetaType::QString && !static_cast<const QString*>(value.constData())->isNull())
        return value;
    QString text = value.toString();
    if (text.isNull())
        text = QStringLiteral(""); // empty, not NULL
    return text;
}

QVariant bytesValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray && !static_cast<const QByteArray*>(value.constData())->isNull())
        return value;
    QByteArray bytes = value.toByteArray();
    if (bytes.isNull())
        bytes = QByteArray("", 0); // SQLite reads an empty BLOB as no bytes at all
    return bytes;
}

// A value that does not read as its type (SQLite keeps whatever it was given) goes
// over as it is: the destination takes it or refuses it, and nothing is lost on the way.
QVariant integerValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::LongLong)
        return value;
    bool exact = false;
    const qlonglong number = value.toLongLong(&exact);
    return exact ? QVariant(number) : value;
}

QVariant floatValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double)
        return value;
    bool exact = false;
    const double number = value.toDouble(&exact);
    return exact ? QVariant(number) : value;
}

bool isTextField(const FieldDesc& field)
{
    return field.type == fieldTypeString || field.type == fieldTypeTimeStamp ||
           (field.type == fieldTypeBlob && field.subType == blobSubTypeMemo);
}

} // namespace

QVariant carriedValue(const QVariant& value, bool isNull, const FieldDesc& field, const STRING& tableName)
{
    switch (field.type) {
    case fieldTypeString:
        return isNull ? nullOf<QMetaType::QString>() : textValue(value);
    case fieldTypeBlob:
        if (field.subType == blobSubTypeMemo)
            return isNull ? nullOf<QMetaType::QString>() : textValue(value);
        return isNull ? nullOf<QMetaType::QByteArray>() : bytesValue(value);
    case fieldTypeInt16:
    case fieldTypeInt32:
    case fieldTypeInt64:
        return isNull ? nullOf<QMetaType::LongLong>() : integerValue(value);
    case fieldTypeFloat:
        return isNull ? nullOf<QMetaType::Double>() : floatValue(value);
    case fieldTypeTimeStamp:
        // The wall clock's text as the dataset reads it, the form Qt's SQLite driver
        // writes; Qt's PostgreSQL driver would turn a bound date-time into UTC.
        return isNull ? nullOf<QMetaType::QString>() : textValue(value);
    default:
        throw UnknownCopyTypeError(tableName + "." + field.name);
    }
}

EngineValue::Kind carriedKind(const FieldDesc& field)
{
    using Kind = EngineValue::Kind;
    switch (field.type) {
    case fieldTypeString:
    case fieldTypeTimeStamp:
    case fieldTypeBlob:
        return isTextField(field) ? Kind::text : Kind::blob;
    case fieldTypeInt16:
    case fieldTypeInt32:
    case fieldTypeInt64:
        return Kind::integer;
    case fieldTypeFloat:
        return Kind::real;
    default:
        return Kind::null;
    }
}

void carryValue(const EngineValue& from, const FieldDesc& field, EngineValue& to, const STRING& tableName)
{
    using Kind = EngineValue::Kind;
    const Kind kind = carriedKind(field);
    if (kind == Kind::null)
        throw UnknownCopyTypeError(tableName + "." + field.name);
    const bool asItIs = from.kind == kind;
    if (from.kind == Kind::null || (from.kind == Kind::variant && from.variant.isNull())) {
        to.setNull();
    } else if (asItIs) {
        to.setEngineValue(from);
    } else {
        to.setVariant(carriedValue(qtValueOf(from), false, field, tableName));
    }
}

} // namespace qor::vcl::detail
