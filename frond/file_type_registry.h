#pragma once
// How the desktop knows one file extension, and one entry of its "open with" menu: the
// extension's type is its MIME type in the shared MIME database, the description its
// comment, the icon its icon name; the verb is a desktop entry in the user's
// applications folder that names the verb (X-qor-Verb), with the label as its Name and
// the command as its Exec line; the type is tied to the entry by a line under
// [Added Associations] of the user's mimeapps.list. Writing adds the entry and that
// line and leaves every other line of both files as it was, the default applications
// included, so opening a file by a double-click works as before. The DDE fields are
// kept in the record; nothing stands for them here.

#include "qor/string.h"

namespace frond {

class FileTypeRegistry {
public:
    qor::STRING extensionKey; // "." + the extension
    qor::STRING typeName;     // the MIME type
    qor::STRING typeText;     // its comment
    qor::STRING defaultIcon;  // its icon name
    qor::STRING verb;
    qor::STRING verbLabel; // the menu text; "&" marks the mnemonic and is not written
    qor::STRING command;   // the Exec line: the program, its arguments and %f
    qor::STRING ddeCommand;
    qor::STRING ddeIfExec;
    qor::STRING ddeApplication;
    qor::STRING ddeTopic;

    // Fills the record for the extension (without its dot) and the verb. False exactly
    // when the type, the verb's entry and its command were all found; fields not
    // reached keep their values.
    bool read(const qor::STRING& extension, const qor::STRING& verb);

    // Writes the verb's desktop entry (its file named after the command's program,
    // lower case, + ".desktop"; the type joined to the MimeType it lists) and the
    // association line. True when there is no type to register; false otherwise, also
    // when the files cannot be written (the desktop then works as before).
    bool write();
};

// The Exec-line form of one argument: quoted, with ", `, $ and \ escaped, when it holds
// a character that the desktop entry's Exec key reserves; else as it stands.
qor::STRING execArgument(const qor::STRING& argument);

} // namespace frond
