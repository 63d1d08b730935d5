#pragma once
// What the local paths of many file items share while a listing loads them: every row
// asks for the private temporary folder (the directory of a file outside any mapped
// folder) and for the MIME type of its name, and each answer costs system calls or a
// query. Within one listing neither changes, so a scope around its rows looks each up
// once.

#include <optional>
#include <string>
#include <unordered_map>

#include "qor/string.h"

// While it lives, the lookups below on the calling thread give the answers found first
// in the scope; an inner scope uses the outer one's.
class LocalPathLookups {
public:
    LocalPathLookups();
    ~LocalPathLookups();
    LocalPathLookups(const LocalPathLookups&) = delete;
    LocalPathLookups& operator=(const LocalPathLookups&) = delete;

    // getTempDirectory, once per scope.
    static qor::STRING temporaryFolder();
    // mimeTypeLookup().getMimeType of the name, once per extension per scope.
    static qor::STRING mimeTypeOf(const qor::STRING& fileName);

private:
    std::optional<qor::STRING> temporary;
    std::unordered_map<std::string, qor::STRING> types; // by the extension's bytes and tag
    LocalPathLookups* outer;
};
