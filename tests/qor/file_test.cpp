/*
 * Checks the file functions against a real file system: names turned into bytes on disk and back,
 * opening, renaming and probing files, path arithmetic, folders, times, modes and the replacing of
 * a file. Tests that need files make them in a TempFolder and look at the outcome mainly with
 * system calls or plain helpers, so the functions do not merely confirm each other. Many of the
 * functions answer with 0 or -1 and errno like the system calls, whereas makeDirectory throws.
 * Umask and environment belong to the whole process and are therefore changed only within a scope.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/wide_string.h"
#include "tests/qor/support.h"

namespace {

using qor_test::outcome;
using qor_test::ScopedEnv;
using qor_test::ScopedUmask;
using qor_test::bytes;
using qor_test::onDisk;
using qor_test::readBytes;
using qor_test::tagged;
using qor_test::TempFolder;
using qor_test::writeBytes;

TEST(FileNames, SystemFormAndBack)
{
    struct Case {
        const char* what;
        std::string bytes;
        int32_t tag;
        std::string onDisk;
    };
    // The tag decides how the bytes are read, and the name on disk is always UTF-8 in these cases.
    // The same letter U+00E9 is E9 in Windows-1252 and 82 in the OEM set, and both become C3 A9.
    // UTF-8 bytes pass through unchanged.
    const Case cases[] = {
        {"ASCII", "plain.txt", qor::STRING::asciiCharSet, "plain.txt"},
        {"Windows-1252 e acute", "caf\xE9", qor::STRING::ansiCharSet, "caf\xC3\xA9"},
        {"Windows-1252 euro sign", "\x80", qor::STRING::ansiCharSet, "\xE2\x82\xAC"},
        {"untagged 8-bit read as Windows-1252", "\xE9", qor::STRING::unknownCharSet, "\xC3\xA9"},
        {"OEM e acute", "\x82", qor::STRING::oemCharSet, "\xC3\xA9"},
        {"UTF-8 as it stands", "caf\xC3\xA9", qor::STRING::utf8CharSet, "caf\xC3\xA9"},
        {"UTF-8 beyond Windows-1252", "\xCE\xA9", qor::STRING::utf8CharSet, "\xCE\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qor::systemName(tagged(c.bytes, c.tag)), c.onDisk) << c.what;

    struct Back {
        const char* what;
        std::string onDisk;
        int32_t tag;
        std::string bytes;
    };
    // A name from disk takes the narrowest tag that holds it: ASCII, then Windows-1252, then UTF-8
    // with its bytes untouched. The last tag also covers bytes that are not valid UTF-8, as only
    // unchanged bytes can find the file again. C0 AF must not be decoded, because it would turn
    // into a '/' inside the name.
    const Back back[] = {
        {"ASCII", "plain.txt", qor::STRING::asciiCharSet, "plain.txt"},
        {"fits Windows-1252", "caf\xC3\xA9", qor::STRING::ansiCharSet, "caf\xE9"},
        {"beyond Windows-1252", "\xCE\xA9.txt", qor::STRING::utf8CharSet, "\xCE\xA9.txt"},
        {"not UTF-8 at all", "x\xFF\xE9", qor::STRING::utf8CharSet, "x\xFF\xE9"},
        {"overlong form", "\xC0\xAF", qor::STRING::utf8CharSet, "\xC0\xAF"},
    };
    for (const Back& b : back) {
        qor::STRING name = qor::nameFromSystem(b.onDisk);
        EXPECT_EQ(name.getCharSet(), b.tag) << b.what;
        EXPECT_EQ(bytes(name), b.bytes) << b.what;
        // Handed back, the name reaches the same bytes on disk.
        EXPECT_EQ(qor::systemName(name), b.onDisk) << b.what;
    }
}

TEST(FileNames, EightBitNamesReachTheSameFileInEveryTag)
{
    TempFolder dir;
    const qor::STRING ansi = qor::STRING(dir.root.c_str()) + tagged("/caf\xE9.txt", qor::STRING::ansiCharSet);
    FILE* f = qor::openFile(ansi, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_TRUE(onDisk(dir / "caf\xC3\xA9.txt"));

    // The same file is now named in UTF-8. The size of 1 shows that it is the file written above.
    const qor::STRING utf8 = qor::STRING(dir.root.c_str()) + tagged("/caf\xC3\xA9.txt", qor::STRING::utf8CharSet);
    struct stat info;
    EXPECT_EQ(qor::statFile(utf8, &info), 0);
    EXPECT_EQ(info.st_size, 1);
    qor::uSTRING wide;
    // The wide string is the third way to the file: its characters come from the tagged bytes, so
    // the tag has to be respected here as well.
    wide.assign(ansi);
    EXPECT_EQ(qor::exists(wide), qor::isFile);

    // Omega has no form in Windows-1252, so the new name needs the UTF-8 tag, and the rename has
    // to convert two names with different tags.
    const qor::STRING omega = qor::STRING(dir.root.c_str()) + tagged("/\xCE\xA9.txt", qor::STRING::utf8CharSet);
    EXPECT_EQ(qor::renameFile(ansi, omega), 0);
    EXPECT_TRUE(onDisk(dir / "\xCE\xA9.txt"));
    EXPECT_EQ(qor::exists(ansi), qor::notFound);
    EXPECT_EQ(qor::removeFile(omega), 0);
    EXPECT_FALSE(onDisk(dir / "\xCE\xA9.txt"));
    // The second removal finds nothing, which is reported through errno and not by an exception.
    EXPECT_EQ(qor::removeFile(omega), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(RenameNoReplace, RenamesOnlyWhileTheNewNameIsFree)
{
    // What has the new name: nothing, a file, a folder with a file, an empty folder.
    enum class Target { none, file, folder, emptyFolder };
    // The empty folder is the telling case: a plain rename of a folder replaces an empty folder
    // without any error. The other two targets would make it fail, but not with the same error
    // number on every system.
    for (const Target target : {Target::none, Target::file, Target::folder, Target::emptyFolder}) {
        SCOPED_TRACE(static_cast<int>(target));
        TempFolder dir;
        ASSERT_EQ(::mkdir((dir / "A").c_str(), 0700), 0);
        writeBytes(dir / "A/kept", "a");
        if (target == Target::file)
            writeBytes(dir / "B", "b");
        if (target == Target::folder || target == Target::emptyFolder) {
            ASSERT_EQ(::mkdir((dir / "B").c_str(), 0700), 0);
        }
        if (target == Target::folder)
            writeBytes(dir / "B/own", "b");

        const int result = qor::renameNoReplace((dir / "A").c_str(), (dir / "B").c_str());
        if (target == Target::none) {
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(onDisk(dir / "A"));
            EXPECT_EQ(readBytes(dir / "B/kept"), "a");
            continue;
        }
        // Whatever holds the name, the answer is the same EEXIST, and both sides keep their
        // content.
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(readBytes(dir / "A/kept"), "a");
        if (target == Target::file) {
            EXPECT_EQ(readBytes(dir / "B"), "b");
        } else if (target == Target::folder) {
            EXPECT_EQ(readBytes(dir / "B/own"), "b");
        } else {
            // The file "kept" inside B would mean that A had taken the place of the empty folder.
            EXPECT_FALSE(onDisk(dir / "B/kept"));
        }
    }
}

TEST(FileNames, DescriptorsAreCloseOnExec)
{
    TempFolder dir;
    writeBytes(dir / "f", "abc");
    int fd = qor::openFileHandle((dir / "f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // With this flag a program started through exec does not inherit the descriptor. It has to be
    // there for plain descriptors and for FILE streams alike.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ::close(fd);
    FILE* f = qor::openFile((dir / "f").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(::fcntl(fileno(f), F_GETFD) & FD_CLOEXEC);
    // Four zeroed bytes leave a NUL behind the three that are read, which the text comparison
    // needs.
    char buffer[4] = {};
    EXPECT_EQ(std::fread(buffer, 1, 3, f), 3u);
    EXPECT_STREQ(buffer, "abc");
    std::fclose(f);

    EXPECT_EQ(qor::openFileHandle((dir / "missing").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(qor::openFile((dir / "missing").c_str(), "rb"), nullptr);
}

TEST(Exists, KindsAndPatterns)
{
    TempFolder dir;
    ::mkdir((dir / "d").c_str(), 0777);
    ::mkdir((dir / "d/subfolder").c_str(), 0777);
    writeBytes(dir / "d/a.txt", "a");
    ::symlink("nowhere", (dir / "dangling").c_str());
    struct Case {
        std::string name;
        qor::FileKind kind;
    };
    // Wildcards stand in the last component, match with exact case, and give the kind of what they
    // matched: "sub*" finds a folder. A dangling link counts as a file because the name itself
    // exists, although following it would fail.
    const Case cases[] = {
        {dir / "missing", qor::notFound},
        {dir / "d/a.txt", qor::isFile},
        {dir / "d", qor::isFolder},
        {dir / "d/", qor::isFolder},
        {dir / "d/*.txt", qor::isFile},
        {dir / "d/?.txt", qor::isFile},
        {dir / "d/*.TXT", qor::notFound},
        {dir / "d/sub*", qor::isFolder},
        {dir / "d/*.none", qor::notFound},
        {dir / "missing/*.*", qor::notFound},
        {dir / "dangling", qor::isFile},
        {"", qor::notFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qor::exists(c.name.c_str()), c.kind) << c.name;
}

TEST(AccessFile, FoldersFilesAndModes)
{
    TempFolder dir;
    ::mkdir((dir / "d").c_str(), 0555);
    writeBytes(dir / "f", "abc");
    EXPECT_EQ(qor::accessFile((dir / "d").c_str(), 2), 0);
    // The modes are those of access(): 0 asks for existence, 2 for writing, 4 for reading and 6
    // for both.
    EXPECT_EQ(qor::accessFile((dir / "f").c_str(), 0), 0);
    EXPECT_EQ(qor::accessFile((dir / "f").c_str(), 4), 0);
    EXPECT_EQ(qor::accessFile((dir / "f").c_str(), 6), 0);
    // Testing for write must not change the file.
    EXPECT_EQ(readBytes(dir / "f"), "abc");
    // Clearing errno first makes sure that the ENOENT below comes from this call and not from an
    // earlier one.
    errno = 0;
    EXPECT_EQ(qor::accessFile((dir / "missing").c_str(), 0), -1);
    EXPECT_EQ(errno, ENOENT);
    qor::uSTRING wide;
    wide.assign((dir / "f").c_str());
    EXPECT_EQ(qor::accessFile(wide, 2), 0);
}

TEST(AccessFile, ReadOnlyFileRefusesWrite)
{
    // Root may write whatever the permission bits say, so the refusal can only be seen as an
    // ordinary user. The folder is made inside the function so that it belongs to that user.
    qor_test::asOrdinaryUser([] {
        TempFolder dir;
        writeBytes(dir / "f", "abc");
        ::chmod((dir / "f").c_str(), 0444);
        EXPECT_EQ(qor::accessFile((dir / "f").c_str(), 4), 0);
        errno = 0;
        EXPECT_EQ(qor::accessFile((dir / "f").c_str(), 2), -1);
        EXPECT_EQ(errno, EACCES);
    });
}

// Read-only is the owner's write bit alone: set and cleared without touching the
// other bits, through a link on the file it names; a missing name fails with ENOENT.
TEST(ReadOnly, OwnersWriteBitAlone)
{
    TempFolder dir;
    writeBytes(dir / "f", "abc");
    ::chmod((dir / "f").c_str(), 0664);
    ::symlink((dir / "f").c_str(), (dir / "link").c_str());
    // Reads the mode afresh on each call and drops the file type, leaving the twelve permission
    // and set-id bits.
    const auto mode = [&] {
        struct stat info{};
        ::stat((dir / "f").c_str(), &info);
        return info.st_mode & 07777;
    };
    EXPECT_EQ(qor::setReadOnly((dir / "f").c_str(), true), 0);
    // 0664 without the owner's 0200 is 0464; the group's write bit 0020 stays set, so the file is
    // still writable for the group.
    EXPECT_EQ(mode(), 0464u);
    // The change is made through the link but checked on the file, and it brings back exactly the
    // bit that was cleared.
    EXPECT_EQ(qor::setReadOnly((dir / "link").c_str(), false), 0);
    EXPECT_EQ(mode(), 0664u);
    EXPECT_EQ(qor::setReadOnly((dir / "link").c_str(), true), 0);
    EXPECT_EQ(mode(), 0464u);
    errno = 0;
    EXPECT_EQ(qor::setReadOnly((dir / "missing").c_str(), true), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(SymbolicLinks, TheNameItselfDecides)
{
    TempFolder dir;
    writeBytes(dir / "f", "abc");
    ::mkdir((dir / "d").c_str(), 0755);
    ::symlink((dir / "f").c_str(), (dir / "to file").c_str());
    ::symlink((dir / "d").c_str(), (dir / "to folder").c_str());
    ::symlink((dir / "gone").c_str(), (dir / "dangling").c_str());
    // The link is judged without following it, so a dangling one still counts. "gone" is only the
    // target of that link and does not exist, which gives false like any ordinary file.
    const struct {
        const char* name;
        bool link;
    } cases[] = {{"f", false}, {"d", false}, {"to file", true}, {"to folder", true}, {"dangling", true}, {"gone", false}};
    for (const auto& c : cases)
        EXPECT_EQ(qor::isSymbolicLink((dir / c.name).c_str()), c.link) << c.name;
}

TEST(PathArithmetic, FullPath)
{
    struct Case {
        const char* base;
        const char* relative;
        const char* expected;
    };
    // The base loses everything behind its last '/', then each leading "../" takes one folder
    // away. "/a/b/c.xml" with "../x.xsd" goes from "/a/b/" to "/a/" and ends as "/a/x.xsd". At the
    // root further steps up have no effect, and an empty relative path gives the folder without a
    // final '/'.
    const Case cases[] = {
        {"/a/b/c.xml", "x.xsd", "/a/b/x.xsd"},
        {"/a/b/c.xml", "../x.xsd", "/a/x.xsd"},
        {"/a/b/c.xml", "../../x.xsd", "/x.xsd"},
        {"/a/b/c.xml", "../../../x.xsd", "/x.xsd"},
        {"/a/b/c.xml", "../../../../../x.xsd", "/x.xsd"},
        {"/a/b/c.xml", "/d/x.xsd", "/d/x.xsd"},
        {"/a/b/c.xml", "", "/a/b"},
        {"/a/b/", "x", "/a/b/x"},
        {"", "x.xsd", "x.xsd"},
        // Only leading steps are resolved.
        {"/a/b/c.xml", "./x", "/a/b/./x"},
        {"/a/b/c.xml", "s/../x", "/a/b/s/../x"},
        // A relative base stays relative; a file in the root has the root as folder.
        {"b/c.xml", "x", "b/x"},
        {"c.xml", "x", "x"},
        {"/c.xml", "x", "/x"},
        {"/c.xml", "", "/"},
        // Steps up from a relative base use its folders first, then stay as "../".
        {"b/c.xml", "../x", "x"},
        {"b/c.xml", "../../x", "../x"},
        {"a/b/c.xml", "../x", "a/x"},
        {"a/b/c.xml", "../../../x", "../x"},
        {"c.xml", "../x", "../x"},
        {"b/", "../x", "x"},
        // Steps the base itself takes up are not undone; "." in it steps nowhere.
        {"../c.xml", "../x", "../../x"},
        {"a/../c.xml", "../x", "a/../../x"},
        {"./c.xml", "../x", "../x"},
        {"a/./c.xml", "../x", "x"},
        {"/a/./c.xml", "../x", "/x"},
    };
    // With a relative base the steps that find no folder left must be kept: "b/c.xml" with
    // "../../x" uses up "b/" and leaves "../x". A ".." in the base cannot be taken away like a
    // folder, so "a/../" with one step up becomes "a/../../".
    for (const Case& c : cases)
        EXPECT_STREQ(qor::makeFullPath(c.base, c.relative).getText(), c.expected) << c.base << " + " << c.relative;
}

TEST(PathArithmetic, RelativePath)
{
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    // Leading folders common to both are dropped, and each folder left in the base becomes "../".
    // From "/site/pages/" to "/site/img/logo.png" only "pages/" is left, which gives
    // "../img/logo.png". A path that is relative while the base is absolute comes back unchanged.
    const Case cases[] = {
        {"/site/pages/index.htm", "/site/img/logo.png", "../img/logo.png"},
        {"/site/pages/index.htm", "/site/pages/other.htm", "other.htm"},
        {"/site/pages/index.htm", "/site/pages/sub/x.htm", "sub/x.htm"},
        {"/site/pages/index.htm", "/other/x.htm", "../../other/x.htm"},
        // Components compare exactly.
        {"/site/pages/index.htm", "/SITE/img/logo.png", "../../SITE/img/logo.png"},
        // A component is compared whole, with its '/'.
        {"/site/pages/index.htm", "/site/pagesX/a.htm", "../pagesX/a.htm"},
        {"/site/pages/index.htm", "img/logo.png", "img/logo.png"},
        {"site/index.htm", "site/img/logo.png", "img/logo.png"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(qor::makeRelativePath(c.base, c.path).getText(), c.expected) << c.base << " -> " << c.path;
}

TEST(PathArithmetic, EightBitNamesKeepTheirCharacters)
{
    // Both paths name the same folder, once in Windows-1252 and once in UTF-8. Comparing bytes
    // would find no common folder, so the comparison has to be made on characters.
    const qor::STRING base = tagged("/d\xE9j\xE0/index.htm", qor::STRING::ansiCharSet);
    const qor::STRING path = tagged("/d\xC3\xA9j\xC3\xA0/\xCE\xA9.htm", qor::STRING::utf8CharSet);
    qor::CI_STRING relative = qor::makeRelativePath(base, path);
    EXPECT_EQ(bytes(relative), "\xCE\xA9.htm");
    // The result keeps the tag of the path it was cut from, since Omega would be lost in
    // Windows-1252.
    EXPECT_EQ(relative.getCharSet(), qor::STRING::utf8CharSet);
    qor::CI_STRING full = qor::makeFullPath(base, tagged("\xFC.xsd", qor::STRING::ansiCharSet));
    EXPECT_EQ(bytes(full), "/d\xE9j\xE0/\xFC.xsd");
    EXPECT_EQ(full.getCharSet(), qor::STRING::ansiCharSet);
}

TEST(RealFileName, TakesTheStoredName)
{
    TempFolder dir;
    writeBytes(dir / "ReadMe.txt", "x");
    ::mkdir((dir / "Sub").c_str(), 0777);

    // The path is passed by reference and rewritten: the pattern in its last component gives way
    // to the name found in the folder.
    qor::STRING path((dir / "Read*.txt").c_str());
    EXPECT_EQ(qor::getRealFileName(path), qor::isFile);
    EXPECT_EQ(bytes(path), dir / "ReadMe.txt");

    path = (dir / "S?b").c_str();
    EXPECT_EQ(qor::getRealFileName(path), qor::isFolder);
    EXPECT_EQ(bytes(path), dir / "Sub");

    // A final '/' survives the call, so callers that append a name to the result can rely on it.
    path = (dir / "Sub/").c_str();
    EXPECT_EQ(qor::getRealFileName(path), qor::isFolder);
    EXPECT_EQ(bytes(path), dir / "Sub/");

    path = (dir / "missing.txt").c_str();
    EXPECT_EQ(qor::getRealFileName(path), qor::notFound);
}

TEST(Folders, MakePathCreatesOnlyTheFolders)
{
    TempFolder dir;
    // The last component is taken as a file name and not created; only a final '/', as used below,
    // makes it a folder too.
    qor::makePath((dir / "x/y/z.txt").c_str());
    struct stat info;
    ASSERT_EQ(::stat((dir / "x/y").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_FALSE(onDisk(dir / "x/y/z.txt"));
    // Existing folders and a final '/' are fine.
    qor::makePath((dir / "x/y/w/").c_str());
    EXPECT_EQ(qor::exists((dir / "x/y/w").c_str()), qor::isFolder);
    // A file in the way is not reported: the caller learns of it when writing.
    writeBytes(dir / "file", "");
    EXPECT_NO_THROW(qor::makePath((dir / "file/a/b").c_str()));
}

TEST(Folders, MakeDirectoryAndItsError)
{
    TempFolder dir;
    const std::string path = dir / "new";
    qor::makeDirectory(path.c_str());
    EXPECT_EQ(qor::exists(path.c_str()), qor::isFolder);
    // Unlike makePath, this function treats an existing folder as an error.
    EXPECT_EQ(outcome([&] { qor::makeDirectory(path.c_str()); }),
              "MakeDirectoryError: Directory Creation Failed: " + path + ": Caused by: " + std::strerror(EEXIST));
    // The parent "a" is missing, and it is not created on the way.
    EXPECT_THROW(qor::makeDirectory((dir / "a/b").c_str()), qor::MakeDirectoryError);
}

TEST(Folders, MakeDirectoryWithModeGivesExactlyTheModeWhateverTheUmask)
{
    {
        // The outer mask of 0 keeps the helpers free of the masks under test, and the scope ends
        // with the mask that was there before.
        ScopedUmask umask(0);
        for (const mode_t mode : {mode_t{0700}, mode_t{02770}, mode_t{03770}, mode_t{0755}, mode_t{01777}}) {
            for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
                // The trace shows the modes in decimal: 448 stands for 0700 and 18 for 022.
                SCOPED_TRACE(std::to_string(mode) + " under " + std::to_string(mask));
                TempFolder dir;
                const std::string path = dir / "new";
                // The mask is in force for the one call only. A plain mkdir with 0755 under 077
                // would give 0700, so the exact mode cannot come from mkdir's argument alone.
                umask.set(mask);
                EXPECT_TRUE(qor::makeDirectoryWithMode(path.c_str(), mode));
                umask.set(0);
                struct stat info;
                // lstat does not follow links, so a link to a folder could not pass for the new
                // folder.
                ASSERT_EQ(::lstat(path.c_str(), &info), 0);
                EXPECT_TRUE(S_ISDIR(info.st_mode));
                EXPECT_EQ(info.st_mode & 07777, mode);
            }
        }
    }

    // Whatever has the name stays as it is; a link there is not followed.
    TempFolder dir;
    const std::string there = dir / "there";
    ASSERT_EQ(::mkdir(there.c_str(), 0751), 0);
    // The umask of the test run may have taken bits from the mkdir above, and the later check
    // needs exactly 0751.
    ASSERT_EQ(::chmod(there.c_str(), 0751), 0);
    ASSERT_EQ(::symlink(there.c_str(), (dir / "link").c_str()), 0);
    writeBytes(dir / "file", "");
    // A name already taken gives false and no exception, even if a folder has it, so a caller can
    // tell "already there" from a real failure.
    for (const char* name : {"there", "link", "file"})
        EXPECT_FALSE(qor::makeDirectoryWithMode((dir / name).c_str(), 02770)) << name;
    struct stat info;
    ASSERT_EQ(::stat(there.c_str(), &info), 0);
    // Had the link been followed, or the existing folder adjusted, the mode would now be 02770.
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    const std::string deep = dir / "a/b";
    EXPECT_EQ(outcome([&] { qor::makeDirectoryWithMode(deep.c_str(), 0700); }),
              "MakeDirectoryError: Directory Creation Failed: " + deep + ": Caused by: " + std::strerror(ENOENT));
}

TEST(FileTimes, SetTimesAreSeenThroughStat)
{
    TempFolder dir;
    writeBytes(dir / "f", "abc");
    // The first value is the time of last access, the second that of last modification, both in
    // seconds since 1970.
    const int32_t times[2] = {1000000000, 1200000000};
    EXPECT_EQ(qor::setFileTimes((dir / "f").c_str(), times), 0);
    struct stat info;
    ASSERT_EQ(::stat((dir / "f").c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 0);

    // Negative values lie before 1970: one day, and 365 days. Read as unsigned, -31536000 would
    // become 4263431296, a time after the year 2100.
    const int32_t before1970[2] = {-86400, -31536000};
    qor::uSTRING wide;
    wide.assign((dir / "f").c_str());
    EXPECT_EQ(qor::setFileTimes(wide, before1970), 0);
    ASSERT_EQ(::stat((dir / "f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, -31536000);

    errno = 0;
    EXPECT_EQ(qor::setFileTimes((dir / "missing").c_str(), times), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileModes, SetModeAndTheCreationMask)
{
    TempFolder dir;
    writeBytes(dir / "f", "x");
    // The read-only mode stands in the middle on purpose for the check: changing the mode depends
    // on owning the file, not on its write bit, so 0600 must still succeed after 0444.
    for (const mode_t mode : {mode_t{0755}, mode_t{0444}, mode_t{0600}}) {
        EXPECT_EQ(qor::setFileMode((dir / "f").c_str(), mode), 0);
        struct stat info;
        ASSERT_EQ(::stat((dir / "f").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
    EXPECT_EQ(qor::setFileMode((dir / "missing").c_str(), 0644), -1);

    mode_t saved;
    {
        // The mask that was in force before is noted here, to be compared after the scope has put
        // it back.
        const ScopedUmask umask(027);
        saved = umask.before();
        EXPECT_EQ(qor::fileCreationMask(), mode_t{027});
    }
    // umask() tells the current mask only by setting another one, so a function that reads it this
    // way has to restore it.
    EXPECT_EQ(qor::fileCreationMask(), saved) << "reading the mask leaves it as it was";
}

// Space taken ahead for a file written in pieces holds blocks only: the file is
// exactly what was written, whether fewer bytes came or none; where the file system
// takes blocks ahead, the new file holds them before the writes and gives back what
// the writes left once it is committed.
TEST(ReplacingFile, ReservedSpaceIsNeverPartOfTheFile)
{
    TempFolder dir;
    const uint64_t reserved = uint64_t{1} << 20;
    bool takesBlocksAhead = false;
    {
        // Finds out whether this file system can take blocks ahead without changing the file size.
        // The probe has to be gone before the loop below, which takes any entry other than the
        // target for the new file.
        const int probe = ::open((dir / "probe").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(probe, 0);
        takesBlocksAhead = ::fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(reserved)) == 0;
        ::close(probe);
        ::unlink((dir / "probe").c_str());
    }
    for (const std::string& written : {std::string("ten bytes."), std::string()}) {
        SCOPED_TRACE(written.size());
        const std::string target = dir / "target";
        writeBytes(target, "the old file");
        {
            // The new content is gathered in a separate file in the same folder, and the target
            // gets it with commit.
            qor::ReplacingFile file(target.c_str(), 0600);
            file.reserve(reserved);
            if (takesBlocksAhead) {
                struct stat info{};
                // The name of the new file is not known here, so it is found as the entry that is
                // not the target.
                for (const auto& entry : std::filesystem::directory_iterator(dir.root)) {
                    if (entry.path() != target) {
                        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
                    }
                }
                EXPECT_EQ(info.st_size, 0);
                // st_blocks counts units of 512 bytes, so the reserved 1048576 bytes show as at
                // least 2048 of them, while the size is still 0.
                EXPECT_GE(static_cast<uint64_t>(info.st_blocks) * 512, reserved) << "no blocks taken ahead";
            }
            file.write(written.data(), written.size());
            file.commit();
        }
        EXPECT_EQ(readBytes(target), written);
        struct stat info{};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        // The size alone would not reveal blocks still held behind the end of the file, so the
        // blocks are counted again. Ten bytes need far less than the reserved megabyte.
        EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, reserved) << "the blocks left stay taken";
    }
}

TEST(UserFolders, AppDataFollowsXdg)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute XDG_DATA_HOME wins and loses its final '/'. If it is unset, empty or relative,
    // ".local/share" below HOME is used, with one '/' between them even for "/home/u/". Without
    // either variable the result is empty.
    const Case cases[] = {
        {"/data/home", "/home/u", "/data/home"},
        {"/data/home/", "/home/u", "/data/home"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"", "/home/u/", "/home/u/.local/share"},
        {"relative/ignored", "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // A null value stands for an unset variable. Both variables are set for every case, so
        // that the user's own environment has no influence on the result.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_STREQ(qor::getAppDataFolder().getText(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    EXPECT_TRUE(qor::getShellFolder("Desktop").isEmpty());
}

} // namespace
