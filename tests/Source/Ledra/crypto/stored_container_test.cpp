// Stored containers of encrypted files: a block-form container the program wrote before
// containers were authenticated still opens, the next version is authenticated, and a
// stored container that is not what its row vouches for is refused by its checksum on
// every way out, leaving the target as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/crypto/crypto_file.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/binary_file.h"
#include "tests/Source/Ledra/crypto/crypto_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::CryptoShared;
using qor::STRING;

const std::string fixtures = LEDRA_CRYPTO_FIXTURES;

std::string le(uint64_t value, int width)
{
    std::string out;
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

uint64_t readLe(const std::string& bytes, std::size_t at, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

struct Damage {
    std::string what;
    std::string bytes;
};

// The damages of a container's bytes that apply to its form: the block form's content
// starts at 38 behind its length at 30; the authenticated form's at 50 behind the
// nonce at 30 and its length at 42, with the tag behind the content.
std::vector<Damage> damagesOf(const std::string& good)
{
    const bool authenticated = readLe(good, 12, 2) == CryptoShared::authenticatedVersion;
    const std::size_t lengthAt = authenticated ? 42 : 30;
    const std::size_t contentAt = lengthAt + 8;
    const std::size_t n = readLe(good, lengthAt, 8);
    const std::size_t plain = readLe(good, 26, 4);
    const std::size_t contentEnd = contentAt + n;
    const std::size_t tableAt = contentEnd + (authenticated ? CryptoShared::tagSize : 0);
    const auto changed = [&](std::size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    const auto withField = [](std::string bytes, std::size_t at, uint64_t value, int width) {
        return bytes.replace(at, static_cast<std::size_t>(width), le(value, width));
    };
    std::string swapped = good;
    swapped.replace(contentAt, 16, good.substr(contentAt + 16, 16));
    swapped.replace(contentAt + 16, 16, good.substr(contentAt, 16));
    std::string cut = good;
    cut.erase(contentEnd - 32, 32);
    cut = withField(withField(cut, 26, plain - 32, 4), lengthAt, n - 32, 8);

    std::vector<Damage> damages = {
        {"first block", changed(contentAt)},
        {"middle block", changed(contentAt + n / 2)},
        {"last block", changed(contentEnd - 1)},
        {"two blocks swapped", swapped},
        {"last blocks cut, lengths matching", cut},
        {"plain length lowered", withField(good, 26, plain - 1, 4)},
        {"plain length raised", withField(good, 26, plain + 1, 4)},
        {"key entry", changed(tableAt + 8 + 8 + 5 + 8 + 10)}, // alice's wrapped key
        {"header version", withField(good, 12, authenticated ? 1 : 2, 2)},
    };
    if (authenticated) {
        damages.push_back({"tag", changed(contentEnd + 3)});
        damages.push_back({"nonce", changed(30)});
    }
    return damages;
}

class StoredContainers : public CryptoRows {
protected:
    void SetUp() override
    {
        CryptoRows::SetUp();
        if (IsSkipped())
            return;
        // Alice and bob with the pairs the kept container was made for.
        for (const char* name : {"alice", "bob"}) {
            pairs[name] = fixtures + "/" + name;
            publish(name);
        }
        actAs(1);
    }

    // A file whose version 2 is the kept block-form container, stored as it is.
    CryptoPointer fileWithKeptContainer()
    {
        const CryptoPointer file = newCryptoFile("report-v1.txt", mapped->ID, source("report-v1.txt", "first"));
        CryptoShared kept;
        readContainer((fixtures + "/report-v1.txt.crypted").c_str(), kept);
        EXPECT_EQ(kept.version, CryptoShared::blockVersion);
        file->addContainerVersion(kept, "");
        EXPECT_EQ(*storedBytes(storageOf(file->fileId, 2)), readBytes(fixtures + "/report-v1.txt.crypted"))
            << "the kept container is stored byte for byte";
        return file;
    }

    std::string storedPathOf(THE_CRYPTO_FILE& file, int version) const { return bytes(getStoragePath(file, version)); }
};

TEST_P(StoredContainers, KeptBlockFormContainerOpensAndTheNextVersionIsAuthenticated)
{
    const CryptoPointer file = fileWithKeptContainer();
    addAcl(file->ID, 2, ItemPermission::all); // bob may read and add versions
    const std::string text = readBytes(fixtures + "/report-v1.txt");
    EXPECT_EQ(decryptedVersion(*file, 2), text);
    actAs(2);
    EXPECT_EQ(decryptedVersion(*file, 2), text);

    // Bob stores the next version: authenticated, for both recipients, under a key of
    // its own.
    file->addVersion(source("report-v1.txt", text + " and bob's line").c_str(), "");
    const std::string stored = *storedBytes(storageOf(file->fileId, 3));
    EXPECT_EQ(readLe(stored, 12, 2), CryptoShared::authenticatedVersion);
    EXPECT_EQ(recipientsOf(*file, 3), "alice,bob");
    EXPECT_NE(entryOf(*file, 3, "alice"), entryOf(*file, 2, "alice"));
    EXPECT_EQ(decryptedVersion(*file, 3), text + " and bob's line");
    actAs(1);
    EXPECT_EQ(decryptedVersion(*file, 3), text + " and bob's line");
    EXPECT_EQ(decryptedVersion(*file, 2), text);
}

// One stored container of each form, damaged each way that applies: Download, Check Out
// and Open fail by the checksum and leave the working copy and the target as they were.
TEST_P(StoredContainers, DamagedStoredContainerFailsByItsChecksumOnEveryWayOut)
{
    const CryptoPointer file = fileWithKeptContainer();
    std::vector<std::string> opened;
    openFileInstalled.emplace([&](const STRING& path) { opened.push_back(bytes(path)); });
    const std::string workingCopy = local + "/report-v1.txt";
    const std::string download = work / "download.txt";
    for (const int version : {2, 3}) {
        if (version == 3)
            file->addVersion(source("report-v1.txt", readBytes(fixtures + "/report-v1.txt")).c_str(), "");
        const std::string stored = storedPathOf(*file, version);
        const std::string good = readBytes(stored);
        const std::string refused = "BadChecksumError: Bad checksum " + stored;
        for (const Damage& damage : damagesOf(good)) {
            SCOPED_TRACE(std::to_string(version) + ": " + damage.what);
            ASSERT_NE(damage.bytes, good);
            std::filesystem::permissions(stored, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
            writeBytes(stored, damage.bytes);
            writeBytes(workingCopy, "the user's working copy");
            writeBytes(download, "the download target as it was");
            ScriptedUser user;
            user.answerYes = true; // the working copy may be replaced

            EXPECT_EQ(result([&] { file->writeVersionToFile(0, false, download.c_str()); }), refused) << "Download";
            EXPECT_EQ(result([&] { file->reserve(0); }), refused) << "Check Out";
            EXPECT_EQ(file->reservedBy, 0);
            EXPECT_EQ(result([&] { file->open(); }), refused) << "Open";
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(readBytes(workingCopy), "the user's working copy");
            EXPECT_EQ(readBytes(download), "the download target as it was");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local), std::filesystem::directory_iterator()),
                      1)
                << "a file was left beside the working copy";
        }
        writeBytes(stored, good);
        EXPECT_EQ(result([&] { file->writeVersionToFile(0, false, download.c_str()); }), "ok");
        EXPECT_EQ(readBytes(download), readBytes(fixtures + "/report-v1.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StoredContainers, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
