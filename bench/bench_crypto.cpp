// Times an encrypted document of 256 MiB, file to file, as the program writes and reads
// it: the container sealed for one recipient (AES-256-GCM under a fresh content key, the
// key wrapped with a 4096-bit RSA key) from the plain file into the container file, then
// read, unlocked, deciphered beside the target and renamed once the tag verified; both
// in pieces of a MiB. Two peers in the same run:
//   - AES-256-GCM through one EVP update over the whole document in memory, into a
//     buffer held ready: the cipher's floor, with no file and no key wrapping;
//   - `openssl enc -aes-256-ctr` from file to file, the command a user would run
//     (`enc` takes no authenticated mode; CTR is the same stream cipher without the
//     tag).
// Every side runs in interleaved rounds after a warm-up; prints the load average, the
// median, minimum and maximum of each side and the ratios of the medians, ours / peer.
// The folder for the files (about 1 GiB) is the first argument, else the temporary one.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "qor/crypto/crypto_rsa.h"
#include "qor/crypto/crypto_shared.h"
#include "run_program.h"

namespace {

using qor::CryptoShared;
using qor::STRING;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// One EVP GCM pass over the whole buffer, as the floor of the cipher.
void evpGcm(bool encrypting, const unsigned char* key, const unsigned char* nonce, const unsigned char* in,
            unsigned char* out, std::size_t length, unsigned char* tag)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int produced = 0;
    unsigned char rest[16];
    bool ok = context && EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce, encrypting ? 1 : 0) == 1;
    if (ok && !encrypting)
        ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag) == 1;
    ok = ok && EVP_CipherUpdate(context, out, &produced, in, static_cast<int>(length)) == 1 &&
         static_cast<std::size_t>(produced) == length && EVP_CipherFinal_ex(context, rest, &produced) == 1;
    if (ok && encrypting)
        ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        fail("EVP AES-256-GCM failed");
}

std::string hexOf(const unsigned char* bytes, std::size_t length)
{
    std::string hex;
    char digits[3];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    bench::fixHeapPolicy();
    std::string pattern = std::string(argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string()) +
                          "/bench-crypto-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fail("no folder for the files");
    const std::string folder = pattern;
    const std::string plainPath = folder + "/document";
    const std::string containerPath = folder + "/document.crypted";
    const std::string backPath = folder + "/document.back";
    const std::string ctrPath = folder + "/document.ctr";
    const std::string ctrBackPath = folder + "/document.ctr.back";
    const std::string keyBase = folder + "/alice";

    const std::size_t size = std::size_t{256} << 20;
    std::vector<unsigned char> plain(size);
    for (std::size_t i = 0; i < size; ++i)
        plain[i] = static_cast<unsigned char>(i * 31 + i / 4096);
    {
        std::ofstream out(plainPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(size));
        if (!out)
            fail("the document could not be written");
    }
    {
        qor::CryptoRSA maker(true);
        maker.generateKeys();
        maker.saveKeyFiles(STRING(keyBase.c_str()));
    }
    qor::CryptoRSA publicKey(STRING(keyBase.c_str()), true);
    qor::CryptoRSA privateKey(STRING(keyBase.c_str()), false);
    if (!publicKey.hasKey() || !privateKey.hasKey())
        fail("no key pair");

    unsigned char key[32];
    unsigned char nonce[12];
    unsigned char tag[16];
    if (RAND_bytes(key, sizeof key) != 1 || RAND_bytes(nonce, sizeof nonce) != 1)
        fail("no random bytes");
    std::vector<unsigned char> cipher(size);
    std::vector<unsigned char> back(size);
    const std::string keyHex = hexOf(key, sizeof key);
    const std::string ivHex = hexOf(nonce, sizeof nonce) + "00000002"; // GCM's first counter block

    bench::printLoadAverage();
    std::printf("document of %zu MiB in %s\n", size >> 20, folder.c_str());

    const std::vector<bench::Side> encrypting = {
        {"container sealed, file to file", "fresh key, RSA wrap, GCM with header and key table, streamed",
         [&] {
             CryptoShared container;
             container.addRecipient("alice", publicKey);
             container.sealFile(STRING(plainPath.c_str()), STRING(containerPath.c_str()));
         },
         [&] { std::filesystem::remove(containerPath); }},
        {"EVP AES-256-GCM in memory", "one EVP update over the buffer into one held ready, the tag",
         [&] { evpGcm(true, key, nonce, plain.data(), cipher.data(), size, tag); }},
        {"openssl enc -aes-256-ctr", "the program, file to file",
         [&] {
             if (!bench::runProgram({"openssl", "enc", "-aes-256-ctr", "-K", keyHex, "-iv", ivHex, "-in", plainPath,
                                     "-out", ctrPath}))
                 fail("openssl enc failed");
         },
         [&] { std::filesystem::remove(ctrPath); }},
    };
    bench::printComparison("encrypt 256 MiB", encrypting, bench::compare(encrypting));
    std::printf("  goals: within 1.5x of EVP in memory, at most 1.0 of openssl enc\n");

    const std::vector<bench::Side> decrypting = {
        {"container opened, file to file", "key table read, RSA unwrap, GCM streamed, tag checked, renamed",
         [&] {
             CryptoShared container;
             container.readFileLeavingContent(STRING(containerPath.c_str()));
             container.unlockContentKey("alice", privateKey);
             container.decryptToFile(STRING(backPath.c_str()));
         },
         [&] { std::filesystem::remove(backPath); }},
        {"EVP AES-256-GCM in memory", "one EVP update over the buffer into one held ready, the tag",
         [&] { evpGcm(false, key, nonce, cipher.data(), back.data(), size, tag); }},
        {"openssl enc -d -aes-256-ctr", "the program, file to file",
         [&] {
             if (!bench::runProgram({"openssl", "enc", "-d", "-aes-256-ctr", "-K", keyHex, "-iv", ivHex, "-in",
                                     ctrPath, "-out", ctrBackPath}))
                 fail("openssl enc -d failed");
         },
         [&] { std::filesystem::remove(ctrBackPath); }},
    };
    bench::printComparison("decrypt 256 MiB", decrypting, bench::compare(decrypting));

    // What each side made must be the document again.
    bool same = back == plain && fileBytes(backPath) == std::vector<char>(plain.begin(), plain.end()) &&
                fileBytes(ctrBackPath) == std::vector<char>(plain.begin(), plain.end());
    // The peer's CTR stream is GCM's: the same key and first counter give the same bytes.
    same = same && fileBytes(ctrPath) == std::vector<char>(cipher.begin(), cipher.end());
    std::filesystem::remove_all(folder);
    if (!same)
        fail("a side's bytes differ from the document");
    return 0;
}
