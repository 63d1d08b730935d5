/*
 * Owns the client's forms and data modules, each made when it is first asked for. The accessors go
 * through madeOnFirstUse, which keeps the object and adds its release step to one shared list;
 * releaseClientForms runs that list backwards. An accessor called while another object is being
 * made registers its own object first, so an object goes before those it was built on. Nothing
 * here takes a lock, so the calls belong on the thread of the widgets.
 */
#include "Source/Ledra/client/client_forms.h"

#include <functional>
#include <memory>
#include <vector>

#include "Source/Ledra/client/about_form.h"
#include "Source/Ledra/client/dialogs/open_files_form.h"
#include "Source/Ledra/client/dialogs/open_tasks_form.h"
#include "Source/Ledra/client/dialogs/open_tests_form.h"
#include "Source/Ledra/client/dialogs/multi_action_form.h"
#include "Source/Ledra/client/dialogs/perm_apply_down_form.h"
#include "Source/Ledra/client/dialogs/permissions_form.h"
#include "Source/Ledra/client/dialogs/project_history_form.h"
#include "Source/Ledra/client/dialogs/item_path_list_form.h"
#include "Source/Ledra/client/dialogs/purge_versions_form.h"
#include "Source/Ledra/client/dialogs/versions_form.h"
#include "Source/Ledra/crypto/crypto_keys_form.h"
#include "Source/Ledra/client/dialogs/sync_local_form.h"
#include "Source/Ledra/client/dialogs/task_files_form.h"
#include "Source/Ledra/remote/dialogs/remote_server_form.h"
#include "Source/Ledra/remote/dialogs/remote_user_form.h"
#include "Source/Ledra/forms/change_password_form.h"
#include "Source/Ledra/forms/change_order_form.h"
#include "Source/Ledra/forms/check_in_form.h"
#include "Source/Ledra/forms/check_out_form.h"
#include "Source/Ledra/forms/config_form.h"
#include "Source/Ledra/forms/diff_form.h"
#include "Source/Ledra/forms/general_form.h"
#include "Source/Ledra/forms/local_dirs_form.h"
#include "Source/Ledra/forms/copy_move_link_form.h"
#include "Source/Ledra/forms/mime_types_form.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/forms/user_dialog.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/search/attributes_action.h"
#include "Source/Ledra/search/attributes_form.h"
#include "Source/Ledra/search/categories_form.h"
#include "Source/Ledra/search/exif_action.h"
#include "Source/Ledra/search/exif_form.h"
#include "Source/Ledra/search/index_form.h"
#include "Source/Ledra/search/search_form.h"
#include "Source/Ledra/tasks/task_table_forms.h"
#include "Source/Ledra/tasks/test_prepare_form.h"

namespace {

// What releaseClientForms destroys, in the order it was made.
std::vector<std::function<void()>>& releases()
{
    // Made at the first call, so it does not depend on the order in which the statics of different
    // files are set up.
    static std::vector<std::function<void()>> list;
    return list;
}

// The one object of the type, made on first use by make.
template <typename T, typename Make>
T& madeOnFirstUse(Make make)
{
    // There is one such pointer for each pair of T and Make, and each lambda has a type of its
    // own. A second call site with another lambda for the same T would therefore get a second
    // object, so a type with a special maker should be reached through its accessor alone.
    static std::unique_ptr<T> object;
    if (!object) {
        // make runs before the push, so whatever it asks for is already in the list ahead of this
        // object. If it throws, the pointer stays empty, nothing is registered and the next call
        // tries again.
        object = make();
        // The pointer is static, so the lambda needs no capture. After the reset it is null, and a
        // later call would make a new object and register it again.
        releases().push_back([] { object.reset(); });
    }
    return *object;
}

// The lambda here has one type for each T, so all calls of this form with the same T share one
// object.
template <typename T>
T& madeOnFirstUse()
{
    return madeOnFirstUse<T>([] { return std::make_unique<T>(); });
}

} // namespace

TConfigDataModule& configDataModule()
{
    return madeOnFirstUse<TConfigDataModule>([] {
        auto module = std::make_unique<TConfigDataModule>();
        // Asking for the data module inside the maker puts it into the list first, so it outlives
        // the configuration that uses its database. The database is set before the module is
        // stored, so no caller gets the module without it.
        module->setDatabase(madeOnFirstUse<TLedraDataModule>().theDatabase);
        return module;
    });
}

