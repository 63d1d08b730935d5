// Starting other programs: the arguments reach the program as they are (no shell
// splits or expands them), the exit status comes back, a program that cannot start
// says so, the output of a command is read whole, and a program left running starts
// in the current folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "qor/process.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;
using qor::STRING;

// A shell script of the test: written, made executable.
std::string script(const TempFolder& folder, const std::string& name, const std::string& body)
{
    const std::string path = folder / name;
    writeBytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// Puts the current folder back when the test ends.
class KeptCurrentFolder {
public:
    ~KeptCurrentFolder() { std::filesystem::current_path(kept); }

private:
    std::filesystem::path kept = std::filesystem::current_path();
};

TEST(Process, TheArgumentsArriveAsTheyAreAndTheStatusComesBack)
{
    TempFolder folder;
    const std::string record = folder / "arguments";
    const std::string program =
        script(folder, "record", "for a in \"$0\" \"$@\"; do printf '%s|' \"$a\"; done > '" + record + "'\nexit 7\n");
    const std::optional<int> status =
        qor::runProgramAndWait(program.c_str(), {STRING("UPGRADE"), STRING("a b"), STRING("$HOME;*")});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 7);
    EXPECT_EQ(readBytes(record), program + "|UPGRADE|a b|$HOME;*|");

    EXPECT_EQ(qor::runProgramAndWait((folder / "missing").c_str(), {}), std::nullopt);
    EXPECT_FALSE(qor::startProgram((folder / "missing").c_str(), {}));
}

TEST(Process, ACommandIsFoundThroughPathAndItsOutputReadWhole)
{
    TempFolder folder;
    script(folder, "talker", "i=0; while [ $i -lt 3000 ]; do echo \"line $i $1\"; i=$((i+1)); done\nexit 3\n");
    const std::string path = folder.root + ":" + std::getenv("PATH");
    ScopedEnv searched("PATH", path.c_str());
    std::string output;
    const std::optional<int> status = qor::runCommandForOutput("talker", {STRING("x")}, output);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 3);
    EXPECT_EQ(output.rfind("line 2999 x\n"), output.size() - 12);
    EXPECT_EQ(output.substr(0, 9), "line 0 x\n");
    std::string none;
    EXPECT_EQ(qor::runCommandForOutput("no-such-command-here", {}, none), std::nullopt);
}

TEST(Process, AProgramLeftRunningStartsInTheCurrentFolder)
{
    KeptCurrentFolder kept;
    TempFolder folder;
    const std::string work = folder / "work";
    std::filesystem::create_directories(work);
    const std::string program = script(folder, "where", "pwd > where.txt\n");
    ASSERT_EQ(qor::setCurrentDirectory(work.c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path(), work);
    ASSERT_TRUE(qor::startProgram(program.c_str(), {}));
    const std::string written = work + "/where.txt";
    for (int i = 0; i < 500 && readBytes(written).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readBytes(written), work + "\n");
    EXPECT_NE(qor::setCurrentDirectory((folder / "missing").c_str()), 0);
}

} // namespace
