/*
 * Opens a local file with the desktop's default program by starting xdg-open detached, unless a
 * hook is installed, which then takes the path instead. The mutex guards the one hook slot.
 */
#include "Source/Ledra/repository/open_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <mutex>
#include <string>
#include <utility>

#include "qor/file.h"

namespace {

constexpr const char* openProgram = "xdg-open";

std::mutex hookLock;
OpenFileHook installedHook;

} // namespace

OpenFileHook installOpenFileHook(OpenFileHook hook)
{
    const std::lock_guard<std::mutex> guard(hookLock);
    return std::exchange(installedHook, std::move(hook));
}

void openWithDefaultApplication(const qor::STRING& path)
{
    // Copied under the lock but called after its release, so a hook may itself call
    // installOpenFileHook.
    OpenFileHook hook;
    {
        const std::lock_guard<std::mutex> guard(hookLock);
        hook = installedHook;
    }
    if (hook) {
        hook(path);
        return;
    }
    const std::string name = qor::systemName(path);
    QProcess::startDetached(QString::fromLatin1(openProgram),
                            QStringList{QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
}
