#pragma once
// The records of the remote repository service: a user, an item (folder or file) and a
// stored version of a file, as plain values. Numbers are int32, texts STRINGs, a flag is
// a text that counts as set when it is not empty ("X" set, "" cleared). Every field
// starts as 0 or the empty text.
//
// The field tables give each record's fields in their order on the wire, by the
// element name that carries them (case matters); readers and requests go through them.

#include <cstdint>

#include "qor/string.h"

struct UserRecord_t {
    int32_t id = 0;
    qor::STRING nachname;  // family name
    qor::STRING vorname;   // given name
    qor::STRING strasse;   // street
    qor::STRING postfach;  // post-office box
    qor::STRING land;      // country
    qor::STRING plz;       // postal code
    qor::STRING ort;       // town
    qor::STRING email;
    qor::STRING password;  // as the service hands it over or takes it
    qor::STRING guest;
    qor::STRING loginEnabled;
    qor::STRING administrator;
    qor::STRING is_group;  // the record stands for a group of users
};

// The item kinds that the client acts on, in the codes of the local repository.
namespace RemoteItemType {
constexpr int32_t folder = 0;
constexpr int32_t file = 1;
constexpr int32_t encryptedFile = 28;
} // namespace RemoteItemType

struct ItemRecord_t {
    int32_t id = 0;          // 0: not stored on the service yet
    int32_t parentID = 0;    // the folder that holds the item
    int32_t item_type = 0;   // RemoteItemType
    qor::STRING name;
    qor::STRING description;
    int32_t ownerUser = 0;
    int32_t ownerGroup = 0;
    int32_t mode = 0;        // carried unchanged
    int32_t createBy = 0;
    int32_t createDate = 0;  // seconds since 1970 UTC
    int32_t modifiedDate = 0;
    int32_t reservedBy = 0;  // 0: not reserved
};

struct VersionRecord_t {
    int32_t id = 0;
    int32_t itemID = 0;
    int32_t createBy = 0;
    qor::STRING mimeType;
    qor::STRING description;
    int32_t createDate = 0;  // seconds since 1970 UTC
    int32_t modifiedDate = 0;
};

// One field of a record: its element name and either its number or its text member.
template <class Record>
struct RecordField {
    const char* name;
    int32_t Record::*number;
    qor::STRING Record::*text;
};

template <class Record>
constexpr RecordField<Record> numberField(const char* name, int32_t Record::*number)
{
    return {name, number, nullptr};
}
template <class Record>
constexpr RecordField<Record> textField(const char* name, qor::STRING Record::*text)
{
    return {name, nullptr, text};
}

inline constexpr RecordField<UserRecord_t> userFields[] = {
    numberField("id", &UserRecord_t::id),
    textField("nachname", &UserRecord_t::nachname),
    textField("vorname", &UserRecord_t::vorname),
    textField("strasse", &UserRecord_t::strasse),
    textField("postfach", &UserRecord_t::postfach),
    textField("land", &UserRecord_t::land),
    textField("plz", &UserRecord_t::plz),
    textField("ort", &UserRecord_t::ort),
    textField("email", &UserRecord_t::email),
    textField("password", &UserRecord_t::password),
    textField("guest", &UserRecord_t::guest),
    textField("loginEnabled", &UserRecord_t::loginEnabled),
    textField("administrator", &UserRecord_t::administrator),
    textField("is_group", &UserRecord_t::is_group),
};

inline constexpr RecordField<ItemRecord_t> itemFields[] = {
    numberField("id", &ItemRecord_t::id),
    numberField("parentID", &ItemRecord_t::parentID),
    numberField("item_type", &ItemRecord_t::item_type),
    textField("name", &ItemRecord_t::name),
    textField("description", &ItemRecord_t::description),
    numberField("ownerUser", &ItemRecord_t::ownerUser),
    numberField("ownerGroup", &ItemRecord_t::ownerGroup),
    numberField("mode", &ItemRecord_t::mode),
    numberField("createBy", &ItemRecord_t::createBy),
    numberField("createDate", &ItemRecord_t::createDate),
    numberField("modifiedDate", &ItemRecord_t::modifiedDate),
    numberField("reservedBy", &ItemRecord_t::reservedBy),
};

inline constexpr RecordField<VersionRecord_t> versionFields[] = {
    numberField("id", &VersionRecord_t::id),
    numberField("itemID", &VersionRecord_t::itemID),
    numberField("createBy", &VersionRecord_t::createBy),
    textField("mimeType", &VersionRecord_t::mimeType),
    textField("description", &VersionRecord_t::description),
    numberField("createDate", &VersionRecord_t::createDate),
    numberField("modifiedDate", &VersionRecord_t::modifiedDate),
};
