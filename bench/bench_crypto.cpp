// Times AES over a document's bytes: CryptoAES's encryptToArray and decryptToArray (the
// block mask, the array and the cipher) against one EVP AES-256-ECB call over the same
// bytes into a buffer held ready, at 1 MiB (64 times a run, so that a run is long
// enough to time) and 256 MiB (once a run). Both sides run in interleaved rounds after
// a warm-up; prints the load average, the median, minimum and maximum of
// each side and the ratio of the medians, ours / peer.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "qor/array.h"
#include "qor/crypto/crypto_aes.h"

namespace {

// One EVP call over the whole buffer, as the peer does it.
void evpAes(const uint8_t* key, bool encrypting, const unsigned char* in, unsigned char* out, std::size_t length)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int produced = 0;
    if (!context || EVP_CipherInit_ex(context, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypting ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1 ||
        EVP_CipherUpdate(context, out, &produced, in, static_cast<int>(length)) != 1 ||
        static_cast<std::size_t>(produced) != length) {
        std::fprintf(stderr, "EVP AES failed\n");
        std::exit(1);
    }
    EVP_CIPHER_CTX_free(context);
}

void expectSameBytes(const char* ours, const std::vector<unsigned char>& expected, std::size_t length, const char* what)
{
    if (std::memcmp(ours, expected.data(), length) != 0) {
        std::fprintf(stderr, "%s: the bytes differ from the round trip's\n", what);
        std::exit(1);
    }
}

} // namespace

int main()
{
    bench::fixHeapPolicy();
    qor::CryptoAES aes;
    aes.createRandomKey();
    bench::printLoadAverage();
    for (const std::size_t size : {std::size_t{1} << 20, std::size_t{256} << 20}) {
        std::vector<unsigned char> plain(size);
        for (std::size_t i = 0; i < size; ++i)
            plain[i] = static_cast<unsigned char>(i * 31 + i / 4096);
        std::vector<unsigned char> peerOut(size);
        const auto length = static_cast<unsigned>(size);
        const int repeats = size < (std::size_t{64} << 20) ? 64 : 1;
        const std::string label = std::to_string(size >> 20) + " MiB, " + std::to_string(repeats) + " time" +
                                  (repeats > 1 ? "s" : "") + " a run";
        const auto repeated = [repeats](const std::function<void()>& work) {
            return [repeats, work] {
                for (int i = 0; i < repeats; ++i)
                    work();
            };
        };

        qor::ArrayOfData cipher;
        const std::vector<bench::Side> encrypting = {
            {"CryptoAES::encryptToArray", "prepare, block mask and cipher into the array",
             repeated([&] {
                 aes.prepareEncrypt();
                 aes.encryptToArray(plain.data(), length, cipher);
             })},
            {"EVP AES-256-ECB encrypt", "context, key and one EVP call into a buffer held ready",
             repeated([&] { evpAes(aes.getKey(), true, plain.data(), peerOut.data(), size); })},
        };
        bench::printComparison(("encrypt " + label).c_str(), encrypting, bench::compare(encrypting));

        qor::ArrayOfData back;
        const std::vector<bench::Side> decrypting = {
            {"CryptoAES::decryptToArray", "prepare and cipher into a cleared array",
             repeated([&] {
                 back.clear();
                 aes.prepareDecrypt();
                 aes.decryptToArray(cipher.getStorage(), back, cipher.size());
             })},
            {"EVP AES-256-ECB decrypt", "context, key and one EVP call into a buffer held ready",
             repeated([&] {
                 evpAes(aes.getKey(), false, reinterpret_cast<const unsigned char*>(cipher.getStorage()),
                        peerOut.data(), size);
             })},
        };
        bench::printComparison(("decrypt " + label).c_str(), decrypting, bench::compare(decrypting));
        if (back.size() != size)
            return 1;
        expectSameBytes(back.getStorage(), plain, size, "decryptToArray");
    }
    return 0;
}
