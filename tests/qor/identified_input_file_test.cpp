// A file read through IdentifiedInputFile: what opens, what counts as no file and what
// is refused (a pipe without waiting for its writer), and the removal of only the file
// that was opened, never one that took its name meanwhile.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "qor/identified_input_file.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;

class IdentifiedFile : public FilesInFolder {
protected:
    // The outcome of opening, "ok" or "missing" when it returns, the folder written "<dir>".
    std::string openOutcome(const std::string& name)
    {
        bool opened = false;
        std::string result = outcome([&] { opened = file.open(qor::STRING((folder / name).c_str())); });
        if (result == "ok" && !opened)
            result = "missing";
        if (const std::size_t at = result.find(root); at != std::string::npos)
            result.replace(at, root.size(), "<dir>");
        return result;
    }
    qor::IdentifiedInputFile file;
};

TEST_F(IdentifiedFile, OpensRegularFilesOnlyAndTellsAMissingOne)
{
    write("plain", "abc");
    write("note", "x");
    ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* outcome;
    };
    const Case cases[] = {
        {"plain", "ok"},
        {"nothing", "missing"},
        {"nothing/below", "missing"},
        {"note/below", "missing"},
        {"folder", "OpenReadError: File Open For Read Failed: <dir>/folder: Caused by: Is a directory"},
        // Refused at once, not after waiting for a writer.
        {"pipe", "OpenReadError: File Open For Read Failed: <dir>/pipe: Caused by: Operation not supported"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openOutcome(c.name), c.outcome) << c.name;

    ASSERT_EQ(openOutcome("plain"), "ok");
    std::string content(3, '\0');
    file.read(content.data(), 3);
    EXPECT_EQ(content, "abc");
}

TEST_F(IdentifiedFile, RemovesOnlyTheFileItOpened)
{
    write("index", "old");
    ASSERT_EQ(openOutcome("index"), "ok");
    EXPECT_TRUE(file.isStillNamed());

    // Another file renamed over the name stays, and the stream still reads the old one.
    write("index.new", "new");
    ASSERT_EQ(std::rename((folder / "index.new").c_str(), (folder / "index").c_str()), 0);
    EXPECT_FALSE(file.isStillNamed());
    EXPECT_FALSE(file.removeIfStillNamed());
    EXPECT_EQ(contentOf(folder / "index"), "new");
    std::string content(3, '\0');
    file.read(content.data(), 3);
    EXPECT_EQ(content, "old");

    ASSERT_EQ(openOutcome("index"), "ok");
    EXPECT_TRUE(file.removeIfStillNamed());
    EXPECT_FALSE(onDisk(folder / "index"));
    EXPECT_FALSE(file.removeIfStillNamed());
}

} // namespace
