/*
 * Opens Qt connections from an alias, describes them and closes them again. The alias is written
 * into each connection's registered name, from which aliasOfConnection reads it back. connect
 * builds on tryConnect and adds SQLite's lock, and failed attempts go through closeConnection so
 * that no name stays registered.
 */
#include "qor/vcl/db_connector.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "qor/vcl/alias.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

std::atomic<unsigned> connectionsMade{0};

const QString connectionNameMark = QStringLiteral("theDatabase#");

// Qt replaces a registered connection when its name is used again, hence the counter. Alias stock
// on the first connection gives stocktheDatabase#1.
QString uniqueConnectionName(const STRING& aliasName)
{
    return detail::toQString(aliasName) + connectionNameMark + QString::number(++connectionsMade);
}

// An empty value writes no line at all, which is how unset parameters are left out.
void writeLine(std::ostream& stream, const char* name, const QString& value)
{
    if (!value.isEmpty())
        stream << name << value.toStdString() << "\n";
}

// Holds SQLite's lock from now until the connection closes: in exclusive locking
// mode a lock once taken is never given back, and an exclusive transaction takes
// the strongest lock there is. false with the driver's text on failure.
bool takeExclusiveLock(const QSqlDatabase& connection, QString& failure)
{
    QSqlQuery query(connection);
    // The order matters: the locking mode must be set before the transaction, or COMMIT would give
    // the lock back.
    for (const char* statement : {"PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE", "COMMIT"}) {
        if (!query.exec(QString::fromLatin1(statement))) {
            failure = query.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

STRING processLoginName()
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A user without an entry gives a return of 0 with found null, so both are tested. The strings
    // of entry lie in buffer, which must live until the name is read.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return STRING();
    return nameFromSystem(found->pw_name);
}

QSqlDatabase DBconnector::tryConnect(STRING& failure) const
{
    const Alias alias = findAlias(aliasName);
    QSqlDatabase connection = QSqlDatabase::addDatabase(detail::toQString(alias.driver), uniqueConnectionName(aliasName));
    if (!connection.isValid()) {
        // addDatabase registers the name even when the driver cannot be loaded, so it has to be
        // removed before the throw.
        closeConnection(connection);
        throw DatabaseError(DatabaseError::unsupportedDriver, alias.driver);
    }
    connection.setDatabaseName(detail::toQString(alias.database));
    if (!alias.host.isEmpty())
        connection.setHostName(detail::toQString(alias.host));
    if (alias.port > 0)
        connection.setPort(alias.port);
    // The caller's user wins over the alias's; when both are empty none is set and the choice is
    // left to the driver.
    const STRING user = userName.isEmpty() ? alias.user : userName;
    if (!user.isEmpty())
        connection.setUserName(detail::toQString(user));
    if (!password.isEmpty())
        connection.setPassword(detail::toQString(password));

    // Clears whatever text the caller's variable held before this attempt.
    failure = STRING();
    if (!connection.open()) {
        // The text is taken before closeConnection, which replaces the handle; the invalid handle
        // returned then tells the caller of the failure.
        failure = detail::fromQString(connection.lastError().text());
        closeConnection(connection);
    }
    return connection;
}

QSqlDatabase DBconnector::connect(bool exclusive) const
{
    STRING failure;
    QSqlDatabase connection = tryConnect(failure);
    if (connection.isValid() && exclusive && connection.driverName() == QStringLiteral("QSQLITE")) {
        QString lockFailure;
        if (!takeExclusiveLock(connection, lockFailure)) {
            failure = detail::fromQString(lockFailure);
            closeConnection(connection);
        }
    }
    // Catches both a database that did not open and a lock that was not obtained, as each path
    // leaves an invalid handle and its text in failure.
    if (!connection.isValid())
        throw DatabaseError(DatabaseError::openFailed, aliasName, failure);
    return connection;
}

STRING DBconnector::loginUserName() const
{
    // A user name that is set answers at once, without looking up the alias.
    if (!userName.isEmpty())
        return userName;
    const Alias alias = findAlias(aliasName);
    return alias.user.isEmpty() ? processLoginName() : alias.user;
}

STRING aliasOfConnection(const QSqlDatabase& connection)
{
    const QString name = connection.connectionName();
    // The last mark is searched, so an alias that contains the mark itself still comes back whole.
    const qsizetype mark = name.lastIndexOf(connectionNameMark);
    return mark < 0 ? STRING() : detail::fromQString(name.left(mark));
}

void describeDatabase(const QSqlDatabase& connection, std::ostream& stream)
{
    writeLine(stream, "DRIVER NAME=", connection.driverName());
    writeLine(stream, "DATABASE NAME=", connection.databaseName());
    writeLine(stream, "SERVER NAME=", connection.hostName());
    // Qt reports -1 for a port that was not set; the empty text then suppresses the line.
    writeLine(stream, "PORT=", connection.port() > 0 ? QString::number(connection.port()) : QString());
    writeLine(stream, "USER NAME=", connection.userName());
    // The password is never written.
    const STRING alias = aliasOfConnection(connection);
    if (alias.isEmpty())
        return;
    const bool server = connection.driverName() == QStringLiteral("QPSQL");
    // For PostgreSQL the place is the host, with a port joined on when set, as in dbhost:5433; for
    // other drivers it is the database name.
    QString physical = server ? connection.hostName() : connection.databaseName();
    if (server && connection.port() > 0)
        physical += QLatin1Char(':') + QString::number(connection.port());
    writeLine(stream, "Name: ", detail::toQString(alias));
    writeLine(stream, "Physical: ", physical);
    writeLine(stream, "Type: ", connection.driverName());
}

void closeConnection(QSqlDatabase& connection)
{
    // Both tests are needed: a handle whose driver failed to load is invalid but still has a
    // registered name to remove.
    if (!connection.isValid() && connection.connectionName().isEmpty())
        return;
    const QString name = connection.connectionName();
    connection.close();
    // The handle must be let go before removeDatabase, since Qt warns of a connection still in use
    // while a handle refers to it. The name is saved first because the empty handle no longer has
    // it.
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

} // namespace qor::vcl
