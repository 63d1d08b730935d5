// The setup log: the lines a group's installation writes, each marked with our own
// source file and line, and a log that ends with the file whose copy failed.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Source/Installer/setup_log.h"
#include "installer_support.h"

namespace {

using namespace installer_test;
using qor::STRING;

// The lines without their prefix of source file and line, which must be there.
std::vector<std::string> texts(const std::vector<std::string>& lines)
{
    // The line number follows the file name directly, so "file_installation.cpp88: name=App"
    // matches and leaves "name=App" in the group. The path in front must hold no blank, while the
    // text after the colon may.
    static const std::regex prefix("^[^ ]*\\.cpp[0-9]+: (.*)$");
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        std::smatch match;
        // A line without the prefix fails the test but does not end it. It is left out of the
        // result, so the caller's comparison still shows the lines around it.
        if (!std::regex_match(line, match, prefix)) {
            ADD_FAILURE() << "no source and line in front: " << line;
            continue;
        }
        result.push_back(match[1]);
    }
    return result;
}

TEST_F(GroupInstallation, TheLogHoldsTheLinesOfEveryFile)
{
    put("setup/PROGRAM/App", "app");
    put("setup/PROGRAM/sub/x", "x");
    // App already stands in the destination, sub/x does not. The log is expected to read alike for
    // a replaced file and a new one.
    put("dest/App", "older");
    install("PROGRAM");
    const std::string s = setupFolder;
    const std::string d = destination;
    // The vectors must agree in order and number: nine lines for App, seven for the folder sub,
    // which has no copy lines, and nine for sub/x, whose name is given relative to the group's
    // folder.
    EXPECT_EQ(texts(logLines()), (std::vector<std::string>{
                                     "iName=" + s + "/PROGRAM/App",
                                     "sourceOrig=PROGRAM",
                                     "sourcePath=" + s + "/PROGRAM",
                                     "destinationPath=" + d,
                                     "name=App",
                                     "source=" + s + "/PROGRAM/App",
                                     "destination=" + d + "/App",
                                     "Copy source to destination",
                                     "Copied source to destination",
                                     "iName=" + s + "/PROGRAM/sub",
                                     "sourceOrig=PROGRAM",
                                     "sourcePath=" + s + "/PROGRAM",
                                     "destinationPath=" + d,
                                     "name=sub",
                                     "source=" + s + "/PROGRAM/sub",
                                     "destination=" + d + "/sub",
                                     "iName=" + s + "/PROGRAM/sub/x",
                                     "sourceOrig=PROGRAM",
                                     "sourcePath=" + s + "/PROGRAM",
                                     "destinationPath=" + d,
                                     "name=sub/x",
                                     "source=" + s + "/PROGRAM/sub/x",
                                     "destination=" + d + "/sub/x",
                                     "Copy source to destination",
                                     "Copied source to destination",
                                 }));
    // The file name was cut off by texts(), so it is looked for in the raw line.
    EXPECT_NE(logLines().front().find("file_installation.cpp"), std::string::npos) << logLines().front();
}

TEST_F(GroupInstallation, ALogOfAFailedCopyEndsWithThatFilesLines)
{
    put("setup/PROGRAM/a", "a");
    // At 256 KiB this file exceeds the limit of 64 KiB set below, while the one-byte a before it
    // fits.
    put("setup/PROGRAM/b", std::string(256 * 1024, 'b'));
    put("setup/PROGRAM/c", "c");
    {
        const qor_test::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active);
        EXPECT_EQ(qor_test::outcome([&] { install("PROGRAM"); }),
                  "InstallerError: Error creating " + setupFolder + "/PROGRAM/b");
    }
    const std::vector<std::string> lines = texts(logLines());
    // Keeps lines.end() - 4 inside the vector; nine is what the finished copy of a writes by
    // itself.
    ASSERT_GE(lines.size(), 9u);
    // The last line announces the copy and no "Copied" follows it. Nothing of c may appear either,
    // because the installation stops at b.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"name=b", "source=" + setupFolder + "/PROGRAM/b",
                                        "destination=" + destination + "/b", "Copy source to destination"}));
}

TEST(SetupLog, ALogThatCannotBeMadeIsAnOpenError)
{
    qor_test::TempFolder folder;
    // The folder "missing" is never made, so opening the file fails whatever the user's rights
    // are.
    const std::string path = folder / "missing/setup.log";
    EXPECT_EQ(qor_test::outcome([&] { installer::SetupLog log(STRING(path.c_str())); }),
              "OpenWriteError: File Open For Write Failed: " + path + ": Caused by: No such file or directory");
    qor_test::writeBytes(folder / "setup.log", "an earlier log\n");
    {
        // The block ends the log's life before the file is read back.
        installer::SetupLog log(STRING((folder / "setup.log").c_str()));
        SETUP_LOG(log, STRING("Setup completed."));
    }
    const std::string text = qor_test::readBytes(folder / "setup.log");
    EXPECT_EQ(text.find("an earlier log"), std::string::npos) << "created new";
    // The tail is 19 characters: colon and blank, the 16 of the message, and the newline. The
    // source file and line before it are left unchecked.
    EXPECT_EQ(text.substr(text.size() - 19), ": Setup completed.\n");
}

} // namespace
