/*
 * Keeps the temporary folder and MIME types found on a thread for as long as its outermost
 * LocalPathLookups object lives. The constructor registers that object in a thread-local pointer,
 * which both static lookups consult; without a scope they ask anew on each call.
 */
#include "Source/Ledra/repository/files/local_path_lookups.h"

#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/storage/storage.h"

using qor::STRING;

namespace {

thread_local LocalPathLookups* scopeOfThisThread = nullptr;

} // namespace

LocalPathLookups::LocalPathLookups() : outer(scopeOfThisThread)
{
    if (!outer)
        scopeOfThisThread = this;
}

LocalPathLookups::~LocalPathLookups()
{
    // An inner scope that ends first must leave the pointer alone, or the outer one's answers
    // would go unused.
    if (!outer)
        scopeOfThisThread = nullptr;
}

STRING LocalPathLookups::temporaryFolder()
{
    LocalPathLookups* scope = scopeOfThisThread;
    if (!scope)
        return getTempDirectory();
    if (!scope->temporary)
        scope->temporary = getTempDirectory();
    return *scope->temporary;
}

STRING LocalPathLookups::mimeTypeOf(const STRING& fileName)
{
    LocalPathLookups* scope = scopeOfThisThread;
    if (!scope)
        return mimeTypeLookup().getMimeType(fileName);
    // The lookup lower-cases the extension by the rules of its character set.
    const STRING extension = extensionOf(fileName);
    std::string key(extension.getText(), static_cast<std::size_t>(extension.getLength()));
    // The tag keeps equal bytes of different character sets apart. Case is not folded here, so
    // "JPG" and "jpg" get an entry each.
    key += static_cast<char>('0' + extension.getCharSet());
    const auto found = scope->types.find(key);
    if (found != scope->types.end())
        return found->second;
    const STRING type = mimeTypeLookup().getMimeType(fileName);
    scope->types.emplace(std::move(key), type);
    return type;
}
