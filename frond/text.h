#pragma once
// Texts of the library on their way to Qt: every text that the window library shows or
// measures becomes a QString here, by the database layer's rule (UTF-8 as it stands,
// OEM through code page 850, any other tag read as Windows-1252). Bytes that are no
// UTF-8 become the replacement character; nothing is dropped.

#include "qor/string.h"

#include <QString>

namespace frond {

inline QString toQString(const qor::STRING& text) { return QString::fromStdString(text.utf8Bytes()); }

} // namespace frond
