#pragma once
// The file fixture for encrypted files: published keys for alice (the shared pair, also
// the personal pair), bob and carol (small pairs of their own), and helpers that act as
// a user, read the recipients of a stored version and store a container as it is.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Source/Ledra/crypto/crypto_file.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/silent_abort.h"
#include "qor/binary_file.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/qor/crypto/openssl_tool.h"

namespace qor_test {

// An outcome that also names the password dialog's cancel.
template <class Work>
std::string result(Work&& work)
{
    try {
        return outcome(std::forward<Work>(work));
    } catch (const frond::SilentAbort& e) {
        return std::string("SilentAbort: ") + e.what();
    }
}

using CryptoPointer = qor::SharedObjectPointer<THE_CRYPTO_FILE>;

class CryptoRows : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        std::filesystem::create_directories(root + "/keys");
        pairs["alice"] = sharedKeyPair();
        publish("alice");
        for (const char* name : {"bob", "carol"}) {
            const std::string base = work / name;
            ASSERT_TRUE(runOpenssl("genrsa -traditional -out " + base + ".key_priv 1024"));
            ASSERT_TRUE(runOpenssl("rsa -in " + base + ".key_priv -RSAPublicKey_out -out " + base + ".key_pub"));
            pairs[name] = base;
            publish(name);
        }
    }

public:
    void publish(const std::string& name) const
    {
        std::filesystem::copy_file(pairs.at(name) + ".key_pub", root + "/keys/" + name + ".key_pub",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Logs the user in with his private key in the data module.
    void actAs(int id)
    {
        logIn(id);
        module->personalKey.loadKeyFile(pairs.at(bytes(qor::vcl::currentUser.userName)).c_str(), false);
    }

    // The personal private key file under a password, and a data module that holds no key.
    void protectPrivateKey(const std::string& password)
    {
        qor::CryptoRSA pair(sharedKeyPair().c_str(), false);
        pair.savePersonalKeysEncrypted(password.c_str());
        module.reset();
        module = std::make_unique<TLedraDataModule>();
        ASSERT_FALSE(module->personalKey.hasKey());
    }

    static CryptoPointer newCryptoFile(const char* name, int parent, const std::string& sourcePath)
    {
        const ItemPointer item = make(ItemKind::encryptedFile, name, parent);
        CryptoPointer file(dynamic_cast<THE_CRYPTO_FILE*>(item.get()));
        EXPECT_TRUE(file);
        file->sourcePath = sourcePath.c_str();
        file->save();
        return file;
    }

    // The stored container of a version, locked.
    qor::CryptoShared containerOf(THE_CRYPTO_FILE& file, int version) const
    {
        qor::CryptoShared container;
        qor::readFromBinaryFile(bytes(getStoragePath(file, version)).c_str(), container,
                                qor::CryptoShared::fileMagic, qor::CryptoShared::fileVersion);
        return container;
    }
    // Its recipients, "a,b".
    std::string recipientsOf(THE_CRYPTO_FILE& file, int version) const
    {
        const qor::CryptoShared container = containerOf(file, version);
        std::string list;
        for (uint32_t i = 0; i < container.keys.size(); ++i)
            list += (i ? "," : "") + bytes(container.keys[i].key);
        return list;
    }
    std::string entryOf(THE_CRYPTO_FILE& file, int version, const char* name) const
    {
        const qor::CryptoShared container = containerOf(file, version);
        const int at = container.keys.findElement(qor::STRING(name));
        EXPECT_GE(at, 0) << name;
        const qor::ArrayOfData& entry = container.keys[static_cast<uint32_t>(at)].value;
        return std::string(entry.getStorage(), entry.size());
    }
    std::string contentOfContainer(THE_CRYPTO_FILE& file, int version) const
    {
        const qor::CryptoShared container = containerOf(file, version);
        return std::string(container.content.getStorage(), container.content.size());
    }

    // A new version whose container adds the user's published key, content unchanged.
    void addRecipientAsIs(THE_CRYPTO_FILE& file, const char* name) const
    {
        qor::CryptoShared container;
        readAndUnlock(getStoragePath(file, 0), container);
        qor::CryptoRSA key(publishedKeyBase(name), true);
        container.addRecipient(name, key);
        file.addContainerVersion(container, "");
    }

    // The version decrypted by the logged-in user.
    std::string decryptedVersion(THE_CRYPTO_FILE& file, int version) const
    {
        const std::string target = work / "decrypted";
        file.writeVersionToFile(version, false, target.c_str());
        return readBytes(target);
    }

    // No file under the storage folder, the private temporary folder or $TMPDIR holds
    // the marker, outside this process's plain copies and the test's own folder.
    void expectMarkerOnlyWhereAsked(const std::string& marker) const
    {
        const std::string own = "/plain-" + std::to_string(::getpid()) + "/";
        std::vector<std::string> folders = {root, bytes(getTempDirectory())};
        if (const char* tmp = std::getenv("TMPDIR"))
            folders.push_back(tmp);
        for (const std::string& folder : folders)
            for (const std::string& name : filesBelow(folder)) {
                const std::string path = folder + "/" + name;
                if (path.find(own) != std::string::npos || path.rfind(work.root, 0) == 0 ||
                    !std::filesystem::is_regular_file(path))
                    continue;
                const std::optional<std::string> content = contentOf(path);
                EXPECT_TRUE(!content || content->find(marker) == std::string::npos) << path;
            }
    }

    std::map<std::string, std::string> pairs; // user name -> key pair base path
};

} // namespace qor_test
