#pragma once
// The password that protects the personal private key file (qor/crypto/crypto_rsa.h).

#include "qor/string.h"

// Changes it from oldPassword to newPassword; nothing happens when the two are equal.
// The key is read with the old password (as plain PEM when that is empty) and written
// anew: plain PEM for an empty new password, else block-encrypted; either way into a
// new file of mode 0600 that replaces the old one in one rename. A failure ("Bad Key"
// for a wrong old password, the failures of the reads and writes) leaves the key
// files as they were.
void changeDecryptionPassword(const qor::STRING& oldPassword, const qor::STRING& newPassword);
