// The remote encrypted file against the test service: what its uploads hold, what its
// downloads leave and where, the reservation's plain working copy, and that a failure
// uploads nothing.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QListWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Source/Ledra/client/crypto/crypto_keys_form.h"
#include "Source/Ledra/crypto/plain_copies.h"
#include "Source/Ledra/crypto/remote/remote_crypto_file.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/file.h"
#include "tests/Source/Ledra/crypto/crypto_rows.h"
#include "tests/support/installed_server_list.h"
#include "tests/support/remote_service.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::CryptoShared;
using qor::STRING;
using remote_test::LoggedRequest;
using remote_test::TestService;

constexpr int serverId = 7;
constexpr int64_t versionTime = 1700000000;
const std::string marker = "ZEBRAFISH-7731";

struct FileState {
    mode_t mode = 0;
    int64_t mtime = -1;
};
FileState stateOf(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {info.st_mode & 07777, info.st_mtim.tv_sec};
}

// Encrypted files below a top-level remote folder mapped to the fixture's local
// directory.
class RemoteCryptoFiles : public CryptoRows {
protected:
    void SetUp() override
    {
        CryptoRows::SetUp();
        if (IsSkipped())
            return;
        servers.emplace(connection(), serverId, service.base());
        mirror = createItemOfType(ItemKind::remoteFolder, 0);
        dynamic_cast<THE_REMOTE_FOLDER&>(*mirror).setup("mirror", "", getCompanyVolume().get(), (local + "/").c_str(),
                                                         1, serverId);
        mirror->save();
    }
    void TearDown() override
    {
        servers.reset();
        CryptoRows::TearDown();
    }

    // A new remote encrypted file made through its factory's create dialog, its first
    // version the local file of that content (with the version time).
    THE_REMOTE_CRYPTO_FILE& newFile(const std::string& name, const std::string& content)
    {
        struct Dialog : FileCreateDialog {
            STRING getName() const override { return name.c_str(); }
            STRING getDescription() const override { return ""; }
            STRING getFilePath() const override { return path.c_str(); }
            ItemPointer getTemplate() const override { return nullptr; }
            bool getReserve() const override { return false; }
            std::string name;
            std::string path;
        } dialog;
        dialog.name = name;
        dialog.path = sourceAt(name, content);
        const FileCreateFormInstaller installed(&dialog);
        const FACTORY_BASE* factory = findFactory(ItemKind::remoteEncryptedFile);
        EXPECT_TRUE(factory->acceptsParent(mirror.get()));
        EXPECT_EQ(std::string(factory->getKindName()), "Remote Encrypted File");
        const ItemPointer item = factory->createWithDialog(mirror.get());
        auto* file = dynamic_cast<THE_REMOTE_CRYPTO_FILE*>(item.get());
        EXPECT_NE(file, nullptr);
        made.push_back(item);
        return *file;
    }
    std::string sourceAt(const std::string& name, const std::string& content) const
    {
        const std::string path = source(name, content);
        const int64_t times[2] = {versionTime, versionTime};
        qor::setFileTimes(STRING(path.c_str()), times);
        return path;
    }

    // The requests since the last call whose body names the operation.
    std::vector<std::string> requestsOf(const std::string& operation)
    {
        const std::vector<std::string> all = service.requests();
        std::vector<std::string> found;
        for (std::size_t i = seen; i < all.size(); ++i)
            if (LoggedRequest(all[i]).body.find("<" + operation) != std::string::npos)
                found.push_back(LoggedRequest(all[i]).body);
        seen = all.size();
        return found;
    }
    static std::string field(const std::string& body, const std::string& name)
    {
        std::smatch found;
        const std::regex pattern("<" + name + "[^>]*>([^<]*)</" + name + ">");
        return std::regex_search(body, found, pattern) ? found[1].str() : std::string("(none)");
    }
    // The bytes of the last upload since the last look.
    std::string lastUpload()
    {
        const std::vector<std::string> uploads = requestsOf("sAddVersion");
        if (uploads.empty())
            return "(no upload)";
        return QByteArray::fromBase64(QByteArray::fromStdString(field(uploads.back(), "encodedData"))).toStdString();
    }
    // The recipients of a container's bytes, "a,b".
    std::string recipientsIn(const std::string& container) const
    {
        const std::string path = work / "upload.crypted";
        writeBytes(path, container);
        CryptoShared read;
        qor::readFromBinaryFile(path.c_str(), read, CryptoShared::fileMagic, CryptoShared::fileVersion);
        std::string list;
        for (uint32_t i = 0; i < read.keys.size(); ++i)
            list += (i ? "," : "") + bytes(read.keys[i].key);
        return list;
    }

