// The configured folders: the storage root by its rule, and folder texts with their
// trailing '/'.

#include <gtest/gtest.h>

#include <string>

#include "Source/Ledra/repository/session/folder_settings.h"
#include "tests/qor/support.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;

// Checks what a configured folder becomes: a non-empty text gets a '/' at its end if it has none,
// and the storage root reads back as such a text when it names an existing folder, else as empty.
TEST(FolderSettings, AFolderTextEndsInASlashUnlessItIsEmpty)
{
    EXPECT_EQ(bytes(withTrailingSlash("r")), "r/");
    EXPECT_EQ(bytes(withTrailingSlash("r/")), "r/");
    EXPECT_EQ(bytes(withTrailingSlash("/srv/ledra store")), "/srv/ledra store/");
    EXPECT_EQ(bytes(withTrailingSlash("")), "");
}

TEST(FolderSettings, TheStorageRootIsAnExistingFolderWithASlash)
{
    const ScopedStorageRoot restored("");
    TempFolder folder;
    writeBytes(folder / "file", "x");
    struct Case {
        std::string configured;
        std::string root;
    };
    const Case cases[] = {
        {folder.root, folder.root + "/"},
        {folder.root + "/", folder.root + "/"},
        {folder / "missing", ""},
        {folder / "file", ""}, // a file is no folder
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        // "missing" follows a valid root, so its empty result also shows that a refused folder
        // does not leave the previous root standing.
        setStorageRoot(c.configured.c_str());
        EXPECT_EQ(bytes(storageRoot()), c.root);
    }
}

TEST(FolderSettings, EveryReaderGetsACopyOfItsOwn)
{
    const ScopedStorageRoot restored("");
    TempFolder folder;
    setStorageRoot(folder.root.c_str());
    const qor::STRING first = storageRoot();
    const qor::STRING second = storageRoot();
    // Two buffers mean the readers share no text, so clearing the root below cannot change what
    // first holds.
    EXPECT_NE(first.getBuffer(), second.getBuffer());
    setStorageRoot("");
    EXPECT_EQ(bytes(first), folder.root + "/");
}

} // namespace
