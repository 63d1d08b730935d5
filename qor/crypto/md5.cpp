#include "qor/crypto/md5.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <openssl/evp.h>

namespace qor {

namespace {

EVP_MD_CTX* state(void* context) { return static_cast<EVP_MD_CTX*>(context); }

// Fetched once: an implicit fetch at every start costs more than hashing a small file.
const EVP_MD* md5Algorithm()
{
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
    // Blocks that may wait for the digest before update waits in turn.
    static constexpr std::size_t waitingBlocks = 2;

    Md5 md5;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<char>> waiting; // oldest first
    std::vector<std::vector<char>> spare;  // blocks digested, for reuse
    bool digesting = false;                // the thread works on a block taken out
    bool ending = false;
    std::exception_ptr failure;
    std::thread worker;

    void digestAll()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return ending || !waiting.empty(); });
            if (waiting.empty())
                return;
            std::vector<char> block = std::move(waiting.front());
            waiting.pop_front();
            digesting = true;
            guard.unlock();
            try {
                if (!failure)
                    md5.update(block.data(), block.size());
            } catch (...) {
                failure = std::current_exception();
            }
            guard.lock();
            digesting = false;
            spare.push_back(std::move(block));
            changed.notify_all();
        }
    }
};

ThreadedMd5::ThreadedMd5() : shared(std::make_unique<Shared>())
{
    shared->worker = std::thread([state = shared.get()] { state->digestAll(); });
}

ThreadedMd5::~ThreadedMd5()
{
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->ending = true;
    }
    shared->changed.notify_all();
    shared->worker.join();
}

void ThreadedMd5::update(const void* bytes, std::size_t count)
{
    if (count == 0)
        return;
    std::unique_lock<std::mutex> guard(shared->lock);
    shared->changed.wait(guard, [this] { return shared->waiting.size() < Shared::waitingBlocks; });
    std::vector<char> block;
    if (!shared->spare.empty()) {
        block = std::move(shared->spare.back());
        shared->spare.pop_back();
    }
    withAllocError([&] { block.assign(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + count); });
    shared->waiting.push_back(std::move(block));
    shared->changed.notify_all();
}

Md5::Digest ThreadedMd5::finish()
{
    std::unique_lock<std::mutex> guard(shared->lock);
    shared->changed.wait(guard, [this] { return shared->waiting.empty() && !shared->digesting; });
    if (shared->failure) {
        const std::exception_ptr failure = shared->failure;
        shared->failure = nullptr;
        shared->md5.finish(); // a new message
        std::rethrow_exception(failure);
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
