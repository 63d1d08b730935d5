#pragma once
// The checksum text of a file's content, which the repository keeps for every stored
// version (I_STORAGE.MD5_CHECKSUM) and every file mirrored from a local folder
// (ITEM_TREE.MD5_CHECKSUM): the MD5 digest of the whole content in Base64 (standard
// alphabet, '=' padding, no line break), always 24 characters.

#include <cstdint>

#include "qor/crypto/md5.h"
#include "qor/string.h"

// The checksum text of a digest.
qor::STRING checksumText(const qor::Md5::Digest& digest);

// The checksum text of the file's content, read anew at every call. Only a regular
// file is read, and a pipe is not waited for: qor::OpenReadError naming the path when
// it cannot be opened (missing, a folder, a pipe or device, no access);
// qor::ReadError naming it when a read fails.
qor::STRING computeFileMd5(const qor::STRING& path);
// The same, with the number of bytes read in size.
qor::STRING computeFileMd5(const qor::STRING& path, int64_t& size);
