// What the copies out of the storage folder check, on both engines: a stored file
// damaged behind the repository's back (cut short, emptied, a byte changed, a folder
// or a link to other bytes in its place) is never handed out as a version, by any way
// a version leaves the storage folder, and the target it would have replaced stays.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
namespace fs = std::filesystem;

// The content has 40 characters, and tests below depend on this: half of it is 20, and the byte
// that gets changed is at index 5.
constexpr const char* storedContent = "the version as it was stored, 0123456789";
// Holds the first 20 characters, "the version as it wa". It is an object of the whole program, so
// the pointer taken from it for the table of cases stays valid.
const std::string firstHalf(storedContent, std::string(storedContent).size() / 2);

// The last value cuts the file just as cutToHalf does; what sets it apart is the checksum the test
// removes from the row beforehand.
enum class Damage { none, cutToHalf, emptied, oneByteChanged, folder, linkToOtherBytes, noChecksumCutToHalf };

// How a version leaves the storage folder.
enum class Way { versionFile, download, reserve, cancel };

// Stores files with one known version and then changes the stored bytes directly on disk, so the
// database row goes on describing the file as it was before the damage.
class StoredCopies : public FileRows {
protected:
    // A file below the mapped folder whose one version holds storedContent.
    FilePointer storedFile(const std::string& name)
    {
        return newFile(name.c_str(), mapped->ID, source(name, storedContent));
    }
    // The absolute path of the stored file of the file's version 1.
    std::string storedPathOf(const THE_FILE& file) const
    {
        // storageOf gives the storage id as text. The path comes from that id and not from the
        // file's name.
        return root + "/" + bytes(storageRelativePath(std::stoi(storageOf(file.fileId, 1))));
    }

    // Damages the stored file as the case says; a row without checksum is made before.
    void damage(const std::string& stored, Damage how) const
    {
        switch (how) {
        case Damage::none:
            return;
        case Damage::cutToHalf:
            fs::resize_file(stored, firstHalf.size());
            return;
        case Damage::emptied:
            fs::resize_file(stored, 0);
            return;
        case Damage::oneByteChanged: {
            std::string changed = storedContent;
            // Flipping this bit turns the e of "version" into E. The length stays 40, so a check
            // of the size alone would not notice.
            changed[5] ^= 0x20;
            writeBytes(stored, changed);
            return;
        }
        case Damage::folder:
            // The path has to be free first, since a folder cannot be created where a file lies.
            // The right bytes are put inside the folder, so the case also shows that they do not
            // count there.
            fs::remove(stored);
            fs::create_directory(stored);
            writeBytes(stored + "/inside", storedContent);
            return;
        case Damage::linkToOtherBytes:
            fs::remove(stored);
            writeBytes(work / "other.bin", "other bytes of another file");
            // The link leads to a readable file, so opening the stored path succeeds and only the
            // content tells that it is the wrong one.
            fs::create_symlink(work / "other.bin", stored);
            return;
        case Damage::noChecksumCutToHalf:
            fs::resize_file(stored, firstHalf.size());
            return;
        }
    }
};

