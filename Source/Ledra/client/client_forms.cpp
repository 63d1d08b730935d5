#include "Source/Ledra/client/client_forms.h"

#include <functional>
#include <memory>
#include <vector>

#include "Source/Ledra/client/about_form.h"
#include "Source/Ledra/client/progress/status_form.h"
#include "Source/Ledra/client/status_form_sink.h"
#include "Source/Ledra/repository/config_data_module.h"
#include "Source/Ledra/repository/dialogs/change_password_form.h"
#include "Source/Ledra/repository/dialogs/config_form.h"
#include "Source/Ledra/repository/dialogs/item_create_form.h"
#include "Source/Ledra/repository/dialogs/login_form.h"
#include "Source/Ledra/repository/dialogs/mime_types_form.h"
#include "Source/Ledra/repository/dialogs/password_form.h"
#include "Source/Ledra/repository/dialogs/source_folder_create_form.h"
#include "Source/Ledra/repository/dialogs/sync_folder_create_form.h"
#include "Source/Ledra/repository/folder_factories.h"
#include "Source/Ledra/repository/item_factory.h"
#include "Source/Ledra/repository/dialogs/user_dialog.h"
#include "Source/Ledra/repository/ledra_data_module.h"
#include "frond/dialogs.h"

namespace {

// What releaseClientForms destroys, in the order it was made.
std::vector<std::function<void()>>& releases()
{
    static std::vector<std::function<void()>> list;
    return list;
}

// The one object of the type, made on first use by make.
template <typename T, typename Make>
T& madeOnFirstUse(Make make)
{
    static std::unique_ptr<T> object;
    if (!object) {
        object = make();
        releases().push_back([] { object.reset(); });
    }
    return *object;
}

template <typename T>
T& madeOnFirstUse()
{
    return madeOnFirstUse<T>([] { return std::make_unique<T>(); });
}

// The progress window and its sink: one object, so that they go together.
struct ProgressWindow {
    ProgressWindow() : sink(installStatusFormSink(form)) { StatusForm = &form; }
    ~ProgressWindow()
    {
        sink.reset();
        StatusForm = nullptr;
    }
    TStatusForm form;
    std::unique_ptr<StatusFormSink> sink;
};

} // namespace

TConfigDataModule& configDataModule()
{
    return madeOnFirstUse<TConfigDataModule>([] {
        auto module = std::make_unique<TConfigDataModule>();
        module->setDatabase(theLedraDataModule().theDatabase);
        return module;
    });
}

TLedraDataModule& theLedraDataModule() { return madeOnFirstUse<TLedraDataModule>(); }
TConfigForm& configForm() { return madeOnFirstUse<TConfigForm>(); }
TUserDialog& userDialog() { return madeOnFirstUse<TUserDialog>(); }
TMimeTypesForm& mimeTypesForm() { return madeOnFirstUse<TMimeTypesForm>(); }
TChangePasswordForm& changePasswordForm() { return madeOnFirstUse<TChangePasswordForm>(); }
TAboutOpenSSLForm& aboutOpenSSLForm() { return madeOnFirstUse<TAboutOpenSSLForm>(); }
TStatusForm& statusForm() { return madeOnFirstUse<ProgressWindow>().form; }

void installDialogs()
{
    useAsLoginDialog(madeOnFirstUse<TLoginForm>());
    useAsPasswordDialog(madeOnFirstUse<TPasswordForm>());
    setItemCreateForm(&madeOnFirstUse<TItemCreateForm>());
    setSyncFolderCreateForm(&madeOnFirstUse<TSyncFolderCreateForm>());
    setSourceFolderCreateForm(&madeOnFirstUse<TSourceFolderCreateForm>());
}

void releaseClientForms()
{
    std::vector<std::function<void()>> made;
    made.swap(releases());
    frond::setLoginDialog(nullptr);
    frond::setPasswordDialog(nullptr);
    setItemCreateForm(nullptr);
    setSyncFolderCreateForm(nullptr);
    setSourceFolderCreateForm(nullptr);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        (*it)();
}
