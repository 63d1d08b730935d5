#pragma once
// The one place where the program installs every process-wide service of the
// repository (Source/Ledra/repository/repository_services.h) and of the client
// (client_services.h), made once at start-up after the main window and kept until the
// main window goes; each is put back as it was when the object goes. What is not
// installed here:
// - the item window: the main window installs itself while it lives;
// - the storage root: the start-up sets it from the configuration once the database
//   is open (setStorageRoot), as the Configure command does;
// - opening a file: xdg-open serves when no hook is installed;
// - the MIME lookups: the repository's own object serves;
// - the create forms of multi-language documents and translations: the windows are
//   not built yet, so those kinds are not offered;
// - the reminder clock: the system clock serves.

#include <memory>

#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/grid/item_icons.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/remote/remote_folder_create_form.h"
#include "Source/Ledra/client/schema_location.h"
#include "Source/Ledra/forms/dialog_services.h"
#include "Source/Ledra/forms/file_create_form.h"
#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/forms/login_form.h"
#include "Source/Ledra/forms/password_form.h"
#include "Source/Ledra/forms/release_form.h"
#include "Source/Ledra/forms/reminder_files_form.h"
#include "Source/Ledra/forms/source_folder_create_form.h"
#include "Source/Ledra/forms/sync_folder_create_form.h"
#include "Source/Ledra/repository/files/file_xml.h"
#include "Source/Ledra/remote/remote_services.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/client/search/attributes_action.h"
#include "Source/Ledra/client/search/exif_action.h"
#include "Source/Ledra/search/image_readers.h"
#include "Source/Ledra/client/tasks/task_form.h"
#include "Source/Ledra/tasks/task_services.h"
#include "Source/Ledra/client/tasks/test_step_exec_form.h"
#include "Source/Ledra/client/tasks/test_step_form.h"
#include "Source/Ledra/client/schema_location.h"
#include "Source/Ledra/web/web_services.h"
#include "frond/dialogs.h"
#include "frond/idle_source.h"
#include "qor/xml/xml_hooks.h"

class StatusFormSink;

class ProgramServices {
public:
    // Makes the data modules, the dialogs and the progress window, and installs them.
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    // The windows installed, made before and destroyed after their installations.
    TLoginForm loginForm;
    TPasswordForm passwordForm;
    TItemCreateForm itemCreateForm;
    TSyncFolderCreateForm syncFolderCreateForm;
    TSourceFolderCreateForm sourceFolderCreateForm;
    // The release kind's create form and the dialog of the release actions.
    TReleaseForm releaseForm;
    TFileCreateForm fileCreateForm;
    TRemoteFolderCreateForm remoteFolderCreateForm;
    // The task kind's create form and the editor of a stored task.
    TTaskForm taskForm;
    // The test step kind's create form and the editor of a stored step.
    TTestStepForm testStepForm;
    // The dialog of each protocol step of a test run.
    TTestStepExecForm testStepExecForm;
    TStatusForm progressWindow;
    // The list of due reminders: the reminder timer's window and check.
    TReminderFilesForm reminderFilesForm;

private:
    // The login and password forms install themselves (useAsLoginDialog); the hooks
    // before them come back when the services go.
    const frond::LoginDialogInstaller loginDialogKept{frond::services::loginDialog().get()};
    const frond::PasswordDialogInstaller passwordDialogKept{frond::services::passwordDialog().get()};
    const ItemCreateFormInstaller itemCreateInstalled{&itemCreateForm};
    const SyncFolderCreateFormInstaller syncFolderCreateInstalled{&syncFolderCreateForm};
    const SourceFolderCreateFormInstaller sourceFolderCreateInstalled{&sourceFolderCreateForm};
    const ReleaseCreateFormInstaller releaseCreateInstalled{&releaseForm};
    const FileCreateFormInstaller fileCreateInstalled{&fileCreateForm};
    const TaskFormInstaller taskFormInstalled{&taskForm};
    const TestStepFormInstaller testStepFormInstalled{&testStepForm};
    const TestStepExecFormInstaller testStepExecFormInstalled{&testStepExecForm};
    const ProgressWindowInstaller progressWindowInstalled{&progressWindow};
    const ReminderWindowInstaller reminderWindowInstalled{[this] { return &reminderFilesForm; }};
    const CheckRemindersInstaller checkRemindersInstalled{[this] { reminderFilesForm.checkReminders(); }};
    const ExifWindowInstaller exifWindowInstalled{[](const ItemPointer& file, int32_t version) {
        showExifWindow(file, version);
    }};
    const AttributesWindowInstaller attributesWindowInstalled{[](const ItemPointer& file, int32_t version) {
        showAttributesOf(file, version);
    }};
    // The progress window as the repository's status sink.
    std::unique_ptr<StatusFormSink> progressSink;
    const ImageMetadataReadersInstaller imageReadersInstalled{ledraImageReaders()};
    // The pictures of the items' icons for the forms that show items.
    const ItemIconPicturesInstaller iconPicturesInstalled{itemIconImage};
    // The XML editing reads schemas and style sheets given by repository paths from
    // the repository, and the schemas of the product's namespaces beside the program.
    const qor::xml::ReadSchemaHookInstaller readSchemaInstalled{loadXmlDocument};
    const qor::xml::SchemaLocationHookInstaller schemaLocationInstalled{resolveSchemaLocation};
    const qor::xml::StyleSheetPathHookInstaller styleSheetPathInstalled{resolveStyleSheetPath};
    // The web export checks each document against the schemas of its namespaces.
    const WebDocumentCheckInstaller webCheckInstalled{checkWithSchemas};
    // The remote items' server list is the one the remote windows show (made on first
    // use); remote folders are made with their own dialog.
    const RemoteServerSourceInstaller remoteServersInstalled;
    const RemoteFolderCreateFormInstaller remoteFolderCreateInstalled{&remoteFolderCreateForm};
    // The user's idle time from the desktop: the unattended database check waits on it.
    const frond::IdleSourceInstaller idleSource;
};
