#include "Source/Ledra/repository/repository_services.h"

#include "Source/Ledra/repository/files/image_metadata.h"

namespace services {

// Each made on first use, so that a static object may install or read one during the
// static initialisation of any library.
#define LEDRA_SERVICE(Name, Type)           \
    qor::Service<Type>& Name()              \
    {                                       \
        static qor::Service<Type> instance; \
        return instance;                    \
    }

LEDRA_SERVICE(statusSink, StatusSink*)
LEDRA_SERVICE(itemWindow, ItemWindow*)
LEDRA_SERVICE(itemCreateForm, ItemCreateDialog*)
LEDRA_SERVICE(syncFolderCreateForm, SyncFolderCreateDialog*)
LEDRA_SERVICE(sourceFolderCreateForm, SourceFolderCreateDialog*)
LEDRA_SERVICE(releaseCreateForm, ReleaseCreateDialog*)
LEDRA_SERVICE(fileCreateForm, FileCreateDialog*)
LEDRA_SERVICE(languageDocCreateForm, LanguageDocCreateDialog*)
LEDRA_SERVICE(languageItemCreateForm, FileCreateDialog*)
LEDRA_SERVICE(imageMetadataReaders, ImageMetadataReaders)
LEDRA_SERVICE(mimeTypeLookup, MimeTypes*)
LEDRA_SERVICE(storageRoot, UnsharedText)
LEDRA_SERVICE(tempDirectory, UnsharedText)
LEDRA_SERVICE(reminderClock, ReminderClock)
LEDRA_SERVICE(dataModule, TLedraDataModule*)

#undef LEDRA_SERVICE

} // namespace services
