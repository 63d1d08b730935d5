#pragma once
// The per-user registry: keys with named integer and boolean values that a program
// keeps for its user between runs. A key "\Software\<vendor>\<program>" lives in the
// settings file $XDG_CONFIG_HOME/<vendor>/<program>.conf (XDG_CONFIG_HOME defaults to
// ~/.config), so "\Software\qor\Ledra" is qor/Ledra.conf there. The file holds the
// key's own values first, one "name=value" line each, then one "[sub\key]" group per
// key below it:
//
//   lastTaskID=12
//   CheckBoxIncludeExtensions=true
//   [Servers\main]
//   port=8080
//
// Integers are decimal, booleans "true" or "false", strings in double quotes (a
// backslash before '\\', '"', and "n" or "r" for a line break), binary data "hex:"
// and two lower-case hex digits a byte:
//
//   remoteUserName="anna"
//   remotePassword=hex:01a4ff
//
// A value whose text does not read as the type asked for counts as missing (a string
// is not binary data, nor the other way round), as does anything the file holds that is no
// such line (the writer keeps those lines as they are). Every write reads the file
// anew, changes its one line and puts the whole file in place through the safe save
// (qor/safe_save.h), so that a reader never sees half a file and values another
// program wrote meanwhile stay. Names and keys compare exactly.
//
// The machine scope holds the keys that describe the installation rather than one
// program's settings ("SOFTWARE\<author>\<title>"): every key is one group of the one
// file $XDG_CONFIG_HOME/qor/machine.conf, in the same format, the leading '\' of the
// key optional.

#include <cstdint>
#include <optional>

#include "qor/string.h"

namespace qor::vcl {

enum class RegistryScope { user, machine };

class Registry {
public:
    explicit Registry(RegistryScope scope = RegistryScope::user) : scope(scope) {}

    // Opens the key: true when it exists, or canCreate (it is made at the first write).
    // False, and no key open, for a key that is missing without canCreate, one that is
    // not "\Software\<vendor>\<program>" with steps below it (in the machine scope:
    // any key of at least one step) (no step empty, ".",
    // "..", or holding '/', '[', ']' or a line break), or when no configuration folder
    // is known. A key open before is closed first.
    bool openKey(const STRING& key, bool canCreate);
    // Closes the open key; nothing is pending, every write is in the file already.
    void closeKey();
    // Takes the open key with its values and the keys below it out of its settings file
    // (saved as a write is) and closes it. std::logic_error while no key is open or for
    // a program's own key, which is its whole file.
    void deleteKey();

    // The key's settings file; empty while no key is open.
    const STRING& fileName() const { return file; }

    // Whether the open key has the value, of any type.
    bool valueExists(const STRING& name) const;
    // The value, or nothing when no key is open, the value is missing or its text is
    // not of the type (an integer out of range included).
    std::optional<int32_t> readInteger(const STRING& name) const;
    std::optional<bool> readBool(const STRING& name) const;
    // Writes the value into the open key, made when missing: the file is read anew and
    // written whole through the safe save. std::logic_error while no key is open or for a
    // name holding '=' or a line break, or starting with '['; the errors of the file
    // layer (OpenReadError, OpenWriteError, WriteError) naming the settings file.
    void writeInteger(const STRING& name, int32_t value);
    void writeBool(const STRING& name, bool value);

    // Strings and binary data, kept apart: readString of a binary value, or readBinary
    // of a string, gives nothing. A string's bytes go as they are (UTF-8 stays UTF-8).
    std::optional<STRING> readString(const STRING& name) const;
    std::optional<std::string> readBinary(const STRING& name) const;
    void writeString(const STRING& name, const STRING& value);
    void writeBinary(const STRING& name, const std::string& bytes);

private:
    std::optional<std::string> readText(const STRING& name) const;
    void writeText(const STRING& name, const std::string& text);

    RegistryScope scope;
    STRING file;        // the settings file of the open key
    std::string group;  // the key's group in it; empty for the program's own key
};

} // namespace qor::vcl
