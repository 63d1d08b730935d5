#pragma once
// The folders that the configuration names: the storage root, one text for the whole
// process that the start-up and the Configure command set from externalStorage, and
// the folder texts as they are stored.

#include "qor/string.h"

// The folder with '/' appended when it does not end in one; the empty text stays
// empty.
qor::STRING withTrailingSlash(const qor::STRING& folder);

// The storage root: the storage folder with a trailing '/'; empty until it is set,
// and empty while the configured folder does not exist. A copy of its own for the
// calling thread.
qor::STRING storageRoot();
// Sets the storage root from the configured text: withTrailingSlash of it, or empty
// when that folder does not exist.
void setStorageRoot(const qor::STRING& externalStorage);
