#pragma once
// Opening a local file with the desktop's default application, as the open command
// of file items does: the path goes to "xdg-open" as its one argument, never through
// a shell, so no character of the name can become a command. The program is started
// detached; a start that fails (xdg-open missing, or not a program) is raised, what
// it does once started is not looked at. Tests install a hook in its place.

#include <functional>

#include "qor/string.h"

using OpenFileHook = std::function<void(const qor::STRING& path)>;

// Installs the hook (empty: xdg-open again); returns the one it replaces.
OpenFileHook installOpenFileHook(OpenFileHook hook);

// Hands the path to the hook, or to xdg-open. ItemError "Cannot open ", the path, ": "
// and the reason when xdg-open cannot be started.
void openWithDefaultApplication(const qor::STRING& path);
