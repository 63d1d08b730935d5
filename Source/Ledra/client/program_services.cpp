/*
 * Installs the program's shared services, mostly through member initialisers that run in
 * declaration order before the constructor's body.
 */
#include "Source/Ledra/client/program_services.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/client/remote_windows.h"

ProgramServices::ProgramServices()
    : progressSink(installStatusFormSink(progressWindow)),
      remoteServersInstalled([]() -> RemoteServerList* { return &remoteServerList(); })
{
    makeDataModules();
    // The kept installers are members, so they captured the earlier hooks before these calls.
    useAsLoginDialog(loginForm);
    useAsPasswordDialog(passwordForm);
}

// Defined here because destroying progressSink needs the complete StatusFormSink, which the header
// only declares.
ProgramServices::~ProgramServices() = default;
