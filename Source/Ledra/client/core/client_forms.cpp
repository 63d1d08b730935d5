/*
 * Makes the shared forms and data modules on demand and destroys them in reverse order.
 * madeOnFirstUse fills the type's slot and then calls keepRelease, which appends a function that
 * empties the slot; releaseClientForms runs these functions from the back. An object that another
 * one needs is made inside the other's make function, so it enters the list first and outlives its
 * user.
 */
#include "Source/Ledra/client/core/client_forms.h"

#include <vector>

#include "Source/Ledra/forms/change_order_form.h"
#include "Source/Ledra/forms/change_password_form.h"
#include "Source/Ledra/forms/check_in_form.h"
#include "Source/Ledra/forms/check_out_form.h"
#include "Source/Ledra/forms/config_form.h"
#include "Source/Ledra/forms/copy_move_link_form.h"
#include "Source/Ledra/forms/diff_form.h"
#include "Source/Ledra/forms/general_form.h"
#include "Source/Ledra/forms/local_dirs_form.h"
#include "Source/Ledra/forms/mime_types_form.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/forms/user_dialog.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"

namespace {

// What releaseClientForms destroys, in the order it was made.
std::vector<std::function<void()>>& releases()
{
    static std::vector<std::function<void()>> list;
    return list;
}

} // namespace

void detail::keepRelease(std::function<void()> release) { releases().push_back(std::move(release)); }

TConfigDataModule& configDataModule()
{
    return madeOnFirstUse<TConfigDataModule>([] {
        auto module = std::make_unique<TConfigDataModule>();
        // The nested call records the main module's release before this module's own, so the
        // configuration module is destroyed first, while the module it took its database from
        // still exists.
        module->setDatabase(madeOnFirstUse<TLedraDataModule>().theDatabase);
        return module;
    });
}

TConfigForm& configForm() { return madeOnFirstUse<TConfigForm>(); }
TUserDialog& userDialog() { return madeOnFirstUse<TUserDialog>(); }
TMimeTypesForm& mimeTypesForm() { return madeOnFirstUse<TMimeTypesForm>(); }
TChangePasswordForm& changePasswordForm() { return madeOnFirstUse<TChangePasswordForm>(); }
TVersionCreateForm& versionCreateForm() { return madeOnFirstUse<TVersionCreateForm>(); }
TCheckInForm& checkInForm() { return madeOnFirstUse<TCheckInForm>(); }
TCheckOutForm& checkOutForm() { return madeOnFirstUse<TCheckOutForm>(); }
TTargetBrowseForm& targetBrowseForm() { return madeOnFirstUse<TTargetBrowseForm>(); }
TDiffForm& diffForm() { return madeOnFirstUse<TDiffForm>(); }
TGeneralForm& generalForm() { return madeOnFirstUse<TGeneralForm>(); }
// Made after the browser it shows, so released before it.
TCopyMoveLinkForm& copyMoveLinkForm()
{
    return madeOnFirstUse<TCopyMoveLinkForm>([] { return std::make_unique<TCopyMoveLinkForm>(targetBrowseForm()); });
}
TChangeOrderForm& changeOrderForm() { return madeOnFirstUse<TChangeOrderForm>(); }
TLocalDirsForm& localDirsForm() { return madeOnFirstUse<TLocalDirsForm>(); }

void makeDataModules()
{
    // Only the making matters here, not the returned references; a second call finds both slots
    // filled and makes nothing.
    madeOnFirstUse<TLedraDataModule>();
    configDataModule();
}

void releaseClientForms()
{
    std::vector<std::function<void()>> made;
    // Taken out first, so a release that makes a form again appends to a fresh list and not to the
    // one being walked; such a form stays until the next call.
    made.swap(releases());
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        (*it)();
}
