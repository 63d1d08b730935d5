/*
 * Opens a SQLite connection under a name unique in the process, runs the table-making statements
 * on it and unregisters it on destruction. The object keeps only that name and finds the
 * connection by it. The handles sit in inner blocks, since Qt wants them gone before
 * removeDatabase.
 */
#include "qor/vcl/memory_database.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

#include "qor/vcl/errors.h"
#include "qor/vcl/qt_text.h"

namespace qor::vcl {

namespace {

std::atomic<int> databasesMade{0};

} // namespace

MemoryDatabase::MemoryDatabase(std::initializer_list<const char*> createStatements)
    : name(QStringLiteral("qor-memory-%1").arg(++databasesMade))
{
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(QStringLiteral(":memory:"));
        if (!database.open()) {
            const STRING failure = fromQString(database.lastError().text());
            // No destructor runs after a throwing constructor, so the name is unregistered here,
            // once the handle is let go.
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw DatabaseError(DatabaseError::openFailed, "memory", failure);
        }
        for (const char* statement : createStatements) {
            QSqlQuery create(database);
            if (!create.exec(QString::fromUtf8(statement))) {
                const STRING failure = fromQString(create.lastError().text());
                // The query refers to the connection too, so it is emptied first.
                create = QSqlQuery();
                database.close();
                database = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                throw DatabaseError(DatabaseError::queryFailed, "memory", failure);
            }
        }
    }
}

MemoryDatabase::~MemoryDatabase()
{
    {
        QSqlDatabase database = QSqlDatabase::database(name, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace qor::vcl
