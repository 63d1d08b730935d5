#pragma once
// The stored forms of login passwords, the text in user_tab.MD5_PASSWD:
//   - "pbkdf2-sha256$<iterations>$<salt>$<hash>": PBKDF2-HMAC-SHA256 of the password's
//     UTF-8 bytes, salt and hash in Base64; the form every password is stored in;
//   - exactly 32 hexadecimal digits: the legacy MD5 digest of the password (of its
//     Windows-1252 bytes when every character has one, else of its UTF-8 bytes), read
//     so that a login can replace it by the first form;
//   - the empty text: no password, which no password matches.

#include <cstddef>

#include "qor/crypto/md5.h"

#include "qor/string.h"

namespace qor {

constexpr const char* passwordHashScheme = "pbkdf2-sha256";
constexpr int passwordHashIterations = 600000;
// Stored texts outside 1..this many iterations are taken as malformed, so that a text
// put into the table cannot make a login run for hours.
constexpr int passwordHashMaxIterations = 10000000;
constexpr int passwordSaltBytes = 16;
constexpr int passwordHashBytes = 32;
constexpr int md5DigestBytes = static_cast<int>(Md5::digestSize);

// The stored form of a password, with a fresh random salt. AllocError when OpenSSL
// cannot compute it.
STRING hashPassword(const STRING& password);

// Whether the text is the legacy form: exactly 32 hexadecimal digits.
bool isLegacyPasswordDigest(const STRING& stored);

// Whether the password matches the stored text, compared in constant time. The empty
// text and malformed texts (fields missing, iterations out of range, bad Base64, a
// salt shorter than 16 bytes, a hash that is not 32 bytes) match nothing.
bool passwordMatches(const STRING& stored, const STRING& password);

} // namespace qor
