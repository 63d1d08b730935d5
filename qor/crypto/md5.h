#pragma once
// MD5 digests (RFC 1321) through OpenSSL 3, fed in pieces: the checksums of the
// repository's stored files are taken while the bytes pass by.

#include <array>
#include <cstddef>

#include "qor/exceptions.h"

namespace qor {

// The digest engine refused to work (an OpenSSL set up without MD5).
class DigestError : public LibraryException {
public:
    static constexpr const char* fixedText = "MD5 Digest Failed";
    DigestError() : LibraryException(fixedText) {}
};

class Md5 {
public:
    static constexpr std::size_t digestSize = 16;
    using Digest = std::array<unsigned char, digestSize>;

    // AllocError when the engine's state cannot be had; DigestError when MD5 is not
    // available.
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    // Adds bytes to the message.
    void update(const void* bytes, std::size_t count);
    // The digest of every byte added since construction or the last finish, which
    // starts a new message.
    Digest finish();

private:
    void* context; // OpenSSL's EVP_MD_CTX, kept out of this header
};

// The MD5 digest of the bytes, in one call.
void md5Digest(const void* data, std::size_t length, unsigned char digest[Md5::digestSize]);

} // namespace qor
