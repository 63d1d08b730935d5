#pragma once
// For the database layer's own use: texts between the library's STRING and Qt's
// QString, by the rule of file names (UTF-8 outside; inside ASCII, Windows-1252
// when every character fits, else UTF-8).

#include <QByteArray>
#include <QString>

#include "qor/file.h"
#include "qor/string.h"

namespace qor::vcl::detail {

inline QString toQString(const STRING& text) { return QString::fromStdString(systemName(text)); }

inline STRING fromQString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return nameFromSystem(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace qor::vcl::detail
