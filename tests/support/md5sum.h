#pragma once
// The checksum text of a file as the system's md5sum computes it: its hexadecimal
// digest turned into bytes and written in Base64, for comparing the repository's own
// checksums against an independent tool.

#include <cstdio>
#include <string>

#include "qor/array.h"
#include "qor/base64.h"

namespace qor_test {

// The Base64 form of md5sum's digest of the file; empty when md5sum fails.
inline std::string md5sumBase64(const std::string& path)
{
    std::string quoted = "'";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = ::popen(("md5sum -b -- " + quoted).c_str(), "r");
    if (!pipe)
        return {};
    char hex[33] = {};
    const bool read = std::fread(hex, 1, 32, pipe) == 32;
    const bool ended = ::pclose(pipe) == 0;
    if (!read || !ended)
        return {};
    qor::ArrayOfData bytes;
    for (int i = 0; i < 32; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], 0};
        const char byte = static_cast<char>(std::stoi(pair, nullptr, 16));
        bytes.addElements(&byte, 1);
    }
    const qor::STRING text = qor::encodeBase64(bytes);
    return std::string(text.getText(), static_cast<std::size_t>(text.getLength()));
}

} // namespace qor_test
