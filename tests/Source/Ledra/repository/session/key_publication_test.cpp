// The publication of the personal public key into keys/ of the storage root, a folder
// that every user writes: the file and its time, nothing rewritten while unchanged,
// names that are no path component, and what others planted at the name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/repository/session/key_publication.h"
#include "tests/support/environment.h"
#include "tests/support/personal_keys.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Runs publishPublicKey on a scratch data folder and storage root and looks at what is then on
// disk. The fixture places a key pair and makes keys/, and user.seen records the questions asked,
// so a test can tell a silent write from one that needed a Yes. The result is true when the file
// was written, and false when it was left alone: unchanged, a refused name, no personal key, no
// storage root, or a No.
const std::string question = "question: Another public key is published for u.\nReplace it? [Ledra]";

class KeyPublication : public ::testing::Test {
protected:
    void SetUp() override
    {
        placePersonalKeys(data);
        std::filesystem::create_directories(root + "keys");
    }

    bool publish(const char* name = "u") { return publishPublicKey(root.c_str(), name); }
    std::string published() const { return root + "keys/u.key_pub"; }
    std::string personalKey() const { return readBytes(data + "/.personalRSA.key_pub"); }

    // Members are initialised from top to bottom: data and root are built from folder, and
    // dataHome takes data, so this order has to stay.
    TempFolder folder;
    std::string data = folder / "data";
    // Ends in '/', because the paths below are made by appending "keys" directly.
    std::string root = folder / "storage/";
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data};
    ScriptedUser user;
};

TEST_F(KeyPublication, ThePublicKeyIsPublishedWithThePersonalFilesTime)
{
    std::filesystem::remove_all(root + "keys"); // made when missing
    EXPECT_TRUE(publish());
    const std::string text = readBytes(published());
    EXPECT_EQ(text.rfind("-----BEGIN RSA PUBLIC KEY-----\n", 0), 0u);
    EXPECT_EQ(text, personalKey());
    struct stat personal;
    struct stat copy;
    ASSERT_EQ(::stat((data + "/.personalRSA.key_pub").c_str(), &personal), 0);
    ASSERT_EQ(::stat(published().c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mtim.tv_sec, personal.st_mtim.tv_sec);
    EXPECT_EQ(copy.st_mode & 07777, 0644u);

    // Published again unchanged: nothing is written.
    ::sleep(1);
    EXPECT_FALSE(publish());
    struct stat again;
    ASSERT_EQ(::stat(published().c_str(), &again), 0);
    // A file replaced by a rename would have another inode, and one rewritten in place a new
    // change time, which no call can set back. The sleep before the second call makes such a
    // change visible even in whole seconds.
    EXPECT_EQ(again.st_ino, copy.st_ino);
    EXPECT_EQ(again.st_ctim.tv_sec, copy.st_ctim.tv_sec);
    EXPECT_EQ(again.st_ctim.tv_nsec, copy.st_ctim.tv_nsec);
    EXPECT_TRUE(user.seen.empty());
}

TEST_F(KeyPublication, AKeysFolderItMakesHasTheRootsBitsAndIsSticky)
{
    // The expected mode is the root's plus the sticky bit: 02770 | 01000 = 03770. In a sticky
    // folder that others may write, a user cannot remove or rename another user's file.
    const struct {
        mode_t root;
        mode_t keys;
    } cases[] = {{0700, 01700}, {02770, 03770}, {0755, 01755}};
    const mode_t saved = ::umask(0);
    for (const auto& c : cases) {
        // A plain mkdir loses the bits in the umask: 0755 under 077 would come out as 0700. The
        // second mask shows that the folder's mode does not depend on it.
        for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
            SCOPED_TRACE(std::to_string(c.root) + " under " + std::to_string(mask));
            std::filesystem::remove_all(root + "keys");
            ASSERT_EQ(::chmod(root.c_str(), c.root), 0);
            ::umask(mask);
            EXPECT_TRUE(publish());
            ::umask(0);
            struct stat keys;
            ASSERT_EQ(::stat((root + "keys").c_str(), &keys), 0);
            EXPECT_EQ(keys.st_mode & 07777, c.keys);
            EXPECT_EQ(readBytes(published()), personalKey());
        }
    }
    ::umask(saved);
    // A keys/ that is there keeps its mode.
    ASSERT_EQ(::chmod((root + "keys").c_str(), 0750), 0);
    // The last pass left a current copy, for which publish would return false without writing.
    std::filesystem::remove(published());
    EXPECT_TRUE(publish());
    struct stat keys;
    ASSERT_EQ(::stat((root + "keys").c_str(), &keys), 0);
    EXPECT_EQ(keys.st_mode & 07777, 0750u);
}

