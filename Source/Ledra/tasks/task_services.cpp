#include "Source/Ledra/tasks/task_services.h"

namespace services {

// Made on first use, so that a static object may install or read it during the static
// initialisation of any library.
qor::Service<TaskEditDialog*>& taskForm()
{
    static qor::Service<TaskEditDialog*> instance;
    return instance;
}

qor::Service<TestStepEditDialog*>& testStepForm()
{
    static qor::Service<TestStepEditDialog*> instance;
    return instance;
}

qor::Service<TestStepExecDialog*>& testStepExecForm()
{
    static qor::Service<TestStepExecDialog*> instance;
    return instance;
}

} // namespace services
