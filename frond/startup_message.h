#pragma once
// The start-up window's message: what the program is doing while it starts ("Autologin"),
// shown in the start-up (splash) window when one is there.

#include <QString>

#include <functional>

#include "qor/service.h"

namespace frond {

// Formats the text (printf rules; at most 10239 bytes are kept, cut before a broken
// UTF-8 character), shows it in the start-up window and lets pending events run.
// Returns 0; nothing happens while no start-up window is registered.
int showStartupMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Registers what shows a start-up message (an empty function: no window, as at
// start). Returns the one it replaces.
using StartupWindow = std::function<void(const QString& text)>;
StartupWindow setStartupWindow(StartupWindow window);
namespace services {
qor::Service<StartupWindow>& startupWindow();
}
using StartupWindowInstaller = qor::ServiceInstaller<StartupWindow, &services::startupWindow>;

} // namespace frond
