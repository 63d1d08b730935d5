#pragma once
// The security of one file as a whole: its permission bits, owner and group, read
// from the file and written back onto it (or onto the file that replaced it).

#include <sys/types.h>

#include "qor/string.h"

namespace qor {

class FileSecurity {
public:
    // Reads what the name denotes (links followed). StatReadError naming it when its
    // information cannot be read.
    explicit FileSecurity(const STRING& path);

    // Gives the file at path the permission bits, and the owner and group where the
    // caller may: root gives both, the file's owner only a group he belongs to; a
    // change he may not make leaves that one as it is. StatWriteError naming the path,
    // with the cause, when the bits cannot be set or a permitted change fails.
    void write(const STRING& path) const;

    const STRING& path() const { return source; }
    mode_t mode() const { return bits; }
    uid_t owner() const { return user; }
    gid_t group() const { return team; }

private:
    STRING source;
    mode_t bits = 0;
    uid_t user = 0;
    gid_t team = 0;
};

} // namespace qor
