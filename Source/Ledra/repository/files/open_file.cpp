/*
 * Sends a path to the hook held in the repository services if one is set, else to a detached
 * process, raising a failed start as ItemError.
 */
#include "Source/Ledra/repository/files/open_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/repository_services.h"
#include "qor/file.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;

namespace {

constexpr const char* openProgram = "xdg-open";
constexpr const char* cannotOpenText = "Cannot open ";

} // namespace

OpenFileHook installOpenFileHook(OpenFileHook hook)
{
    return services::openFile().install(std::move(hook));
}

void openWithDefaultApplication(const qor::STRING& path)
{
    const OpenFileHook hook = services::openFile().get();
    if (hook) {
        hook(path);
        return;
    }
    // The argument is built from the bytes of the path's system form with their explicit length,
    // read as UTF-8; the error message below shows the path as the caller gave it.
    const std::string name = qor::systemName(path);
    QProcess opener;
    opener.setProgram(QString::fromLatin1(openProgram));
    opener.setArguments({QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
    if (!opener.startDetached())
        throw ItemError(STRING(cannotOpenText) + path + ": " + qor::vcl::fromQString(opener.errorString()));
}
