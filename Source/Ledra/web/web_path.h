#pragma once
// The path of a URL as the web server reads it: decoded once, then split into the
// child names from the volume roots down. Anything that could climb out of what the
// names reach, or that two readers could take for different names, is refused before
// any item is looked up.

#include <string>
#include <vector>

struct WebPath {
    // The decoded names; a last empty name stands for the final '/' of a container.
    std::vector<std::string> names;
    bool endsWithSlash() const { return !names.empty() && names.back().empty(); }
};

// The path part of a URL (from its '/' up to the query) decoded: every "%XX" once as
// its byte; '+' stays. False for a path that does not start with '/', a '%' without two
// hexadecimal digits, a decoded name "." or "..", an empty name other than the last, a
// backslash, a NUL or other control byte, or bytes that are no valid UTF-8 (overlong
// forms, surrogates, beyond U+10FFFF).
bool parseWebPath(const std::string& path, WebPath& result);

// Whether the bytes are valid UTF-8 in its shortest form.
bool isValidUtf8(const std::string& bytes);

// The name as one path step of a URL: every byte but letters, digits and "-._~" as
// "%XX".
std::string encodePathName(const std::string& name);
