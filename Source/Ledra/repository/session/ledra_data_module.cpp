// The main data module: the application's one module and the user's session (the
// login, the private key unlocked on demand), with the computer's name.

#include "Source/Ledra/repository/session/ledra_data_module.h"

#include <QSqlTableModel>

#include <climits>
#include <mutex>
#include <stdexcept>

#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/key_publication.h"
#include "frond/dialogs.h"
#include "frond/silent_abort.h"
#include "frond/startup_message.h"
#include "qor/detail/os.h"
#include "qor/file.h"
#include "qor/vcl/login.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;
using qor::vcl::UserOrGroup;

namespace {

void showError(const char* text)
{
    frond::messageBox({QString::fromUtf8(text), QString::fromUtf8(TLedraDataModule::errorCaption), frond::buttonOk,
                       frond::BoxIcon::error});
}

bool isLoginName(const STRING& userName)
{
    const STRING loginName = qor::vcl::processLoginName();
    // An empty login name matches nobody, and the comparison is by bytes, so "Bob" and "bob" are
    // different names here.
    return !loginName.isEmpty() && userName.utf8Bytes() == loginName.utf8Bytes();
}

} // namespace

TLedraDataModule& ledraDataModule()
{
    TLedraDataModule* module = services::dataModule().get();
    if (!module)
        throw std::logic_error("The data module has not been made");
    return *module;
}

TLedraDataModule::TLedraDataModule()
{
    clearPathCache(); // a new session knows no missing item of the one before
    services::dataModule().install(this);
}

TLedraDataModule::~TLedraDataModule()
{
    // Modules are made and destroyed on the main thread only.
    if (services::dataModule().get() == this)
        services::dataModule().install(nullptr);
    taskTypesTable.reset();
    taskStatusTable.reset();
}

UserOrGroup* TLedraDataModule::login()
{
    // Only a session without a user gets the automatic attempt. A denied login sets loggedIn back
    // to null, so a later call may try it again.
    bool askNow = loggedIn != nullptr || !qor::vcl::vouchesForLoginName(databaseName);
    if (!askNow) {
        frond::showStartupMessage("%s", autologinMessage);
        loggedIn = qor::vcl::autoLogin(databaseName);
        if (loggedIn->id != 0)
            publishPublicKey(storageRoot(), loggedIn->userName);
    }
    for (;;) {
        if (askNow) {
            frond::Credentials typed;
            // Cancel hands back whatever the last attempt left: the earlier user on a repeated
            // login, a record with id 0 after an unknown name, null after a denial.
            if (frond::loginDialog(QString::fromUtf8(loginCaption), typed) != frond::mrOk)
                return loggedIn;
            qor::vcl::login(databaseName, qor::vcl::fromQString(typed.userName), qor::vcl::fromQString(typed.password),
                            qor::vcl::currentUser);
            loggedIn = &qor::vcl::currentUser;
        }
        if (loggedIn->id == 0)
            showError(unknownUserText);
        if ((loggedIn->permissions & qor::vcl::loginEnabled) == 0) {
            showError(loginDeniedText);
            loggedIn = nullptr;
        }
        // Both refusals arrive here, one as id 0 and the other as null. Neither returns, and
        // askNow then sends even a failed automatic login to the dialog.
        if (loggedIn && loggedIn->id != 0) {
            if (askNow) {
                qor::vcl::updateRights(databaseName, *loggedIn, *loggedIn);
                // Someone who types bob while the OS account is alice must not publish alice's key
                // under bob's name.
                if (isLoginName(loggedIn->userName))
                    publishPublicKey(storageRoot(), loggedIn->userName);
            }
            return loggedIn;
        }
        askNow = true;
    }
}

qor::CryptoRSA& TLedraDataModule::getPrivateKey()
{
    if (personalKey.hasKey())
        return personalKey;
    QString password;
    // Cancel leaves before personalKey is touched, so a later call finds the same state and asks
    // again.
    if (frond::passwordDialog(password) != frond::mrOk)
        throw frond::SilentAbort(canceledText);
    personalKey.loadPersonalKeysEncrypted(qor::vcl::fromQString(password));
    return personalKey;
}

STRING getComputerName()
{
    static std::once_flag read;
    static std::string name;
    // Threads that arrive during the first read wait for it, and afterwards name is only read.
    // Should hostName throw, the flag stays unset and the next call tries again. The conversion
    // below runs anew for each caller.
    std::call_once(read, [] {
        name = qor::os::hostName();
    });
    return qor::nameFromSystem(name);
}
