#include "qor/file_security.h"

#include <cerrno>

#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {
constexpr mode_t permissionBits = 07777;
constexpr uid_t keepOwner = static_cast<uid_t>(-1);
} // namespace

FileSecurity::FileSecurity(const STRING& path) : source(path)
{
    struct stat info{};
    if (os::stat(systemName(path), &info) != 0)
        throw StatReadError(path, errno);
    bits = info.st_mode & permissionBits;
    user = info.st_uid;
    team = info.st_gid;
}

void FileSecurity::write(const STRING& path) const
{
    const std::string name = systemName(path);
    struct stat now{};
    if (os::stat(name, &now) != 0)
        throw StatWriteError(path, errno);
    if (now.st_uid != user || now.st_gid != team) {
        const bool superUser = os::effectiveUser() == 0;
        const uid_t owner = superUser ? user : keepOwner;
        // An ordinary user cannot give a file away; a group he is no member of is
        // refused with EPERM, which leaves the group the system gave.
        if (os::chown(name, owner, team) != 0 && (superUser || errno != EPERM))
            throw StatWriteError(path, errno);
    }
    // After the owner: changing it clears the set-id bits.
    if (now.st_uid == user && now.st_gid == team && (now.st_mode & permissionBits) == bits)
        return;
    if (os::chmod(name, bits) != 0)
        throw StatWriteError(path, errno);
}

} // namespace qor
