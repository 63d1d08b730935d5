#pragma once
// For the encryption library's own use: PBKDF2-HMAC-SHA256 of a password's UTF-8
// bytes (by the library's rule for texts handed outside, qor/file.h), which both the
// stored login passwords and the password-protected key files derive from.

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstddef>
#include <string>

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/string.h"

namespace qor::detail {

// Fills out with length bytes; AllocError when OpenSSL cannot compute them.
inline void pbkdf2Sha256(const STRING& password, const unsigned char* salt, std::size_t saltLength, int iterations,
                         unsigned char* out, std::size_t length)
{
    std::string bytes = systemName(password);
    const bool derived = PKCS5_PBKDF2_HMAC(bytes.data(), static_cast<int>(bytes.size()), salt,
                                           static_cast<int>(saltLength), iterations, EVP_sha256(),
                                           static_cast<int>(length), out) == 1;
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!derived)
        throw AllocError();
}

} // namespace qor::detail
