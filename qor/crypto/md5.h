#pragma once
// MD5 digests (RFC 1321) through OpenSSL 3, fed in pieces: the checksums of the
// repository's stored files are taken while the bytes pass by.

#include <array>
#include <cstddef>
#include <memory>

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

// An MD5 digest taken on a thread of its own while the caller goes on, for bytes that
// pass on their way elsewhere (a copy): update keeps a copy of the bytes and returns
// as soon as fewer than two blocks wait for the digest.
class ThreadedMd5 {
public:
    // What Md5 throws; the failures of starting a thread.
    ThreadedMd5();
    // Waits for the thread to end.
    ~ThreadedMd5();
    ThreadedMd5(const ThreadedMd5&) = delete;
    ThreadedMd5& operator=(const ThreadedMd5&) = delete;

    // Adds bytes to the message. AllocError when they cannot be kept.
    void update(const void* bytes, std::size_t count);
    // The digest of every byte added, once the thread has taken them all; what the
    // digest engine threw meanwhile. Starts a new message.
    Md5::Digest finish();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

// The MD5 digest of the bytes, in one call.
void md5Digest(const void* data, std::size_t length, unsigned char digest[Md5::digestSize]);

} // namespace qor
