#pragma once
// What the background program installs of the repository's and the client's
// services, in one place, each put back when the object goes. It leaves out what the
// program does not show: no item window, no grid's browser frames (the client's
// frames are not linked), no create form but the item dialog (so only the kinds that
// dialog makes are offered; the others answer none from createWithDialog), no
// reminder hooks. The windows it may show are the progress window, the login dialog
// and message boxes.
//
// The program's own temporary folder, "LedraBG" below the user's private one (made
// 0700, taken only as the user's own real folder), answers getTempDirectory in this
// process, so that the jobs' logs lie apart from the client's.

#include <memory>
#include <optional>

#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/forms/login_form.h"
#include "Source/Ledra/forms/password_form.h"
#include "Source/Ledra/repository/repository_services.h"
#include "frond/dialogs.h"
#include "qor/string.h"

class StatusFormSink;

// The program's temporary folder with its trailing '/'; empty when the private
// folder cannot be had or the name below it is no private folder of the user's.
qor::STRING backgroundTempFolder();

class BackgroundServices {
public:
    // Makes the data modules and the forms, and installs them.
    BackgroundServices();
    ~BackgroundServices();
    BackgroundServices(const BackgroundServices&) = delete;
    BackgroundServices& operator=(const BackgroundServices&) = delete;

    TLoginForm loginForm;
    TPasswordForm passwordForm;
    TItemCreateForm itemCreateForm;
    TStatusForm progressWindow;

private:
    const frond::LoginDialogInstaller loginDialogKept{frond::services::loginDialog().get()};
    const frond::PasswordDialogInstaller passwordDialogKept{frond::services::passwordDialog().get()};
    const ItemCreateFormInstaller itemCreateInstalled{&itemCreateForm};
    const ProgressWindowInstaller progressWindowInstalled{&progressWindow};
    std::unique_ptr<StatusFormSink> progressSink;
    const TempDirectoryInstaller tempDirectoryInstalled{backgroundTempFolder()};
};
