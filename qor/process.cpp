/*
 * Runs other programs through os::runProgram, with names and arguments converted by systemName.
 * The variants differ in whether they collect output, report a status or name a folder. Those that
 * report a status give an empty optional when runProgram itself fails, which keeps that case apart
 * from a program that ran and returned an error code.
 */
#include "qor/process.h"

#include <sys/wait.h>

#include "qor/detail/os.h"
#include "qor/file.h"

namespace qor {

namespace {

// The program's name comes first, as argv[0]; each argument stays an element of its own, so blanks
// in it do not split it.
std::vector<std::string> argumentVector(const STRING& program, const std::vector<STRING>& arguments)
{
    std::vector<std::string> argv{systemName(program)};
    for (const STRING& argument : arguments)
        argv.push_back(systemName(argument));
    return argv;
}

// A normal exit gives its code, 0 to 255. Death by a signal gives 128 plus its number, as shells
// do: signal 9 gives 137, which a program exiting with 137 gives too.
std::optional<int> statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return waitStatus;
}

} // namespace

std::optional<int> runProgramAndWait(const STRING& program, const std::vector<STRING>& arguments)
{
    const std::vector<std::string> argv = argumentVector(program, arguments);
    int status = 0;
    if (os::runProgram(argv[0], argv, false, true, status, nullptr) != 0)
        return std::nullopt;
    return statusOf(status);
}

bool startProgram(const STRING& program, const std::vector<STRING>& arguments)
{
    const std::vector<std::string> argv = argumentVector(program, arguments);
    int status = 0;
    // Tells only whether runProgram succeeded; status is not looked at, so the program's own
    // result stays unknown to the caller.
    return os::runProgram(argv[0], argv, false, false, status, nullptr) == 0;
}

std::optional<int> runCommandForOutput(const STRING& command, const std::vector<STRING>& arguments,
                                       std::string& output)
{
    const std::vector<std::string> argv = argumentVector(command, arguments);
    int status = 0;
    if (os::runProgram(argv[0], argv, true, true, status, &output) != 0)
        return std::nullopt;
    return statusOf(status);
}

std::optional<int> runCommandForOutputIn(const STRING& folder, const STRING& command,
                                         const std::vector<STRING>& arguments, std::string& output)
{
    const std::vector<std::string> argv = argumentVector(command, arguments);
    int status = 0;
    if (os::runProgram(argv[0], argv, true, true, status, &output, systemName(folder)) != 0)
        return std::nullopt;
    return statusOf(status);
}

int setCurrentDirectory(const STRING& path) { return os::changeFolder(systemName(path)); }

} // namespace qor
