#pragma once
// Texts of the library on their way to Qt: every text that the window library shows or
// measures becomes a QString here, by the database layer's rule (UTF-8 as it stands,
// OEM through code page 850, any other tag read as Windows-1252). Bytes that are no
// UTF-8 become the replacement character; nothing is dropped.

#include "qor/file.h"
#include "qor/string.h"

#include <QByteArray>
#include <QString>

namespace frond {

inline QString toQString(const qor::STRING& text) { return QString::fromStdString(text.utf8Bytes()); }

// Back from Qt (a window's text, a dropped file's name): ASCII, Windows-1252 when every
// character fits, else UTF-8, as the names the system gives.
inline qor::STRING fromQString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return qor::nameFromSystem(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace frond
