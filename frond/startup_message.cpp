#include "frond/startup_message.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

namespace frond {

namespace services {

qor::Service<StartupWindow>& startupWindow()
{
    static qor::Service<StartupWindow> service;
    return service;
}

} // namespace services

int showStartupMessage(const char* format, ...)
{
    const StartupWindow window = services::startupWindow().get();
    if (!window)
        return 0;
    // The text is formatted into a buffer of this many bytes, the last for the NUL.
    constexpr std::size_t bufferSize = 10240;
    char buffer[bufferSize];
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, bufferSize, format, arguments);
    va_end(arguments);
    std::size_t kept = length > 0 ? std::min(static_cast<std::size_t>(length), bufferSize - 1) : 0;
    // A cut inside a UTF-8 sequence ends before it, so that no broken character shows.
    if (kept < static_cast<std::size_t>(std::max(length, 0))) {
        std::size_t start = kept;
        while (start > 0 && kept - start < 3 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0) {
            const auto lead = static_cast<unsigned char>(buffer[start - 1]);
            const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (start - 1 + needed > kept)
                kept = start - 1;
        }
    }
    window(QString::fromUtf8(buffer, static_cast<qsizetype>(kept)));
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return 0;
}

StartupWindow setStartupWindow(StartupWindow window) { return services::startupWindow().install(std::move(window)); }

} // namespace frond
