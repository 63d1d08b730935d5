#pragma once
// The login: who the client takes the user for, and the user's password.
//
// The automatic login takes the user for the owner of the process (the OS login
// name) only where the database vouches for that: a SQLite file, which the operating
// system guards, or a PostgreSQL session whose session_user is that name (a
// multi-user installation gives each user a role of his login name). Elsewhere
// nobody is taken for anybody without name and password.
//
// Passwords are stored as qor/crypto/password_hash.h describes; a login that matches
// a legacy MD5 digest replaces it by the current form.

#include <cstdint>

#include "qor/crypto/password_hash.h"
#include "qor/string.h"
#include "qor/vcl/users.h"

namespace qor::vcl {

// The statements, with the parameters they name.
constexpr const char* insertFirstUserSQL =
    "insert into user_tab ( id, type, username, permissions ) values( 1, 0, :newUser, :allPerms )";
constexpr const char* updatePasswordSQL = "update user_tab set MD5_PASSWD = :newPassword where id = :user_id ";
// The legacy digest is replaced only while the row still holds it.
constexpr const char* upgradePasswordSQL =
    "update user_tab set MD5_PASSWD = :newPassword where id = :user_id and MD5_PASSWD = :oldPassword";
constexpr const char* sessionUserSQL = "select session_user";

// Whether the database vouches for the OS login name (see above). DatabaseError when
// the database is not open or the query fails.
bool vouchesForLoginName(const STRING& databaseName);

// Where the database vouches for the OS login name: when currentUser has no id yet,
// looks that name up into it; when it is not found and no user (type 0) exists,
// inserts it as user 1 with every permission and no password. When the record then
// has an id, rebuilds its closure (updateRights). The look-up, the count and the
// insert run in one transaction, which on SQLite holds the write lock: of two first
// starts at once, the later finds the user the earlier inserted. Where the database
// does not vouch, nothing is looked up or written. Returns &currentUser. DatabaseError
// when a statement fails (the first user's insert included).
UserOrGroup* autoLogin(const STRING& databaseName);

// Empties the cache and reads the user's row into the record; its id is 0 when there
// is no row or the password does not match the stored text (qor::passwordMatches). A
// match of a legacy digest stores the current form in the row (when it still holds
// the digest) and in the record. The closure is not rebuilt here. DatabaseError when a
// statement fails.
void login(const STRING& databaseName, const STRING& userName, const STRING& password, UserOrGroup& record);

// Changes currentUser's password. The old one must match: an empty old password
// matches only the empty text, any other one the stored text. The new one is stored
// in its current form, an empty one as the empty text, in the row and in currentUser.
// PasswordMismatchError "Old password does not match." and no change otherwise;
// DatabaseError when the update fails.
void changePassword(const STRING& databaseName, const STRING& oldPassword, const STRING& newPassword);

// The 16 bytes as 32 upper-case hexadecimal digits, high half first.
STRING toHexText(const unsigned char bytes[md5DigestBytes]);

class PasswordMismatchError : public LibraryException {
public:
    static constexpr const char* fixedText = "Old password does not match.";
    PasswordMismatchError() : LibraryException(fixedText) {}
};

} // namespace qor::vcl
