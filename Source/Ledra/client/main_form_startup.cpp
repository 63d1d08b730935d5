// The start-up of the main window (FormShow, startUp), the Configure command and the
// window's close. Part of LedraMainFormCommands.

#include "Source/Ledra/client/main_form_commands.h"

#include <QTimer>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/session_volumes.h"
#include "Source/Ledra/client/default_database.h"
#include "Source/Ledra/client/schema_location.h"
#include "Source/Ledra/crypto/plain_copies.h"
#include "Source/Ledra/forms/config_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/web/xslt_report.h"
#include "Source/Ledra/repository/session/proxy_settings.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/startup_message.h"
#include "frond/startup_window.h"
#include "qor/temp_dir.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

#include <QMenu>

using qor::STRING;

namespace {

void showStep(const char* text) { frond::showStartupMessage("%s", text); }

} // namespace

void LedraMainFormCommands::FormShow()
{
    startedUp = true;
    showStep(session_steps::connectingToDatabase);
    // The private folder of the logs; a failure here is no reason to stop.
    try {
        qor::getPrivateTempFolder();
    } catch (const std::exception&) {
    }

    TLedraDataModule& data = ledraDataModule();
    STRING failure = makeDefaultDatabase(besideProgram(schemaDescriptionFile));
    if (failure.isEmpty())
        failure = configDataModule().openDatabase(data.theDatabase, config_entry::repositoryVersion);
    if (!failure.isEmpty()) {
        frond::messageBox({QString::fromUtf8(session_steps::unableToConnect) + qor::vcl::toQString(failure),
                           QString::fromUtf8(session_steps::errorCaption), frond::buttonOk, frond::BoxIcon::error});
        frond::terminateApplication(exitWithoutSession);
        return;
    }

    showStep(session_steps::creatingSession);
    TConfigDataModule& config = configDataModule();
    const STRING externalStorage = config.getString(config_entry::externalStorage, "");
    if (!externalStorage.isEmpty())
        setStorageRoot(externalStorage);
    else if (isEmbeddedDatabase(data.theDatabase.connector.aliasName))
        useDefaultStorage(config); // the background program refuses an empty one
    else
        AdminConfigureClick(); // one folder for all users of a server: asked for
    loadProxySettings(config);

    // Without a user the program ends once the loop regains control; the rest runs.
    qor::vcl::UserOrGroup* user = startUp();
    if (!user || user->id == 0)
        frond::terminateApplication(exitWithoutSession);
    buildReportsMenu();
    frond::closeStartupWindow();
    ReminderTimer->start(reminderInterval);
}

qor::vcl::UserOrGroup* LedraMainFormCommands::startUp()
{
    TLedraDataModule& data = ledraDataModule();
    qor::vcl::UserOrGroup* user = data.login();
    if (!user || user->id == 0)
        return user;
    Administration1->setEnabled((user->permissions & qor::vcl::systemAdministration) != 0);
    // Plain copies that an ended start left behind go now.
    removeStalePlainCopyFolders();

    showStep(initXsltVolume);
    createReportFolders();
    const ItemPointer company = loadSessionVolumes(showStep);
    if (company && itemWindow())
        itemWindow()->showItem(company.get(), -1, true);
    return user;
}

void LedraMainFormCommands::AdminConfigureClick()
{
    // Before the login nobody holds Login Enabled, and anybody may set the folders.
    const qor::vcl::UserOrGroup& user = qor::vcl::currentUser;
    const bool mayWrite =
        (user.permissions & qor::vcl::loginEnabled) == 0 || (user.permissions & qor::vcl::systemAdministration) != 0;
    configure(configForm(), configDataModule(), mayWrite);
}

void LedraMainFormCommands::FormClose()
{
    // The forms and modules go the last made first: the forms' queries and the data
    // module's tables are gone before the data module closes the connection.
    releaseClientForms();
}
