/*
 * Writes a user's public key into the shared folder once three checks have passed: a usable root
 * and user name, a key to publish, and a look at what already has the target name. The first two
 * come before the folder is made. A check that says no gives false, while failures of the file
 * calls pass through as exceptions.
 */
#include "Source/Ledra/repository/session/key_publication.h"

#include <QString>

#include "Source/Ledra/repository/storage/storage_modes.h"
#include "frond/dialogs.h"
#include "qor/crypto/crypto_rsa.h"
#include "qor/file.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;

namespace {

constexpr const char* keysFolder = "keys";
constexpr const char* publicKeySuffix = ".key_pub";
constexpr mode_t publishedKeyMode = 0644;
// A published key is a few hundred bytes; a larger file is another one, unread.
constexpr std::size_t largestKeyFile = 64 * 1024;

bool mayReplace(const qor::FileAtName& found, const std::string& key, int64_t keyTime, const STRING& userName)
{
    if (found.kind == qor::FileAtName::missing)
        return true;
    // The same key is written again only to bring the file's time in line: with both times 500
    // nothing happens, with 400 against 500 it is replaced unasked, and a keyTime of 0 always
    // replaces.
    if (found.kind == qor::FileAtName::regularFile && found.content == key)
        return keyTime == 0 || found.modificationTime != keyTime;
    return frond::askYesNo(QString::fromUtf8(replaceKeyQuestion).arg(qor::vcl::toQString(userName)),
                           QString::fromUtf8(replaceKeyCaption));
}

} // namespace

bool isOnePathComponent(const STRING& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (int i = 0; i < name.getLength(); ++i) {
        // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and
        // would be refused as a control character.
        const auto c = static_cast<unsigned char>(name.getText()[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

bool publishPublicKey(const STRING& storageRoot, const STRING& userName)
{
    if (storageRoot.isEmpty() || !isOnePathComponent(userName))
        return false;
    qor::CryptoRSA key(true);
    if (!key.hasKey())
        return false;
    const STRING text = key.publicKeyText();
    const std::string bytes(text.getText(), static_cast<std::size_t>(text.getLength()));
    qor::makeDirectoryWithMode(storageRoot + keysFolder, storageModes(storageRoot).keysFolder);
    const STRING path = storageRoot + keysFolder + "/" + userName + publicKeySuffix;
    const int64_t keyTime = key.getKeyFileTime();
    if (!mayReplace(qor::readFileAtName(path, largestKeyFile), bytes, keyTime, userName))
        return false;
    qor::replaceFile(path, bytes, publishedKeyMode, keyTime);
    return true;
}
