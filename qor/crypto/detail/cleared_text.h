#pragma once
// For the encryption library's own use: a text that holds plain bytes (a private key's
// PEM text, a document being enciphered), cleared before its memory goes back.

#include <openssl/crypto.h>

#include <string>
#include <utility>

namespace qor::detail {

struct ClearedText {
    std::string text;
    ClearedText() = default;
    explicit ClearedText(std::string plain) : text(std::move(plain)) {}
    ClearedText(const ClearedText&) = delete;
    ClearedText& operator=(const ClearedText&) = delete;
    ~ClearedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

} // namespace qor::detail
