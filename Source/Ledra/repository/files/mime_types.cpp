#include "Source/Ledra/repository/files/mime_types.h"

#include <cstring>
#include <sstream>

#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/unshared_text.h"
#include "qor/file.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// The UTF-8 bytes of a lower-case extension, whatever its tag: the key of the system
// table.
std::string systemTableKey(const STRING& extension) { return qor::vcl::toQString(extension).toUtf8().toStdString(); }

// The mime.types format (UTF-8): a type, then the extensions that it lists, separated
// by blanks; '#' starts a comment. The first type that lists an extension keeps it.
std::map<std::string, std::string> readMimeTypesTable(const std::string& text)
{
    std::map<std::string, std::string> table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const std::size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string type;
        std::string extension;
        if (!(words >> type))
            continue;
        while (words >> extension) {
            STRING word(extension.c_str());
            word.setCharSet(STRING::utf8CharSet);
            table.emplace(systemTableKey(lowerCaseExtension(word)), type);
        }
    }
    return table;
}

// The first column of the first row that the statement with one text parameter
// gives, or the empty text.
STRING firstText(const char* sql, const char* parameter, const STRING& value)
{
    Query select(repositoryDatabaseName, sql);
    select.setText(parameter, value);
    select.open();
    return select.next() ? select.getText(0) : STRING();
}

} // namespace

STRING extensionOf(const STRING& fileName)
{
    STRING name = fileName;
    if (const int slash = name.searchCharBackwards('/'); slash >= 0)
        name = name.subString(slash + 1, name.getLength() - slash - 1);
    if (const int dot = name.searchCharBackwards('.'); dot >= 0)
        name = name.subString(dot + 1, name.getLength() - dot - 1);
    // Cut at an ASCII character, the rest keeps the name's character set.
    if (!name.isEmpty())
        name.setCharSet(fileName.getCharSet());
    return name;
}

STRING lowerCaseExtension(const STRING& extension)
{
    return qor::vcl::fromQString(qor::vcl::toQString(extension).toLower());
}

MimeTypes::MimeTypes(const STRING& systemTable) : systemTablePath(unsharedCopy(systemTable)) {}

STRING MimeTypes::getMimeType(const STRING& fileName)
{
    const STRING extension = lowerCaseExtension(extensionOf(fileName));
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        const STRING& cached = cache.getOrCreateElement(qor::CI_STRING(unsharedCopy(extension))).value;
        if (!cached.isEmpty())
            return unsharedCopy(cached);
    }

    STRING mimeType = firstText(selectMimeTypeSQL, "extension", extension);
    if (mimeType.isEmpty()) {
        if (const std::optional<std::string> found = systemMimeType(systemTableKey(extension))) {
            mimeType = STRING(found->c_str());
            mimeType.setCharSet(STRING::utf8CharSet);
            // The table's read is over: the row goes in a write of its own, which
            // never meets a reader's snapshot (a listing's lookups come here too).
            if (extension.getLength() <= longestStoredExtension)
                qor::vcl::runWriteTransaction(repositoryDatabaseName, [&] {
                    Query insert(repositoryDatabaseName, insertSQL);
                    insert.setText("extension", extension);
                    insert.setText("mimeType", mimeType);
                    insert.execute();
                });
        }
    }
    if (mimeType.isEmpty())
        return STRING(defaultMimeType);
    remember(extension, mimeType);
    return mimeType;
}

STRING MimeTypes::getExtension(const STRING& mimeType)
{
    // The empty type is none: the table holds no row of it (its window refuses one),
    // and a file without a version asks for it.
    if (mimeType.isEmpty())
        return STRING();
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        // An empty value marks an extension that nothing is known of, not one of type "".
        for (uint32_t i = 0; i < cache.size(); ++i)
            if (!cache[i].value.isEmpty() && sameBytes(cache[i].value, mimeType))
                return unsharedCopy(cache[i].key);
    }
    const STRING extension = firstText(selectExtensionSQL, "mimeType", mimeType);
    if (!extension.isEmpty())
        remember(extension, mimeType);
    return extension;
}

std::optional<std::string> MimeTypes::systemMimeType(const std::string& extension)
{
    const std::lock_guard<std::mutex> lock(systemTableMutex);
    if (!systemTableRead) {
        systemTableRead = true;
        try {
            systemTable = readMimeTypesTable(qor::readRegularFile(systemTablePath));
        } catch (const qor::IOerror&) {
            // No system table: nothing more is known.
        }
    }
    const auto found = systemTable.find(extension);
    if (found == systemTable.end())
        return std::nullopt;
    return found->second;
}

void MimeTypes::remember(const STRING& extension, const STRING& mimeType)
{
    const std::lock_guard<std::mutex> lock(cacheMutex);
    cache.getOrCreateElement(qor::CI_STRING(unsharedCopy(extension))).value = unsharedCopy(mimeType);
}

MimeTypes& mimeTypeLookup()
{
    if (MimeTypes* installed = services::mimeTypeLookup().get())
        return *installed;
    static MimeTypes own;
    return own;
}

MimeTypes* installMimeTypeLookup(MimeTypes* lookups) { return services::mimeTypeLookup().install(lookups); }
