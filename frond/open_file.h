#pragma once
// Opening a local file with the desktop's default application, as the open command
// of file items does: the path goes to "xdg-open" as its one argument, never through
// a shell, so no character of the name can become a command. The program runs beside
// the caller, which does not wait for it; a start that fails (xdg-open missing, or
// not a program) is raised, and once the application's event loop sees it end with a
// non-zero status, or killed, an error box says "Cannot open ", the path, ": " and how
// it ended. A job's thread has the application's thread start it. Without an
// application it is started detached and not watched. Tests install a hook in its
// place.

#include <functional>

#include "qor/exceptions.h"
#include "qor/service.h"
#include "qor/string.h"

using OpenFileHook = std::function<void(const qor::STRING& path)>;

// A start of the opener that failed.
class OpenFileError : public qor::LibraryException {
public:
    explicit OpenFileError(const qor::STRING& message) : LibraryException(message.getText()) {}
};

namespace frond::services {
// The hook in place of xdg-open; empty: xdg-open.
qor::Service<OpenFileHook>& openFile();
} // namespace frond::services

using OpenFileInstaller = qor::ServiceInstaller<OpenFileHook, &frond::services::openFile>;

// Installs the hook (empty: xdg-open again); returns the one it replaces.
OpenFileHook installOpenFileHook(OpenFileHook hook);

// Hands the path to the hook, or to xdg-open. OpenFileError "Cannot open ", the path, ": "
// and the reason when xdg-open cannot be started.
void openWithDefaultApplication(const qor::STRING& path);
