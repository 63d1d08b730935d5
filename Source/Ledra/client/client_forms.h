#pragma once
// The client's forms and data modules other than the main window: each is made on
// first use, after the main window, and kept until releaseClientForms at the end of
// the program. The forms served through the services are made and installed by the
// program's services (program_services.h).

class TAboutOpenSSLForm;
class TCategoriesForm;
class TCheckInForm;
class TCheckOutForm;
class TChangePasswordForm;
class TConfigDataModule;
class TConfigForm;
class TDiffForm;
class TFileLinksForm;
class TGeneralForm;
class TIndexForm;
class TSearchForm;
class TLocalDirsForm;
class TCopyMoveLinkForm;
class TMimeTypesForm;
class TOpenFilesForm;
class TOpenTasksForm;
class TOpenTestsForm;
class TMultiActionForm;
class TChangeOrderForm;
class TPermApplyDownForm;
class TPermissionsForm;
class TProjectHistoryForm;
class TPurgeVersionsForm;
class TReferencesForm;
class TRemoteServerForm;
class TRemoteUserForm;
class TTaskFilesForm;
class TTaskStatusForm;
class TTaskTypesForm;
class TTargetBrowseForm;
class TTestPrepareForm;
class TSyncLocalForm;
class TUserDialog;
class TVersionCreateForm;
class TVersionsForm;

TConfigDataModule& configDataModule();
TConfigForm& configForm();
TUserDialog& userDialog();
TMimeTypesForm& mimeTypesForm();
TTaskTypesForm& taskTypesForm();
TTaskStatusForm& taskStatusForm();
TChangePasswordForm& changePasswordForm();
TAboutOpenSSLForm& aboutOpenSSLForm();
TCategoriesForm& categoriesForm();
// The remote servers with their connections, and the users of a remote server.
TRemoteServerForm& remoteServerForm();
TRemoteUserForm& remoteUserForm();
// The dialogs the actions share: a new version's file and description, the target of
// a command, a new name with a destination (whose Browse shows targetBrowseForm).
TVersionCreateForm& versionCreateForm();
// The check-in dialog and the check-out dialog with the task of a reservation.
TCheckInForm& checkInForm();
TCheckOutForm& checkOutForm();
TTargetBrowseForm& targetBrowseForm();
TSyncLocalForm& syncLocalForm();
TDiffForm& diffForm();
// An item's general properties.
TGeneralForm& generalForm();
TCopyMoveLinkForm& copyMoveLinkForm();
// The permissions dialog and the apply-down dialog.
TPermissionsForm& permissionsForm();
TPermApplyDownForm& permApplyDownForm();
// The preparation of a test (whose Browse shows targetBrowseForm).
TTestPrepareForm& testPrepareForm();
// The history of a folder tree.
TProjectHistoryForm& projectHistoryForm();
// The lists of the open files, tasks and tests: windows of their own that the main
// window does not own; they go with the other forms.
TOpenFilesForm& openFilesForm();
TOpenTasksForm& openTasksForm();
TOpenTestsForm& openTestsForm();
// Copying, moving or deleting several children of a folder at once.
TMultiActionForm& multiActionForm();
// The manual order of a container's children.
TChangeOrderForm& changeOrderForm();
// The aliases of an item and the links of a file.
TReferencesForm& referencesForm();
TFileLinksForm& fileLinksForm();
// The count of versions a folder's purge keeps.
TPurgeVersionsForm& purgeVersionsForm();
// The versions of one file.
TVersionsForm& versionsForm();
// The folders bound to local directories (a top-level window).
TLocalDirsForm& localDirsForm();
// The reserved files of a task.
TTaskFilesForm& taskFilesForm();
// The search of the full-text index (a top-level window), on configDataModule.
TIndexForm& indexForm();
// The keyword search (search_form.h).
TSearchForm& searchForm();

// Makes the data modules unless they are made: the main one, which ledraDataModule()
// answers from then on, and the configuration's on its database.
void makeDataModules();

// Destroys every form and module made, the last made first; the next use makes them
// anew.
void releaseClientForms();
