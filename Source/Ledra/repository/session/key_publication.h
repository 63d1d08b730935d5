#pragma once
// The publication of the user's public key: the public half of the personal key pair
// (qor/crypto/crypto_rsa.h) copied to keys/<user name>.key_pub below the storage root,
// where every client finds the keys it encrypts documents for. keys/ is shared by all
// users, so nothing there is trusted: a link or a pipe at the name is never followed
// or waited on, and the file is replaced by a rename, never written through. A client
// that makes keys/ gives it the root's bits, sticky (storage/storage_modes.h): there
// the rename replaces only the user's own file, never another user's.

#include "qor/string.h"

// The question when another key, or something that is no regular file, has the name
// (%1: the user name).
constexpr const char* replaceKeyQuestion = "Another public key is published for %1.\nReplace it?";
constexpr const char* replaceKeyCaption = "Ledra";

// Whether the name can stand as one component of a path: not empty, not "." or "..",
// no '/', '\', NUL or other control character.
bool isOnePathComponent(const qor::STRING& name);

// Publishes the personal public key for userName below storageRoot (ending in '/'),
// with the personal public file's time. Nothing happens without storage root, for a
// user name that is not one path component, or without a personal public key; nor
// when the same key with that time is there already. When a different key, or no
// regular file, has the name, the user is asked (replaceKeyQuestion); No keeps it.
// Returns whether the file was written. MakeDirectoryError when keys/ cannot be made;
// the failures of replaceFile (qor/file.h: OpenWriteError for another user's file in a
// sticky keys/) and of reading what has the name.
bool publishPublicKey(const qor::STRING& storageRoot, const qor::STRING& userName);