    TestService service;
    std::optional<InstalledServerList> servers;
    ItemPointer mirror;
    std::vector<ItemPointer> made;
    std::size_t seen = 0;
};

// Made through the factory: the server knows it as an encrypted file, the upload is a
// container for the creator, and a remote folder lists it as its kind again.
TEST_P(RemoteCryptoFiles, UploadsAContainerAndIsListedAsItsKind)
{
    THE_REMOTE_CRYPTO_FILE& file = newFile("a.txt", "a " + marker + " 1");
    const std::vector<std::string> updates = requestsOf("sUpdateItem");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(field(updates[0], "item_type"), "28") << updates[0];
    seen = 0;
    const std::vector<std::string> uploads = requestsOf("sAddVersion");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(field(uploads[0], "mimeType").rfind("text/", 0), std::string::npos) << field(uploads[0], "mimeType");
    EXPECT_EQ(field(uploads[0], "modTime"), std::to_string(versionTime));
    const std::string container = QByteArray::fromBase64(QByteArray::fromStdString(field(uploads[0], "encodedData"))).toStdString();
    EXPECT_EQ(container.substr(0, 4), "rCdL"); // 72 43 64 4C
    EXPECT_EQ(container.find(marker), std::string::npos);
    EXPECT_EQ(recipientsIn(container), "alice");
    EXPECT_EQ(bytes(file.getFileName()), "a.txt.crypted");

    resetItemCache(nullptr);
    const ItemPointer again = loadItem(mirror->ID);
    again->loadChildren();
    ASSERT_EQ(again->children.size(), 1u);
    EXPECT_EQ(again->children[0]->getKind(), ItemKind::remoteEncryptedFile);
    EXPECT_NE(dynamic_cast<THE_REMOTE_CRYPTO_FILE*>(again->children[0].get()), nullptr);
}

// The current version decrypted into the working copy carries the remote version's
// time; an explicit target loses ".crypted"; an older version without target goes to
// the process's plain-copy folder.
TEST_P(RemoteCryptoFiles, DecryptedCopiesGoWhereAskedWithTheVersionsTime)
{
    THE_REMOTE_CRYPTO_FILE& file = newFile("a.txt", "first");
    file.addVersion(sourceAt("a.txt", "second").c_str(), "");
    const std::string copy = local + "/a.txt";
    EXPECT_EQ(bytes(file.writeVersionToFile(0, true, "")), copy);
    EXPECT_EQ(readBytes(copy), "second");
    EXPECT_EQ(stateOf(copy).mode, 0400u);
    EXPECT_EQ(stateOf(copy).mtime, versionTime);

    const std::string target = work / "out.txt";
    EXPECT_EQ(bytes(file.writeVersionToFile(0, false, (target + ".crypted").c_str())), target);
    EXPECT_EQ(readBytes(target), "second");
    EXPECT_FALSE(std::filesystem::exists(target + ".crypted"));

    const std::string older = bytes(file.writeVersionToFile(1, false, ""));
    EXPECT_EQ(older.rfind(bytes(plainCopyFolder()), 0), 0u) << older;
    EXPECT_EQ(readBytes(older), "first");
    EXPECT_EQ(stateOf(older).mode, 0600u);
}

