#include "Source/Ledra/repository/files/open_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

#include "Source/Ledra/repository/repository_services.h"
#include "qor/file.h"

namespace {

constexpr const char* openProgram = "xdg-open";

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
    const std::string name = qor::systemName(path);
    QProcess::startDetached(QString::fromLatin1(openProgram),
                            QStringList{QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
}
