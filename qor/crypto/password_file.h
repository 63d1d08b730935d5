#pragma once
// A block file of AES blocks (crypto.h) under a password: how a private key file is
// protected. Two forms are read:
//   - version 2, the one written: the 20 header bytes with version 2 and header size
//     40, a random 16-byte salt, the iteration count (u32, little-endian), then the
//     blocks; the key is PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes with the salt
//     and that many iterations, so that every guess costs the same work.
//   - version 1, files written before: the 20 header bytes, then the blocks, keyed by
//     CryptoAES::setKeyFromPassword (the password's own bytes repeated).
// Neither form can tell a wrong password: it gives other bytes of the same length.

#include <cstdint>
#include <string>

#include "qor/array.h"
#include "qor/crypto/password_hash.h"
#include "qor/string.h"

namespace qor {

constexpr uint16_t passwordFileVersion = 2;
constexpr uint16_t passwordHeaderSize = 40;
// The work and its bounds are those of the stored login passwords.
constexpr uint32_t passwordSaltSize = passwordSaltBytes;
constexpr uint32_t passwordIterations = passwordHashIterations;
// A count beyond it is damage, not work worth waiting for.
constexpr uint32_t largestPasswordIterations = passwordHashMaxIterations;

// The version-2 file of plain under the password, with a fresh salt. AllocError from
// 4 GiB on or when no random salt can be had.
std::string encryptWithPassword(const std::string& plain, const STRING& password);

// Appends the plain bytes of a file of either form to out, cut to the recorded length.
// StatReadError when it is not there, OpenReadError / ReadError when it cannot be
// read; BadHeaderError naming it when its header is of neither form (an iteration count
// of 0 or above largestPasswordIterations among them).
void decryptWithPassword(const STRING& path, const STRING& password, ArrayOfData& out);

// Whether the file's header is one of the two forms: a protected file, which only its
// password opens (false for a file that cannot be read).
bool isPasswordFile(const STRING& path);

} // namespace qor
