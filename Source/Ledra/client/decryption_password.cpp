/*
 * Loads the personal private key under one password and saves it under another, with the load
 * finished before anything is written.
 */
#include "Source/Ledra/client/decryption_password.h"

#include "qor/crypto/crypto_rsa.h"

void changeDecryptionPassword(const qor::STRING& oldPassword, const qor::STRING& newPassword)
{
    if (oldPassword == newPassword)
        return;
    qor::CryptoRSA key(false); // holds the key when the file is plain PEM
    if (!oldPassword.isEmpty())
        key.loadPersonalKeysEncrypted(oldPassword);
    if (newPassword.isEmpty())
        key.savePersonalKeys();
    else
        key.savePersonalKeysEncrypted(newPassword);
}
