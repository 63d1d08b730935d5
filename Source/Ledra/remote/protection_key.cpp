#include "Source/Ledra/remote/protection_key.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include <optional>

#include "frond/dialogs.h"
#include "qor/crypto/user_protection.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace {

constexpr const char* keychainService = "qor";
constexpr const char* keychainKey = "Ledra protection key";
constexpr const char* keyFileFolder = "/qor";

void runJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never a clear copy where no keychain answers
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

// The key in the Secret Service, stored there when it has none; nothing when none
// answers.
std::optional<std::string> keychainProtectionKey()
{
    QKeychain::ReadPasswordJob read(QString::fromLatin1(keychainService));
    read.setKey(QString::fromLatin1(keychainKey));
    runJob(read);
    if (read.error() == QKeychain::NoError) {
        const QByteArray stored = read.binaryData();
        if (stored.size() == static_cast<qsizetype>(qor::crypto::protectionKeySize))
            return stored.toStdString();
    } else if (read.error() != QKeychain::EntryNotFound) {
        return std::nullopt;
    }
    // None yet, or one that is no key of ours: a new one replaces it.
    const std::string key = qor::crypto::newProtectionKey();
    QKeychain::WritePasswordJob write(QString::fromLatin1(keychainService));
    write.setKey(QString::fromLatin1(keychainKey));
    write.setBinaryData(QByteArray(key.data(), static_cast<qsizetype>(key.size())));
    runJob(write);
    if (write.error() != QKeychain::NoError)
        return std::nullopt;
    return key;
}

} // namespace

std::string userProtectionKey()
{
    std::string key;
    frond::runOnGuiThread([&] {
        if (std::optional<std::string> kept = keychainProtectionKey())
            key = std::move(*kept);
        else if (const qor::STRING data = qor::getAppDataFolder(); !data.isEmpty())
            key = qor::crypto::readOrMakeKeyFile(data + keyFileFolder);
        else
            throw qor::BadKeyError(); // no home: nowhere to keep a key

    });
    return key;
}
