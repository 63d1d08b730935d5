#pragma once
// The MIME types of file names and the extensions of MIME types: the table
// I_MIME_TYPES (extensions in lower case, without the dot) behind an in-memory cache,
// and the system's mime.types table as the second source of a type. No widgets here:
// the editing window (dialogs/mime_types_form.h) forwards its lookups to an object of
// this class.
//
// Lookups may run on several threads at once: the cache is guarded by a mutex, which
// is never held while the database is asked, and the table is read on the calling
// thread's connection to the repository database.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "qor/sorted_array.h"
#include "qor/string.h"

// The extension of a file name, not yet lower-cased: what follows the last '.' after
// the last '/'; a name without a dot is its own extension ("/docs.old/README" gives
// "README"), a name that ends in a dot gives the empty one.
qor::STRING extensionOf(const qor::STRING& fileName);

// The one lower-casing of extensions (Unicode rules), for the lookups and for what the
// editing window stores, so that a stored key is found again.
qor::STRING lowerCaseExtension(const qor::STRING& extension);

class MimeTypes {
public:
    // The answer when nothing is known; neither cached nor stored.
    static constexpr const char* defaultMimeType = "application/octet-stream";
    // The system's table (Debian's media-types).
    static constexpr const char* systemTableFile = "/etc/mime.types";
    // The longest extension I_MIME_TYPES holds; longer ones are answered, not stored.
    static constexpr int longestStoredExtension = 16;

    // The statements on I_MIME_TYPES.
    static constexpr const char* selectMimeTypeSQL = "select MIMETYPE from I_MIME_TYPES where EXTENSION = :extension";
    static constexpr const char* selectExtensionSQL =
        "select EXTENSION from I_MIME_TYPES where MIMETYPE = :mimeType order by EXTENSION";
    // Another client may have stored the extension meanwhile: its row stays.
    static constexpr const char* insertSQL =
        "insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( :extension, :mimeType ) on conflict do nothing";

    // systemTable: the mime.types file to fall back on; read once, on first need (a
    // file that cannot be read counts as an empty table).
    explicit MimeTypes(const qor::STRING& systemTable = systemTableFile);

    // The MIME type of a file name or path: from the cache; else from the table; else
    // from the system table, when the first type there that lists the extension is
    // added to I_MIME_TYPES (unless the extension is longer than it holds). A type
    // found is cached under the lower-case extension. Never empty: defaultMimeType
    // when nothing is known. DatabaseError when the table cannot be read or written.
    qor::STRING getMimeType(const qor::STRING& fileName);

    // The extension registered for a MIME type (lower case, without dot), or the empty
    // text: the first cached extension in key order whose type equals it byte for
    // byte (an extension looked up without success has no type, not the empty one);
    // else the first row of that type in the table by extension, then cached. The
    // empty type has none, without a read. DatabaseError when the table cannot be read.
    qor::STRING getExtension(const qor::STRING& mimeType);

private:
    // The first type of the system table that lists the extension (lower case).
    std::optional<std::string> systemMimeType(const std::string& extension);
    // Stores the pair in the cache, both as texts of its own.
    void remember(const qor::STRING& extension, const qor::STRING& mimeType);

    std::mutex cacheMutex;
    // Extension -> MIME type, keys compared without regard to case; an empty value is
    // an extension looked up without success.
    qor::PairMap<qor::CI_STRING, qor::STRING> cache;

    std::mutex systemTableMutex;
    qor::STRING systemTablePath;
    bool systemTableRead = false;
    std::map<std::string, std::string> systemTable; // extension -> first type listing it
};

// The lookups that the items use (a version's MIME type, a file's local name): the
// object the program installed (the Mime Types window's, whose edits it then sees),
// else one of the repository's own with the system table, made on first use.
MimeTypes& mimeTypeLookup();
// Installs the object, which must live while items use it (null: the repository's
// own again); returns the one it replaces.
MimeTypes* installMimeTypeLookup(MimeTypes* lookups);
