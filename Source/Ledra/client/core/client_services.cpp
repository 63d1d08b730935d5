#include "Source/Ledra/client/core/client_services.h"

#include <QString>

#include "frond/dialogs.h"

namespace services {

qor::Service<TStatusForm*>& progressWindow()
{
    static qor::Service<TStatusForm*> instance;
    return instance;
}

qor::Service<std::function<QWidget*()>>& reminderWindow()
{
    static qor::Service<std::function<QWidget*()>> instance;
    return instance;
}

qor::Service<std::function<void()>>& checkReminders()
{
    static qor::Service<std::function<void()>> instance;
    return instance;
}

qor::Service<VersionWindow>& exifWindow()
{
    static qor::Service<VersionWindow> instance;
    return instance;
}

qor::Service<VersionWindow>& attributesWindow()
{
    static qor::Service<VersionWindow> instance;
    return instance;
}

} // namespace services

void showExifOf(const ItemPointer& file, int32_t version)
{
    if (const VersionWindow window = services::exifWindow().get()) {
        window(file, version);
        return;
    }
    frond::messageBox({QStringLiteral("The EXIF window is not available."), QStringLiteral("Ledra"), frond::buttonOk,
                       frond::BoxIcon::information});
}

void showVersionAttributes(const ItemPointer& file, int32_t version)
{
    if (const VersionWindow window = services::attributesWindow().get()) {
        window(file, version);
        return;
    }
    frond::messageBox({QStringLiteral("The attributes window is not available."), QStringLiteral("Ledra"),
                       frond::buttonOk, frond::BoxIcon::information});
}
