/*
 * Checks the version information read from a file by its path: the running test program gives the
 * texts and the four numbers built into it, while a path without such information, be it another
 * program, a missing file, a folder or a plain text, gives empty texts and zeros and no error.
 */
#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <fstream>
#include <string>

#include "frond/application.h"
#include "frond/version_info.h"
#include <filesystem>
#include <unistd.h>

namespace {

using frond::ProgramVersionInfo;

// The block that this test program carries (its CMakeLists).
TEST(ProgramVersionInfo, ReadsTheInformationCompiledIntoTheProgram)
{
    const ProgramVersionInfo info(frond::programFilePath());
    EXPECT_EQ(info.productName, "Test \"Product\"");
    EXPECT_EQ(info.companyName, "Test Company");
    EXPECT_EQ(info.legalCopyright, "Copyright 2026 Test Company \\ All rights");
    EXPECT_EQ(info.fileDescription, "frond's tests");
    EXPECT_EQ(info.fileVersionText, "3.14.0.7");
    EXPECT_EQ(info.major, 3);
    EXPECT_EQ(info.minor, 14);
    EXPECT_EQ(info.release, 0);
    EXPECT_EQ(info.build, 7);
}

TEST(ProgramVersionInfo, AFileWithoutInformationGivesEmptyTextsAndZeros)
{
    // The process id in the name keeps test programs that run at the same time from overwriting or
    // removing each other's file.
    const std::string text =
        (std::filesystem::temp_directory_path() / ("ledra-version-" + std::to_string(::getpid()))).string();
    // Looks like version information but must not be taken for it. The unnamed stream closes at
    // the end of this statement, so the text is written before the loop reads it.
    std::ofstream(text) << "ledra_version\nProductName=Not a program\n";
    const char* files[] = {"/bin/sh", "/no/such/file", "/", text.c_str()};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const ProgramVersionInfo info(QString::fromUtf8(file));
        EXPECT_EQ(info.productName, "");
        EXPECT_EQ(info.companyName, "");
        EXPECT_EQ(info.legalCopyright, "");
        EXPECT_EQ(info.fileDescription, "");
        EXPECT_EQ(info.fileVersionText, "");
        EXPECT_EQ(info.major + info.minor + info.release + info.build, 0);
    }
    std::filesystem::remove(text);
}

} // namespace
