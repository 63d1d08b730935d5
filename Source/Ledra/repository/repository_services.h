#pragma once
// Every process-wide service of the repository: what the program puts in at start-up
// (Source/Ledra/client/program_services.h) and what tests replace for their run, each
// with the installer that puts the previous value back when it goes. The repository
// works without any of them: no sink reports nowhere, no window shows nothing, a kind
// without its create form is not offered, no hook opens files with xdg-open, no image
// readers read no image, the MIME lookup falls back on the repository's own, no
// storage root refuses to store, and no reminder clock reads the system clock; only
// the calls that need the main data module fail without one.
//
// The modules read them through their own calls (statusSink(), itemWindow(),
// mimeTypeLookup(), storageRoot(), ...); the install functions there go through
// these same slots.

#include <cstdint>
#include <functional>

#include "Source/Ledra/repository/unshared_text.h"
#include "frond/open_file.h"
#include "qor/service.h"
#include "qor/string.h"

class FileCreateDialog;
class ItemCreateDialog;
class ItemWindow;
class LanguageDocCreateDialog;
class MimeTypes;
class ReleaseCreateDialog;
class SourceFolderCreateDialog;
class StatusSink;
class SyncFolderCreateDialog;
class TLedraDataModule;
struct ImageMetadataReaders;

// Now in whole seconds since 1970-01-01 00:00 UTC.
using ReminderClock = std::function<int64_t()>;

namespace services {

// The progress window's status calls (status_sink.h).
qor::Service<StatusSink*>& statusSink();
// The main window as the items see it (item_window.h).
qor::Service<ItemWindow*>& itemWindow();

// The create dialogs of the kinds (item_factory.h, folder_factories.h, file_kinds.h).
qor::Service<ItemCreateDialog*>& itemCreateForm();
qor::Service<SyncFolderCreateDialog*>& syncFolderCreateForm();
qor::Service<SourceFolderCreateDialog*>& sourceFolderCreateForm();
qor::Service<ReleaseCreateDialog*>& releaseCreateForm();
qor::Service<FileCreateDialog*>& fileCreateForm();
qor::Service<LanguageDocCreateDialog*>& languageDocCreateForm();
qor::Service<FileCreateDialog*>& languageItemCreateForm();

// Opening a local file with the desktop's application (frond/open_file.h).
using frond::services::openFile;
// The file-type recognizer and the EXIF reader (image_metadata.h).
qor::Service<ImageMetadataReaders>& imageMetadataReaders();
// The MIME lookups the items use (mime_types.h); null: the repository's own.
qor::Service<MimeTypes*>& mimeTypeLookup();
// The storage root with its trailing '/' (folder_settings.h); set by setStorageRoot.
qor::Service<UnsharedText>& storageRoot();
// The temporary folder of the process's logs and scratch files with its trailing '/'
// (storage.h, getTempDirectory); empty: the user's private temporary folder.
qor::Service<UnsharedText>& tempDirectory();
// The clock that says which reminders are due (reminder_date.h); empty: the system's.
qor::Service<ReminderClock>& reminderClock();
// The main data module (session/ledra_data_module.h), read through ledraDataModule():
// a module installs itself when it is made.
qor::Service<TLedraDataModule*>& dataModule();

} // namespace services

using StatusSinkInstaller = qor::ServiceInstaller<StatusSink*, &services::statusSink>;
using ItemWindowInstaller = qor::ServiceInstaller<ItemWindow*, &services::itemWindow>;
using ItemCreateFormInstaller = qor::ServiceInstaller<ItemCreateDialog*, &services::itemCreateForm>;
using SyncFolderCreateFormInstaller =
    qor::ServiceInstaller<SyncFolderCreateDialog*, &services::syncFolderCreateForm>;
using SourceFolderCreateFormInstaller =
    qor::ServiceInstaller<SourceFolderCreateDialog*, &services::sourceFolderCreateForm>;
using ReleaseCreateFormInstaller = qor::ServiceInstaller<ReleaseCreateDialog*, &services::releaseCreateForm>;
using FileCreateFormInstaller = qor::ServiceInstaller<FileCreateDialog*, &services::fileCreateForm>;
using LanguageDocCreateFormInstaller =
    qor::ServiceInstaller<LanguageDocCreateDialog*, &services::languageDocCreateForm>;
using LanguageItemCreateFormInstaller = qor::ServiceInstaller<FileCreateDialog*, &services::languageItemCreateForm>;
using ImageMetadataReadersInstaller = qor::ServiceInstaller<ImageMetadataReaders, &services::imageMetadataReaders>;
using MimeTypeLookupInstaller = qor::ServiceInstaller<MimeTypes*, &services::mimeTypeLookup>;
// Takes the root as it is; setStorageRoot is what checks and completes a configured one.
using StorageRootInstaller = qor::ServiceInstaller<UnsharedText, &services::storageRoot>;
using TempDirectoryInstaller = qor::ServiceInstaller<UnsharedText, &services::tempDirectory>;
using ReminderClockInstaller = qor::ServiceInstaller<ReminderClock, &services::reminderClock>;
