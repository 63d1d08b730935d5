#pragma once
// For the database layer's own use: texts between the library's STRING and Qt's
// QString: towards Qt the text's UTF-8 bytes (STRING::utf8Bytes); back as ASCII,
// Windows-1252 when every character fits, else UTF-8 (the rule of names read from the
// system).

#include <QByteArray>
#include <QString>

#include "qor/file.h"
#include "qor/string.h"

namespace qor::vcl::detail {

inline QString toQString(const STRING& text) { return QString::fromStdString(text.utf8Bytes()); }

inline STRING fromQString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return nameFromSystem(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace qor::vcl::detail
