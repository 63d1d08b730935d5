#pragma once
// The modes of what clients make below the storage root. A team's administrator makes
// the root ready for it: owned by the team's group, group-writable, set-group-id
// ("chgrp ledra /srv/ledra; chmod 2770 /srv/ledra"). Everything a client makes below
// it follows the root, whatever that user's umask:
// - a folder (the three number levels, keys/) takes the root's permission bits and
//   its set-group-id bit, so that the team's group and its rights go down with it;
// - keys/ is also sticky: a user may replace his own published key, never another
//   user's (who could would receive the documents encrypted for that user);
// - a stored file is read-only for everybody who may read the root (the root's read
//   bits, no write bit): it is never rewritten.
// A root of mode 0700, the embedded default, keeps everything private to its owner.

#include <sys/types.h>

#include "qor/string.h"

struct StorageModes {
    mode_t folder;
    mode_t keysFolder;
    mode_t storedFile;
};

// The modes below a root of these permission bits.
StorageModes storageModesOf(mode_t rootMode);
// The modes below the root folder (links followed). OpenReadError naming it when it
// cannot be looked at.
StorageModes storageModes(const qor::STRING& root);
