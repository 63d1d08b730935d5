// The local file names of file items: the directory, the display name, and an
// extension that fits the item's MIME type.

#include <string_view>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/local_path_lookups.h"
#include "Source/Ledra/repository/files/mime_types.h"
#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_name.h"

using qor::STRING;

namespace {

std::string_view view(const STRING& text)
{
    return std::string_view(text.getText(), static_cast<std::size_t>(text.getLength()));
}

// Whether the name ends with the suffix, letters compared without case.
bool endsWithSuffix(const STRING& name, const STRING& suffix) { return name.endsWithI(suffix.getText()); }

// The extension of a version's file name: the text after the last '.' of its last
// path step; empty when that has no '.'.
STRING extensionOfFileName(const STRING& fileName)
{
    const int slash = fileName.searchCharBackwards('/');
    const STRING name = slash < 0 ? fileName : fileName.rightString(fileName.getLength() - slash - 1);
    const int dot = name.searchCharBackwards('.');
    return dot < 0 ? STRING() : name.rightString(name.getLength() - dot - 1);
}

// The MIME type of a file name in the directory, as the lookups give it.
STRING mimeTypeIn(const STRING& directory, const STRING& name)
{
    return LocalPathLookups::mimeTypeOf(pathInDirectory(directory, name));
}

// Appends "." and the extension registered for the MIME type, unless there is none
// or the name ends with it already.
void appendRegisteredExtension(STRING& name, const STRING& mimeType)
{
    STRING suffix(".");
    suffix += mimeTypeLookup().getExtension(mimeType);
    if (suffix.getLength() > 1 && !endsWithSuffix(name, suffix))
        name += suffix;
}

// One step exactly: a name of several steps (or "..") would name another file.
bool namesOneStep(const STRING& directory, const STRING& name)
{
    return !directory.isEmpty() && isPathStep(view(name));
}

} // namespace

STRING pathInDirectory(const STRING& directory, const STRING& name)
{
    if (!namesOneStep(directory, name))
        return STRING();
    // What joinBelow makes of one step, without taking the name apart: a folder of
    // many files asks this for each of them several times.
    STRING path = directory;
    if (!path.endsWith("/"))
        path += '/';
    path += name;
    return path;
}

STRING THE_FILE_BASE::makeLocalPath(const STRING& directory)
{
    STRING name = getDisplayName();
    if (!namesOneStep(directory, name))
        return STRING();
    STRING type = mimeTypeIn(directory, name);
    if (!sameBytes(type, mimeType)) {
        const STRING extension = extensionOfFileName(getFileName());
        if (!extension.isEmpty()) {
            STRING suffix(".");
            suffix += extension;
            if (!endsWithSuffix(name, suffix)) {
                name += suffix;
                type = mimeTypeIn(directory, name);
            }
        }
        if (!sameBytes(type, mimeType))
            appendRegisteredExtension(name, mimeType);
    }
    // Only the name's own: a directory may hold them.
    name.replaceChar('*', '_');
    name.replaceChar('?', '_');
    return pathInDirectory(directory, name);
}

STRING THE_LANGUAGE_ITEM::makeLocalPath(const STRING& directory)
{
    const ItemPointer document = loadParent(*this);
    STRING name = document ? document->getDisplayName() : STRING();
    const int dot = name.searchCharBackwards('.');
    if (dot < 0)
        name += getDisplayName();
    else
        name = name.leftString(dot) + getDisplayName() + name.rightString(name.getLength() - dot);
    if (!namesOneStep(directory, name))
        return STRING();
    if (!sameBytes(mimeTypeIn(directory, name), mimeType))
        appendRegisteredExtension(name, mimeType);
    return pathInDirectory(directory, name);
}

STRING getLocalFilePath(THE_FILE_BASE& file, THE_ITEM* folder) { return file.makeLocalPath(file.getPath(folder)); }
