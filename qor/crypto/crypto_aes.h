#pragma once
// AES-256 as a block cipher (crypto.h): each 16-byte block is masked and enciphered
// on its own (no chaining), plain and cipher block alike 16 bytes. It deciphers the
// documents of block-form containers, which the program no longer writes
// (crypto_shared.h), and, keyed from a password, the protected private key files
// (password_file.h).

#include <cstdint>
#include <memory>

#include "qor/crypto/crypto.h"
#include "qor/string.h"

struct evp_cipher_ctx_st; // OpenSSL's cipher context

namespace qor {

class CryptoAES : public Crypto {
public:
    static constexpr unsigned blockSize = 16;
    static constexpr unsigned keySize = 32;

    CryptoAES();
    // A copy has the key; it prepares itself anew.
    CryptoAES(const CryptoAES& other);
    CryptoAES& operator=(const CryptoAES& other);
    // Clears the key.
    ~CryptoAES() override;

    unsigned getPlainBlockSize() const override { return blockSize; }
    unsigned getCipherBlockSize() const override { return blockSize; }
    // A block run without its prepare call prepares itself; so does one after the key
    // changed.
    void prepareEncrypt() override;
    void prepareDecrypt() override;
    // Bytes of a partial block beyond length are enciphered as 0.
    void encryptBlock(const void* in, void* out, unsigned length, unsigned blockNumber) override;
    // Always 16: a wrong key gives wrong bytes, which nothing here can tell.
    int decryptBlock(const void* in, void* out, unsigned blockNumber) override;

    // Key byte k is the password's byte k modulo its length, the bytes as the text
    // holds them (no hashing, no conversion); an empty password gives 32 zero bytes.
    // Only for the older password-protected files, which must stay readable.
    void setKeyFromPassword(const STRING& password);
    // 32 fresh bytes from OpenSSL's random generator; AllocError when it has none.
    void createRandomKey();
    // The 32 key bytes: a content key given or to be wrapped.
    void setKey(const uint8_t* bytes);
    const uint8_t* getKey() const { return key; }

protected:
    // One cipher call for the whole run.
    void encryptBlocks(const unsigned char* in, unsigned char* out, unsigned count, unsigned firstBlock) override;
    int64_t decryptBlocks(const unsigned char* in, unsigned char* out, unsigned count, unsigned firstBlock) override;

private:
    enum class Direction { none, encrypting, decrypting };
    void prepare(Direction wanted);
    // Runs the prepared direction over whole blocks, in place or from in to out.
    void run(const unsigned char* in, unsigned char* out, std::size_t length);

    struct ContextFree {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    uint8_t key[keySize] = {};
    std::unique_ptr<evp_cipher_ctx_st, ContextFree> context;
    Direction prepared = Direction::none;
};

} // namespace qor