// The references given out by this and the following accessors hold until releaseClientForms; one
// kept beyond that dangles.
TConfigForm& configForm() { return madeOnFirstUse<TConfigForm>(); }
TUserDialog& userDialog() { return madeOnFirstUse<TUserDialog>(); }
TMimeTypesForm& mimeTypesForm() { return madeOnFirstUse<TMimeTypesForm>(); }
TRemoteServerForm& remoteServerForm() { return madeOnFirstUse<TRemoteServerForm>(); }
TRemoteUserForm& remoteUserForm()
{
    // The server form is fetched inside the maker, so it is made before the user form and released
    // after it.
    return madeOnFirstUse<TRemoteUserForm>([] { return std::make_unique<TRemoteUserForm>(remoteServerForm()); });
}
TTaskTypesForm& taskTypesForm() { return madeOnFirstUse<TTaskTypesForm>(); }
TTaskStatusForm& taskStatusForm() { return madeOnFirstUse<TTaskStatusForm>(); }
TChangePasswordForm& changePasswordForm() { return madeOnFirstUse<TChangePasswordForm>(); }
TAboutOpenSSLForm& aboutOpenSSLForm() { return madeOnFirstUse<TAboutOpenSSLForm>(); }
TCategoriesForm& categoriesForm() { return madeOnFirstUse<TCategoriesForm>(); }
TAttributesForm& attributesForm() { return madeOnFirstUse<TAttributesForm>(); }
TExifForm& exifForm() { return madeOnFirstUse<TExifForm>(); }
TVersionCreateForm& versionCreateForm() { return madeOnFirstUse<TVersionCreateForm>(); }
TCheckInForm& checkInForm() { return madeOnFirstUse<TCheckInForm>(); }
TCheckOutForm& checkOutForm() { return madeOnFirstUse<TCheckOutForm>(); }
TTargetBrowseForm& targetBrowseForm() { return madeOnFirstUse<TTargetBrowseForm>(); }
TSyncLocalForm& syncLocalForm() { return madeOnFirstUse<TSyncLocalForm>(); }
TDiffForm& diffForm() { return madeOnFirstUse<TDiffForm>(); }
TGeneralForm& generalForm() { return madeOnFirstUse<TGeneralForm>(); }
// Made after the browser it shows, so released before it.
TCopyMoveLinkForm& copyMoveLinkForm()
{
    return madeOnFirstUse<TCopyMoveLinkForm>([] { return std::make_unique<TCopyMoveLinkForm>(targetBrowseForm()); });
}
TPermissionsForm& permissionsForm() { return madeOnFirstUse<TPermissionsForm>(); }
TPermApplyDownForm& permApplyDownForm() { return madeOnFirstUse<TPermApplyDownForm>(); }
TTestPrepareForm& testPrepareForm()
{
    // This is the same browser object that copyMoveLinkForm uses; whichever of the two is called
    // first makes it, and it goes after both.
    return madeOnFirstUse<TTestPrepareForm>([] { return std::make_unique<TTestPrepareForm>(targetBrowseForm()); });
}
TProjectHistoryForm& projectHistoryForm() { return madeOnFirstUse<TProjectHistoryForm>(); }
TOpenFilesForm& openFilesForm() { return madeOnFirstUse<TOpenFilesForm>(); }
TOpenTasksForm& openTasksForm() { return madeOnFirstUse<TOpenTasksForm>(); }
TOpenTestsForm& openTestsForm() { return madeOnFirstUse<TOpenTestsForm>(); }
TMultiActionForm& multiActionForm() { return madeOnFirstUse<TMultiActionForm>(); }
TChangeOrderForm& changeOrderForm() { return madeOnFirstUse<TChangeOrderForm>(); }
TReferencesForm& referencesForm() { return madeOnFirstUse<TReferencesForm>(); }
TFileLinksForm& fileLinksForm() { return madeOnFirstUse<TFileLinksForm>(); }
TPurgeVersionsForm& purgeVersionsForm() { return madeOnFirstUse<TPurgeVersionsForm>(); }
TVersionsForm& versionsForm() { return madeOnFirstUse<TVersionsForm>(); }
TCryptoKeysForm& cryptoKeysForm() { return madeOnFirstUse<TCryptoKeysForm>(); }
TLocalDirsForm& localDirsForm() { return madeOnFirstUse<TLocalDirsForm>(); }
TTaskFilesForm& taskFilesForm() { return madeOnFirstUse<TTaskFilesForm>(); }
TSearchForm& searchForm() { return madeOnFirstUse<TSearchForm>(); }
// Made after the configuration it reads, so released before it.
TIndexForm& indexForm()
{
    return madeOnFirstUse<TIndexForm>([] { return std::make_unique<TIndexForm>(configDataModule()); });
}

// When this is called before any form is asked for, both modules stand at the front of the list
// and are destroyed last.
void makeDataModules()
{
    madeOnFirstUse<TLedraDataModule>();
    configDataModule();
}

void releaseClientForms()
{
    std::vector<std::function<void()>> made;
    // The shared list is emptied before the first destructor runs. Should a destructor call an
    // accessor that makes an object, its release step goes into the shared list and does not
    // disturb the vector being walked. A second call with nothing new made does nothing.
    made.swap(releases());
    // After makeDataModules and indexForm the list holds the data module, the configuration and
    // the index form; they are destroyed as index form, configuration, data module.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        (*it)();
}