TEST_F(KeyPublication, NamesThatAreNoPathComponentWriteNothing)
{
    // With keys/ gone, even making that folder for a refused name would be seen by the is_empty
    // check.
    std::filesystem::remove_all(root + "keys");
    // "../u" would end up beside keys/, and "a/b" in a subfolder of it. The backslash and the
    // control characters are refused as well, though POSIX allows them in a file name.
    for (const char* name : {"", ".", "..", "a/b", "../u", "a\\b", "tab\tname", "line\nname"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(publish(name));
    }
    // Nothing anywhere: the storage root stays empty, and so does its folder.
    EXPECT_TRUE(std::filesystem::is_empty(root));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.root), {}), 2) << "data and storage only";
    EXPECT_FALSE(publishPublicKey("", "u")) << "without storage root";
    EXPECT_TRUE(user.seen.empty());
}

TEST_F(KeyPublication, WithoutPersonalKeyNothingIsPublished)
{
    std::filesystem::remove(data + "/.personalRSA.key_pub");
    EXPECT_FALSE(publish());
    EXPECT_FALSE(onDisk(published()));
}

TEST_F(KeyPublication, WhatOthersPlantedIsAskedForAndNeverFollowed)
{
    // The planted link points here, so "keep me" must survive both answers.
    const std::string victim = folder / "victim";
    const struct {
        const char* what;
        std::function<void()> plant;
    } plants[] = {
        {"a link", [&] { ASSERT_EQ(::symlink(victim.c_str(), published().c_str()), 0); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(published().c_str(), 0666), 0); }}, // a reader would block
        {"another key", [&] { writeBytes(published(), readBytes(sharedKeyPair() + ".key_priv")); }},
    };
    for (const auto& p : plants) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(p.what) + (yes ? ", Yes" : ", No"));
            writeBytes(victim, "keep me");
            // This removes a link itself and not its target.
            std::filesystem::remove(published());
            p.plant();
            struct stat before;
            // lstat describes the link; stat would follow it to the victim and could not show
            // whether the link was replaced.
            ASSERT_EQ(::lstat(published().c_str(), &before), 0);
            // Only a regular file is read: opening the pipe would wait for a writer, and the link
            // would give the victim's bytes.
            const std::string bytesBefore = S_ISREG(before.st_mode) ? readBytes(published()) : "";
            user.seen.clear();
            user.answerYes = yes;
            EXPECT_EQ(publish(), yes);
            EXPECT_EQ(user.seen, std::vector<std::string>{question});
            EXPECT_EQ(readBytes(victim), "keep me");
            struct stat after;
            ASSERT_EQ(::lstat(published().c_str(), &after), 0);
            if (yes) {
                EXPECT_TRUE(S_ISREG(after.st_mode));
                EXPECT_EQ(readBytes(published()), personalKey());
            } else {
                // The same inode and type mean that No leaves the planted object itself, not a new
                // one like it.
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ((after.st_mode & S_IFMT), (before.st_mode & S_IFMT));
                if (S_ISREG(after.st_mode)) {
                    EXPECT_EQ(readBytes(published()), bytesBefore) << "No keeps it byte for byte";
                }
            }
        }
    }
}

TEST_F(KeyPublication, TheSameKeyWithAnotherTimeIsRewrittenWithoutAQuestion)
{
    writeBytes(published(), personalKey());
    // The first entry is the access time, the second the modification time, which publish compares
    // with the personal file's.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, published().c_str(), old, 0), 0);
    EXPECT_TRUE(publish());
    EXPECT_TRUE(user.seen.empty());
    // The rewrite also set the personal file's time, so the copy now counts as unchanged.
    EXPECT_FALSE(publish());
}

} // namespace
