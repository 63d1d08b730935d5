/*
 * Decides who the user of the client is and keeps the stored password text up to date. Both ways
 * in fill a user record whose id stays or becomes 0 when nobody was recognised, so the id is what
 * callers must test. The automatic login works on the shared currentUser and rebuilds its rights,
 * while login fills the caller's record and leaves the rights to the caller. A password change
 * checks against currentUser, which must therefore have been loaded before.
 */
#include "qor/vcl/login.h"

#include <QSqlDatabase>

#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/vcl/database.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

namespace qor::vcl {

namespace {

bool sameName(const STRING& a, const STRING& b) { return systemName(a) == systemName(b); }

} // namespace

bool vouchesForLoginName(const STRING& databaseName)
{
    const QString driver = threadConnection(databaseName).driverName();
    if (driver == QStringLiteral("QSQLITE"))
        return true;
    if (driver != QStringLiteral("QPSQL"))
        return false;
    Query query(databaseName, sessionUserSQL);
    query.open();
    const STRING loginName = processLoginName();
    // The order matters: next() has to deliver the row before getText(0) reads it. An empty login
    // name vouches for nobody, even if the session's user were empty too.
    return query.next() && !loginName.isEmpty() && sameName(query.getText(0), loginName);
}

UserOrGroup* autoLogin(const STRING& databaseName)
{
    if (!vouchesForLoginName(databaseName))
        return &currentUser;
    if (currentUser.id == 0) {
        // The look-up, the count and the first user's insert hold the write lock
        // together: of two first starts at once on one SQLite file, the later one
        // waits and then finds the user the other inserted.
        Transaction firstUser(databaseName);
        const STRING loginName = processLoginName();
        loadUserByName(databaseName, loginName, currentUser);
        // Both tests are needed: when the name is unknown but other users exist, nothing is
        // inserted and the id stays 0.
        if (currentUser.id == 0 && countUsers(databaseName) == 0) {
            Query insert(databaseName, insertFirstUserSQL);
            insert.setText("newUser", loginName);
            insert.setInteger("allPerms", allPermissions);
            insert.execute();
            // Repeats in memory what the insert wrote, id 1 included, so the row need not be read
            // again.
            currentUser.id = 1;
            currentUser.type = userType;
            currentUser.userName = loginName;
            currentUser.md5Password = STRING();
            currentUser.permissions = allPermissions;
            currentUser.department = 0;
        }
        firstUser.commit();
    }
    // Runs also for a user who was loaded earlier, so each call refreshes the rights.
    if (currentUser.id != 0)
        updateRights(databaseName, currentUser, currentUser);
    return &currentUser;
}

void login(const STRING& databaseName, const STRING& userName, const STRING& password, UserOrGroup& record)
{
    userCache.clear();
    loadUserByName(databaseName, userName, record);
    if (record.id == 0)
        return;
    if (!passwordMatches(record.md5Password, password)) {
        record.id = 0;
        return;
    }
    // The new form can be made only here, where the plain password is at hand and has just
    // matched.
    if (isLegacyPasswordDigest(record.md5Password)) {
        const STRING upgraded = hashPassword(password);
        Query update(databaseName, upgradePasswordSQL);
        update.setText("newPassword", upgraded);
        update.setInteger("user_id", record.id);
        update.setText("oldPassword", record.md5Password);
        // A result of 0 means that the row no longer held the old digest; the record then keeps
        // the text it was loaded with.
        if (update.execute() != 0)
            record.md5Password = upgraded;
    }
}

void changePassword(const STRING& databaseName, const STRING& oldPassword, const STRING& newPassword)
{
    const bool oldMatches = oldPassword.isEmpty() ? currentUser.md5Password.isEmpty()
                                                  : passwordMatches(currentUser.md5Password, oldPassword);
    if (!oldMatches)
        throw PasswordMismatchError();
    const STRING stored = newPassword.isEmpty() ? STRING() : hashPassword(newPassword);
    Query update(databaseName, updatePasswordSQL);
    update.setText("newPassword", stored);
    update.setInteger("user_id", currentUser.id);
    update.execute();
    // Set after the update, so when execute() throws, currentUser keeps the old text.
    currentUser.md5Password = stored;
}

STRING toHexText(const unsigned char bytes[md5DigestBytes])
{
    static constexpr char digits[] = "0123456789ABCDEF";
    STRING text;
    for (int i = 0; i < md5DigestBytes; ++i) {
        // Two digits for each byte, leading zero included: 0x0A becomes "0A".
        text.appendChar(digits[bytes[i] >> 4]);
        text.appendChar(digits[bytes[i] & 0xF]);
    }
    return text;
}

} // namespace qor::vcl
