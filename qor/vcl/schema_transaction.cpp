/*
 * Begins, commits and rolls back through two flags: transactionActive in the schema tells later
 * objects to join, and began tells this object that it must finish the work. Both ways of
 * finishing clear transactionActive before resetting attachedSource.
 */
#include "qor/vcl/schema_transaction.h"

#include <QSqlError>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/detail/record_transfer.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

[[noreturn]] void fail(const QSqlDatabase& connection, const QSqlError& error)
{
    throw DatabaseError(DatabaseError::queryFailed, detail::fromQString(connection.connectionName()), detail::fromQString(error.text()));
}

} // namespace

SchemaTransaction::SchemaTransaction(DatabaseSchema& schema) : schema(schema)
{
    if (schema.transactionActive)
        return;
    if (!schema.connection.transaction())
        fail(schema.connection, schema.connection.lastError());
    schema.transactionActive = true;
    began = true;
}

SchemaTransaction::~SchemaTransaction()
{
    if (!began)
        return;
    schema.connection.rollback();
    schema.transactionActive = false;
    schema.attachedSource.reset(); // detached only now that no transaction holds it
}

void SchemaTransaction::commit()
{
    if (!began)
        return;
    // Cleared before anything can throw, so the destructor does not roll back a second time.
    began = false;
    const bool committed = schema.connection.commit();
    // Read before the rollback, which could replace the connection's last error.
    const QSqlError error = schema.connection.lastError();
    if (!committed)
        schema.connection.rollback();
    schema.transactionActive = false;
    schema.attachedSource.reset();
    if (!committed)
        fail(schema.connection, error);
}

} // namespace qor::vcl
