// The encryption tests run in a fresh, empty working folder. Whatever a test writes
// there came from a relative name where a path of its own folder was meant (a text
// read from a freed buffer, a pointer taken for a name): the run fails and names it,
// and nothing lands where the program was started.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>

#include "tests/qor/support.h"

namespace {

class WorkingFolderGuard : public ::testing::Environment {
public:
    void SetUp() override
    {
        started = std::filesystem::current_path();
        folder = std::make_unique<qor_test::TempFolder>();
        std::filesystem::current_path(folder->root);
    }
    void TearDown() override
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder->root))
            ADD_FAILURE() << "written to the working folder: " << entry.path().filename();
        std::filesystem::current_path(started);
        folder.reset();
    }

private:
    std::filesystem::path started;
    std::unique_ptr<qor_test::TempFolder> folder;
};

[[maybe_unused]] ::testing::Environment* const guard = ::testing::AddGlobalTestEnvironment(new WorkingFolderGuard);

// Run only by the test below, in a program of its own.
TEST(WorkingFolder, DISABLED_WritesUnderARelativeName) { qor_test::writeBytes("stray", "bytes"); }

TEST(WorkingFolder, AFileWrittenUnderARelativeNameFailsTheRun)
{
    const std::string command = "/proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_also_run_disabled_tests"
                                " --gtest_filter=WorkingFolder.DISABLED_WritesUnderARelativeName 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, got);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << output;
    EXPECT_NE(output.find("written to the working folder: \"stray\""), std::string::npos) << output;
    // The child worked in a folder of its own, which it removed.
    EXPECT_FALSE(qor_test::onDisk("stray"));
}

} // namespace
