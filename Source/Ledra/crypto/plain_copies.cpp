/*
 * Hands out private folders below the temporary folder and arranges their removal. One is shared
 * by the whole process: its first request clears leftovers of ended processes, makes the folder,
 * remembers its path in ownFolder and registers the removal at exit. The others belong to
 * ScratchFolder objects and end with them. Failing to make a folder throws, while errors in
 * removing one are ignored.
 */
#include "Source/Ledra/crypto/plain_copies.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Source/Ledra/repository/storage/storage.h"
#include "qor/detail/os.h"
#include "qor/exceptions.h"

using qor::STRING;

namespace {

constexpr const char* plainPrefix = "plain-";

// The string is built before plainCopyFolder registers removeOwnFolder, so at exit the handler
// runs before the string is destroyed.
std::string& ownFolder()
{
    static std::string folder;
    return folder;
}

void removeOwnFolder()
{
    std::error_code ignored;
    if (!ownFolder().empty())
        std::filesystem::remove_all(ownFolder(), ignored);
}

// A folder of ours that only we can enter.
bool isPrivateFolder(const std::string& path)
{
    struct stat info;
    // lstat looks at the name itself, so a symbolic link is refused even when it leads to a
    // folder. The mask rejects access for group and others: 0700 passes, 0750 leaves 050 and
    // fails.
    return qor::os::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == qor::os::effectiveUser() &&
           (info.st_mode & 077) == 0;
}

} // namespace

void removeStalePlainCopyFolders()
{
    std::error_code ignored;
    const std::string temp = getTempDirectory().getText();
    for (const auto& entry : std::filesystem::directory_iterator(temp, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(plainPrefix, 0) != 0)
            continue;
        const std::string digits = name.substr(std::string(plainPrefix).size());
        // Nine digits give at most 999999999, which fits a 32-bit pid, so stol and the cast cannot
        // overflow. Names such as "plain-" and "plain-12a" are passed over.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means it is
        // gone; EPERM means that it runs under another user, so its folder stays.
        if (pid != qor::os::processId() && ::kill(pid, 0) != 0 && errno == ESRCH && isPrivateFolder(entry.path().string()))
            std::filesystem::remove_all(entry.path(), ignored);
    }
}

STRING plainCopyFolder()
{
    if (ownFolder().empty()) {
        removeStalePlainCopyFolders();
        const std::string folder = std::string(getTempDirectory().getText()) + plainPrefix + std::to_string(qor::os::processId());
        // The name may be left from an ended process that had the same pid, which the clearing
        // skips. EEXIST is therefore accepted, subject to the check that follows.
        if (qor::os::mkdirPrivate(folder) != 0 && errno != EEXIST)
            throw qor::MakeDirectoryError(folder.c_str(), errno);
        // Only a folder of ours that nobody else can enter is taken.
        if (!isPrivateFolder(folder))
            throw qor::MakeDirectoryError(folder.c_str(), EEXIST);
        // Set only after the checks, so a failed call leaves it empty and the next one tries
        // again. The exit handler is thus registered once.
        ownFolder() = folder + "/";
        std::atexit(removeOwnFolder);
    }
    return ownFolder().c_str();
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = std::string(getTempDirectory().getText()) + "crypt-XXXXXX";
    // The X's in pattern are replaced by the name made, so the path is taken from it afterwards.
    if (!qor::os::makeTemporaryFolder(pattern))
        throw qor::MakeDirectoryError(pattern.c_str(), errno);
    folder = (pattern + "/").c_str();
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // The form with an error code is used because an exception leaving a destructor would end the
    // program.
    std::filesystem::remove_all(folder.getText(), ignored);
}
