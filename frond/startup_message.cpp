#include "frond/startup_message.h"

#include <QCoreApplication>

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
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    window(QString::fromStdString(text));
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return static_cast<int>(text.size());
}

StartupWindow setStartupWindow(StartupWindow window) { return services::startupWindow().install(std::move(window)); }

} // namespace frond
