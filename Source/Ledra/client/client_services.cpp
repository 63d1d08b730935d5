/*
 * Holds the client's three service slots as function-local statics, each made at its first call,
 * so a caller in another unit can reach one during static initialisation.
 */
#include "Source/Ledra/client/client_services.h"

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

} // namespace services

TStatusForm* statusForm() { return services::progressWindow().get(); }
