/*
 * Computes MD5 digests through an OpenSSL context that is started at construction and again after
 * each digest, so one object can hash message after message. The threaded form copies the caller's
 * bytes into blocks for a BlockThread, whose callback feeds a plain Md5. Its finish waits for the
 * thread before touching that Md5, because both sides use the same context.
 */
#include "qor/crypto/md5.h"

#include <algorithm>
#include <cstring>

#include <openssl/evp.h>

#include "qor/crypto/block_thread.h"

namespace qor {

namespace {

EVP_MD_CTX* state(void* context) { return static_cast<EVP_MD_CTX*>(context); }

// Fetched once: an implicit fetch at every start costs more than hashing a small file.
const EVP_MD* md5Algorithm()
{
    // A failed fetch is kept as null for the rest of the process, so each later start throws
    // DigestError.
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return algorithm;
}

void start(EVP_MD_CTX* context)
{
    const EVP_MD* algorithm = md5Algorithm();
    if (!algorithm || EVP_DigestInit_ex(context, algorithm, nullptr) != 1)
        throw DigestError();
}

} // namespace

Md5::Md5() : context(EVP_MD_CTX_new())
{
    if (!context)
        throw AllocError();
    // The destructor does not run for a constructor that throws, so the context is freed here.
    try {
        start(state(context));
    } catch (...) {
        EVP_MD_CTX_free(state(context));
        throw;
    }
}

Md5::~Md5() { EVP_MD_CTX_free(state(context)); }

void Md5::update(const void* bytes, std::size_t count)
{
    if (count > 0 && EVP_DigestUpdate(state(context), bytes, count) != 1)
        throw DigestError();
}

Md5::Digest Md5::finish()
{
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state(context), digest.data(), &length) != 1 || length != digestSize)
        throw DigestError();
    start(state(context));
    return digest;
}

// ---- ThreadedMd5 ----

struct ThreadedMd5::Shared {
    Md5 md5;
    // Declared after md5, so it is destroyed first and its callback cannot reach a dead digest.
    BlockThread thread{[this](const char* bytes, std::size_t count) { md5.update(bytes, count); }};
};

ThreadedMd5::ThreadedMd5() : shared(std::make_unique<Shared>()) {}

ThreadedMd5::~ThreadedMd5() = default;

void ThreadedMd5::update(const void* bytes, std::size_t count)
{
    if (count == 0)
        return;
    std::memcpy(shared->thread.nextBlock(count), bytes, count);
    shared->thread.handOver();
}

Md5::Digest ThreadedMd5::finish()
{
    try {
        shared->thread.finish();
    } catch (...) {
        // The partial digest is dropped so that its bytes do not leak into the next message.
        shared->md5.finish(); // a new message
        throw;
    }
    return shared->md5.finish();
}

void md5Digest(const void* data, std::size_t length, unsigned char digest[Md5::digestSize])
{
    Md5 md5;
    md5.update(data, length);
    const Md5::Digest result = md5.finish();
    std::copy(result.begin(), result.end(), digest);
}

} // namespace qor