// A recipient's version keeps the other entries byte for byte; a non-recipient's is
// his alone.
TEST_P(RemoteCryptoFiles, RecipientsCarryOverOnlyFromARecipient)
{
    THE_REMOTE_CRYPTO_FILE& file = newFile("a.txt", "one");
    // Bob joins as the keys dialog would have him: a version of the same content.
    CryptoShared shared;
    {
        const std::string path = work / "shared.crypted";
        file.writeVersionToFile(0, false, (work / "plain.txt").c_str());
        shared.encryptFile((work / "plain.txt").c_str());
        for (const char* name : {"alice", "bob"}) {
            qor::CryptoRSA key(publishedKeyBase(name), true);
            shared.addRecipient(name, key);
        }
        shared.seal();
        qor::writeToBinaryFile(STRING(path.c_str()), shared, CryptoShared::fileMagic, CryptoShared::fileVersion,
                               CryptoShared::safeSaveMode);
        qor::ArrayOfData content;
        content.readFromFile(path.c_str());
        LedraService direct(STRING(service.wsdlUrl().c_str()), STRING(), STRING());
        direct.sAddVersion(file.record.id, "application/octet-stream", "", content, static_cast<int32_t>(versionTime));
        file.currentVersion.id = 0; // asked again at the next use
    }
    requestsOf("sAddVersion");
    file.addVersion(sourceAt("a.txt", "two").c_str(), "");
    const std::string second = lastUpload();
    EXPECT_EQ(recipientsIn(second), "alice,bob");
    actAs(2);
    EXPECT_EQ(bytes(file.writeVersionToFile(0, false, (work / "bob.txt").c_str())), work / "bob.txt");
    EXPECT_EQ(readBytes(work / "bob.txt"), "two");

    addUser(3, "carol");
    actAs(3);
    file.addVersion(sourceAt("a.txt", "carol's").c_str(), "");
    EXPECT_EQ(recipientsIn(lastUpload()), "carol");
    actAs(1);
    EXPECT_EQ(result([&] { file.writeVersionToFile(0, false, (work / "alice.txt").c_str()); }), "BadKeyError: Bad Key");
    EXPECT_FALSE(std::filesystem::exists(work / "alice.txt"));
}

// Each failure while adding a version uploads nothing and leaves no scratch folder.
TEST_P(RemoteCryptoFiles, FailedAddUploadsNothing)
{
    THE_REMOTE_CRYPTO_FILE& file = newFile("a.txt", "one");
    protectPrivateKey("secret");
    const struct {
        const char* name;
        std::optional<std::string> password;
        bool withoutPublishedKey;
        bool downloadFails;
        const char* expected;
    } cases[] = {
        {"cancel", std::nullopt, false, false, "SilentAbort: Canceled"},
        {"wrong password", std::string("wrong"), false, false, "BadKeyError: Bad Key"},
        {"download fails", std::string("secret"), false, true, "LibraryException: Download failed: 404 Not Found"},
        {"no published key", std::string("secret"), true, false, "BadKeyError: Bad Key"},
    };
    const std::string temporary = bytes(getTempDirectory());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUser user;
        user.passwords.push_back(c.password);
        if (c.withoutPublishedKey)
            std::filesystem::remove(root + "/keys/alice.key_pub");
        if (c.downloadFails)
            service.script("viewDoc", "status", ",\"status\": 404");
        requestsOf("sAddVersion");
        const std::vector<std::string> left = filesBelow(temporary);
        EXPECT_EQ(result([&] { file.addVersion(sourceAt("a.txt", "two").c_str(), ""); }), c.expected);
        EXPECT_EQ(requestsOf("sAddVersion").size(), 0u);
        EXPECT_EQ(filesBelow(temporary), left);
    }
    EXPECT_EQ(outcome([&] { file.addVersion((work / "missing.txt").c_str(), ""); }), "LibraryException: File not found");
}

// A download that is not what the server announced, and a container whose bytes were
// changed on the server, write nothing: the target keeps what it held, and no file is
// left in the temporary folders.
TEST_P(RemoteCryptoFiles, DamagedDownloadWritesNothing)
{
    THE_REMOTE_CRYPTO_FILE& file = newFile("a.txt", std::string(2000, 'x'));
    seen = 0;
    std::string damaged = lastUpload();
    ASSERT_GT(damaged.size(), 2500u);
    damaged[50 + 1000] = static_cast<char>(damaged[50 + 1000] ^ 0x01); // a cipher byte
    const struct {
        const char* what;
        bool cut;
        const char* expected;
    } cases[] = {
        {"body cut short", true, "LibraryException: Download failed"},
        {"a cipher byte changed", false, "BadHeaderError: Bad Header"},
    };
    const std::string target = work / "target.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cut) {
            service.script("viewDoc", "cut");
        } else {
            qor::ArrayOfData content;
            content.addElements(damaged.data(), static_cast<uint32_t>(damaged.size()));
            LedraService direct(STRING(service.wsdlUrl().c_str()), STRING(), STRING());
            direct.sAddVersion(file.record.id, "application/octet-stream", "", content, static_cast<int32_t>(versionTime));
            file.currentVersion.id = 0; // asked again at the next use
        }
        writeBytes(target, "old target");
        const std::vector<std::string> temporaryBefore = filesBelow(bytes(getTempDirectory()));
        const std::string outcome = result([&] { file.writeVersionToFile(0, false, target.c_str()); });
        EXPECT_EQ(outcome.substr(0, std::string(c.expected).size()), c.expected) << outcome;
        EXPECT_EQ(readBytes(target), "old target");
        EXPECT_EQ(filesBelow(bytes(getTempDirectory())), temporaryBefore);
    }
}