// Reads the owner's write bit instead of trying to open the file, because root can write to a
// read-only file too. A missing path counts as not writable.
bool isWritable(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

// Runs 4 ways with 7 states of the stored file, each with and without a target in place: 56 cases.
// A damaged file has to give the same error by every way and leave the target, its folder and the
// reservation as they were.
TEST_P(StoredCopies, ADamagedStoredFileIsNeverHandedOutAsAVersion)
{
    // The last entry is the exception: a row without checksum has nothing to compare the bytes
    // with, so the cut file is copied and the target holds its 20 characters.
    const struct {
        const char* label;
        Damage damage;
        const char* copied; // what the target then holds; null: the copy fails
    } damages[] = {
        {"intact", Damage::none, storedContent},
        {"cut to half", Damage::cutToHalf, nullptr},
        {"emptied", Damage::emptied, nullptr},
        {"one byte changed", Damage::oneByteChanged, nullptr},
        {"a folder in its place", Damage::folder, nullptr},
        {"a link to other bytes in its place", Damage::linkToOtherBytes, nullptr},
        {"cut to half, in a row without checksum", Damage::noChecksumCutToHalf, firstHalf.c_str()},
    };
    const struct {
        const char* label;
        Way way;
    } ways[] = {
        {"a numbered version written out", Way::versionFile},
        {"the current version downloaded", Way::download},
        {"reserving", Way::reserve},
        {"cancelling", Way::cancel},
    };
    // The download target lies in this folder, which has to be there before the first file is
    // written or listed in it.
    fs::create_directories(work / "downloads");
    int n = 0;
    for (const auto& way : ways) {
        for (const auto& d : damages) {
            for (const bool targetThere : {false, true}) {
                SCOPED_TRACE(std::string(way.label) + ", stored file " + d.label +
                             (targetThere ? ", over an existing target" : ", no target yet"));
                // A new name for each case, f1.doc to f56.doc, so none inherits a working copy, a
                // reservation or damage from an earlier one.
                const std::string name = "f" + std::to_string(++n) + ".doc";
                const FilePointer file = storedFile(name);
                if (d.damage == Damage::noChecksumCutToHalf)
                    run("update i_storage set md5_checksum = NULL where id = " + storageOf(file->fileId, 1));
                ScriptedUser user;
                user.answerYes = true; // the working copy's changes may go
                std::string target = local + "/" + name; // the working copy
                if (way.way == Way::versionFile)
                    target = local + "/out-" + name;
                else if (way.way == Way::download)
                    target = work / ("downloads/" + name);
                // Only a reserved file can be cancelled, and reserving needs the intact stored
                // file, so this comes before the damage. The working copy is then removed, so that
                // the case without a target really starts without one.
                if (way.way == Way::cancel) {
                    file->reserve(0);
                    file->save();
                    fs::remove(target);
                }
                if (targetThere) {
                    writeBytes(target, "the target as it was");
                    // A read-only copy holds nothing of the user's: reserving replaces it
                    // without a question.
                    if (way.way == Way::reserve)
                        ::chmod(target.c_str(), 0444);
                }
                // The path is taken while all is well, as the expected error message has to
                // contain it.
                const std::string stored = storedPathOf(*file);
                damage(stored, d.damage);
                // Listed after the target and the damage are in place, so a difference later can
                // only come from the copy being tested.
                const std::vector<std::string> before = filesBelow(fs::path(target).parent_path());

                const std::string result = outcome([&] {
                    switch (way.way) {
                    case Way::versionFile:
                        file->writeVersionToFile(1, false, target.c_str());
                        break;
                    case Way::download:
                        // Version 0 stands for the current version here, while diffVersions below
                        // takes 0 for the working copy. With one version stored, both ways read
                        // the same bytes.
                        file->writeVersionToFile(0, false, target.c_str());
                        break;
                    case Way::reserve:
                        file->reserve(0);
                        break;
                    case Way::cancel:
                        file->cancelReservation();
                        break;
                    }
                });

                if (d.copied) {
                    EXPECT_EQ(result, "ok");
                    EXPECT_EQ(contentOf(target), d.copied);
                    continue;
                }
                // A folder or a link is reported with the same error as wrong bytes, and the
                // message names the stored path, not the target.
                EXPECT_EQ(result, "BadChecksumError: Bad checksum " + stored);
                // contentOf gives no value for a missing file, so without a target the failed copy
                // must not even leave an empty one.
                EXPECT_EQ(contentOf(target), targetThere ? std::optional<std::string>("the target as it was")
                                                         : std::nullopt);
                EXPECT_EQ(filesBelow(fs::path(target).parent_path()), before) << "no partial copy";
                if (way.way == Way::reserve) {
                    EXPECT_EQ(file->reservedBy, 0) << "not reserved";
                    if (targetThere) {
                        EXPECT_FALSE(isWritable(target)) << "still read-only";
                    }
                }
                if (way.way == Way::cancel) {
                    // The same user made and reserved the file, so CREATEDBY is the one expected
                    // to hold it still.
                    EXPECT_EQ(file->reservedBy, file->CREATEDBY) << "still reserved";
                }
            }
        }
    }
}

TEST_P(StoredCopies, AComparisonMeetsADamagedStoredFileToo)
{
    const FilePointer file = storedFile("offer.doc");
    file->addVersion(source("second.doc", "a second version").c_str(), "");
    // The working copy holds what version 1 held before the damage, so the error below comes from
    // the stored file and not from a difference between the two.
    writeBytes(local + "/offer.doc", storedContent);
    const std::string stored = storedPathOf(*file);
    // Only version 1 is damaged, since storedPathOf looks at no other. It is then compared from
    // both sides, as first and as second argument; the last comparison does not need it and
    // succeeds.
    damage(stored, Damage::oneByteChanged);
    const std::string bad = "BadChecksumError: Bad checksum " + stored;
    EXPECT_EQ(outcome([&] { file->diffVersions(1, 2); }), bad);
    EXPECT_EQ(outcome([&] { file->diffVersions(2, 1); }), bad);
    EXPECT_EQ(outcome([&] { file->diffVersions(1, 0); }), bad) << "against the working copy";
    EXPECT_EQ(outcome([&] { file->diffVersions(2, 0); }), "ok") << "version 2 is intact";
}

// Small files take the digest in the copying thread, large ones on a thread of their
// own: either way a changed byte is found, at the start or in the last block.
TEST_P(StoredCopies, AChangedByteIsFoundInSmallAndLargeStoredFiles)
{
    // The largest size is 5242883 bytes, three more than 5 MiB. Being odd, it is no multiple of an
    // even block size, so the last block is only partly filled.
    for (const std::size_t size : {std::size_t{100}, std::size_t{1024 * 1024}, std::size_t{5 * 1024 * 1024 + 3}}) {
        for (const bool changed : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (changed ? ", changed" : ", intact"));
            std::string content(size, 'x');
            for (std::size_t i = 0; i < size; ++i)
                content[i] = static_cast<char>('a' + (i * 31) % 26);
            const std::string name = "big" + std::to_string(size) + (changed ? "c" : "i") + ".bin";
            const FilePointer file = newFile(name.c_str(), mapped->ID, source(name, content));
            const std::string stored = storedPathOf(*file);
            if (changed) {
                std::string damaged = content;
                // The last byte but one changes to a capital and the length stays. In the largest
                // file that is index 5242881, among the three bytes behind the full 5 MiB.
                damaged[size - 2] ^= 0x20;
                writeBytes(stored, damaged);
            }
            const std::string target = work / ("out-" + name);
            const std::string result = outcome([&] { file->writeVersionToFile(1, false, target.c_str()); });
            EXPECT_EQ(result, changed ? "BadChecksumError: Bad checksum " + stored : "ok");
            const std::optional<std::string> copied = contentOf(target);
            EXPECT_EQ(copied.has_value(), !changed);
            if (copied) {
                // Compared inside EXPECT_TRUE so that a difference does not print megabytes of
                // content.
                EXPECT_TRUE(*copied == content);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StoredCopies, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
