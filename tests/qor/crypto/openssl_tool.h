#pragma once
// The encryption tests' peer: the openssl command-line program, run on files of a
// test's temporary folder, and the hexadecimal form of bytes that it takes and that
// failures print.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qor_test {

// Runs "openssl <arguments>" (paths without blanks or quotes); true when it succeeded.
inline bool runOpenssl(const std::string& arguments)
{
    const std::string command = "openssl " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string hexOf(const std::string& bytes)
{
    std::string hex;
    char digits[3];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

} // namespace qor_test
