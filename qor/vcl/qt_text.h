#pragma once
// Texts between the library's STRING and Qt's QString for the programs and their
// forms, by the same rule as the database layer's: UTF-8 towards Qt; back as ASCII,
// Windows-1252 when every character fits, else UTF-8.

#include "qor/vcl/detail/qt_text.h"

namespace qor::vcl {

using detail::fromQString;
using detail::toQString;

} // namespace qor::vcl
