/*
 * Makes the program's private temporary folder and installs its forms and services. The header's
 * members are set up first, in declaration order, so the earlier dialogs are kept before the
 * constructor's body replaces them.
 */
#include "Source/LedraBG/background_services.h"

#include <cerrno>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "qor/detail/os.h"
#include "qor/file.h"
#include "qor/temp_dir.h"

qor::STRING backgroundTempFolder()
{
    try {
        const std::string folder = qor::systemName(qor::getPrivateTempFolder()) + "/LedraBG";
        // A folder that already exists is accepted here and tested below.
        if (qor::os::mkdirPrivate(folder) != 0 && errno != EEXIST)
            return qor::STRING();
        // A name planted there that is a link, another's or open to others is not taken.
        if (!qor::os::isPrivateFolder(folder))
            return qor::STRING();
        return qor::nameFromSystem(folder + "/");
    } catch (const std::exception&) {
        return qor::STRING();
    }
}

BackgroundServices::BackgroundServices() : progressSink(installStatusFormSink(progressWindow))
{
    makeDataModules();
    useAsLoginDialog(loginForm);
    useAsPasswordDialog(passwordForm);
}

// Defined here because unique_ptr needs the complete StatusFormSink to delete it.
BackgroundServices::~BackgroundServices() = default;