// Cancelling the password while decrypting leaves the old target and no container.
TEST_P(RemoteCryptoFiles, CancelledDecryptLeavesTheOldTarget)
{
    THE_REMOTE_CRYPTO_FILE& file = newFile("a.txt", "the document");
    protectPrivateKey("secret");
    const std::string target = work / "target.txt";
    writeBytes(target, "old target");
    const std::vector<std::string> workBefore = filesBelow(work.root);
    const std::vector<std::string> temporaryBefore = filesBelow(bytes(getTempDirectory()));
    ScriptedUser user;
    EXPECT_EQ(result([&] { file.writeVersionToFile(0, false, target.c_str()); }), "SilentAbort: Canceled");
    EXPECT_EQ(readBytes(target), "old target");
    EXPECT_EQ(filesBelow(work.root), workBefore);
    EXPECT_EQ(filesBelow(bytes(getTempDirectory())), temporaryBefore);
}

// Reserve writes the plain document; checked in edited, the upload is a container;
// cancel restores the plain document. The marker lies only where asked.
TEST_P(RemoteCryptoFiles, ReservationWorksOnThePlainDocumentAndTheMarkerStaysOut)
{
    THE_REMOTE_CRYPTO_FILE& file = newFile("m.txt", "a " + marker + " 1");
    file.addVersion(sourceAt("m.txt", "a " + marker + " 2").c_str(), "");
    const std::string copy = local + "/m.txt";
    file.reserve(0);
    EXPECT_EQ(readBytes(copy), "a " + marker + " 2");
    ::chmod(copy.c_str(), 0644);
    writeBytes(copy, "a " + marker + " 3");
    requestsOf("sAddVersion");
    file.checkIn(false, "", "", true);
    const std::string uploaded = lastUpload();
    EXPECT_EQ(uploaded.substr(0, 4), "rCdL");
    EXPECT_EQ(uploaded.find(marker), std::string::npos);

    file.reserve(0);
    ::chmod(copy.c_str(), 0644);
    writeBytes(copy, "a lost edit");
    // Later than the version by more than the three seconds that count as the same time.
    const int64_t later = std::time(nullptr) + 60;
    const int64_t times[2] = {later, later};
    qor::setFileTimes(STRING(copy.c_str()), times);
    {
        ScriptedUser user;
        user.answerYes = true;
        file.cancelReservation();
    }
    EXPECT_EQ(readBytes(copy), "a " + marker + " 3");
    file.writeVersionToFile(1, false, "");

    expectMarkerOnlyWhereAsked(marker);
}

// The keys dialog on a remote encrypted file: Add carol, OK uploads the same content
// for both recipients with the current version's time.
TEST_P(RemoteCryptoFiles, KeysDialogAddsARecipientOnTheServer)
{
    THE_REMOTE_CRYPTO_FILE& file = newFile("k.txt", "kept");
    requestsOf("sAddVersion");
    TCryptoKeysForm form;
    form.item = ItemPointer(&file);
    form.FormShow();
    const QList<QListWidgetItem*> carol = form.ListBoxAvailable->findItems(QStringLiteral("carol"), Qt::MatchExactly);
    ASSERT_EQ(carol.size(), 1);
    form.ListBoxAvailable->setCurrentItem(carol[0]);
    form.ButtonAddClick();
    form.ButtonOKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const std::vector<std::string> uploads = requestsOf("sAddVersion");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(field(uploads[0], "modTime"), std::to_string(versionTime));
    const std::string container =
        QByteArray::fromBase64(QByteArray::fromStdString(field(uploads[0], "encodedData"))).toStdString();
    EXPECT_EQ(recipientsIn(container), "alice,carol");
    addUser(3, "carol");
    actAs(3);
    file.writeVersionToFile(0, false, (work / "carol.txt").c_str());
    EXPECT_EQ(readBytes(work / "carol.txt"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteCryptoFiles, ::testing::Values(Engine::sqlite), engineName);

} // namespace
