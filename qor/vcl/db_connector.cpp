#include "qor/vcl/db_connector.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <atomic>

#include "qor/vcl/alias.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

std::atomic<unsigned> connectionsMade{0};

QString uniqueConnectionName(const STRING& aliasName)
{
    return detail::toQString(aliasName) + QStringLiteral("theDatabase#") + QString::number(++connectionsMade);
}

// Holds SQLite's lock from now until the connection closes: in exclusive locking
// mode a lock once taken is never given back, and an exclusive transaction takes
// the strongest lock there is. false with the driver's text on failure.
bool takeExclusiveLock(const QSqlDatabase& connection, QString& failure)
{
    QSqlQuery query(connection);
    for (const char* statement : {"PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE", "COMMIT"}) {
        if (!query.exec(QString::fromLatin1(statement))) {
            failure = query.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

QSqlDatabase DBconnector::connect(bool exclusive) const
{
    const Alias alias = findAlias(aliasName);
    QSqlDatabase connection = QSqlDatabase::addDatabase(detail::toQString(alias.driver), uniqueConnectionName(aliasName));
    if (!connection.isValid()) {
        closeConnection(connection);
        throw DatabaseError(DatabaseError::unsupportedDriver, alias.driver);
    }
    connection.setDatabaseName(detail::toQString(alias.database));
    if (!alias.host.isEmpty())
        connection.setHostName(detail::toQString(alias.host));
    if (alias.port > 0)
        connection.setPort(alias.port);
    const STRING user = userName.isEmpty() ? alias.user : userName;
    if (!user.isEmpty())
        connection.setUserName(detail::toQString(user));
    if (!password.isEmpty())
        connection.setPassword(detail::toQString(password));

    QString failure;
    bool opened = connection.open();
    if (!opened)
        failure = connection.lastError().text();
    else if (exclusive && alias.driver == "QSQLITE")
        opened = takeExclusiveLock(connection, failure);
    if (!opened) {
        closeConnection(connection);
        throw DatabaseError(DatabaseError::openFailed, aliasName, detail::fromQString(failure));
    }
    return connection;
}

void closeConnection(QSqlDatabase& connection)
{
    if (!connection.isValid() && connection.connectionName().isEmpty())
        return;
    const QString name = connection.connectionName();
    connection.close();
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

} // namespace qor::vcl
