#pragma once
// Protecting small secrets for the current user (remembered passwords): AES-256-GCM
// under a random 256-bit key of the user. A protected blob is
//
//   format byte (1) | nonce (12 bytes) | cipher text | tag (16 bytes)
//
// with the format byte also taken into the tag, so that a blob of another format,
// another key or with any byte changed does not unprotect. Where the key is kept is
// the caller's choice: the desktop's Secret Service, or the key file of this header
// for a user without one.

#include <cstdint>
#include <optional>
#include <string>

#include "qor/string.h"

namespace qor::crypto {

constexpr uint8_t protectionFormat = 1;
constexpr std::size_t protectionKeySize = 32;
constexpr std::size_t protectionNonceSize = 12;
constexpr std::size_t protectionTagSize = 16;

// A new random key of protectionKeySize bytes. BadKeyError when the random source fails.
std::string newProtectionKey();

// The blob of the plain bytes under the key (protectionKeySize bytes; BadKeyError for
// another size or a failure of the cipher), with a new random nonce every call.
std::string protectData(const std::string& plain, const std::string& key);
// The plain bytes of a blob made under the key; nothing for a blob of another format,
// made under another key, cut short or changed.
std::optional<std::string> unprotectData(const std::string& blob, const std::string& key);

// The key file of the user: "protection.key" in the folder (the program passes
// $XDG_DATA_HOME/qor). Read when it is there, a regular file of exactly
// protectionKeySize bytes that only its owner may read or write; else made with a new
// key, mode 0600, its folder made 0700 where missing. A file of another size or mode
// is not used: LibraryException "Bad Key" naming it, so that a key others could read never protects
// anything. The errors of the file layer (MakeDirectoryError, OpenWriteError) naming the
// path.
std::string readOrMakeKeyFile(const STRING& folder);
// The file's name in the folder.
STRING keyFileName(const STRING& folder);

} // namespace qor::crypto
