#pragma once
// A transaction on a schema's connection that is begun only when none of the
// schema's is active, and that commits or rolls back only the one it began. Nested
// users thus join the outermost transaction: a caller that holds one around the
// schema's copy or emptying and its own statements on the same connection makes them
// one whole.

namespace qor::vcl {

class DatabaseSchema;

class SchemaTransaction {
public:
    // Begins a transaction unless one is active. DatabaseError when it cannot begin.
    explicit SchemaTransaction(DatabaseSchema& schema);
    // Rolls back the transaction it began and did not commit.
    ~SchemaTransaction();
    SchemaTransaction(const SchemaTransaction&) = delete;
    SchemaTransaction& operator=(const SchemaTransaction&) = delete;

    // Commits the transaction it began; nothing when it joined one. DatabaseError
    // when the commit fails (the transaction is then rolled back).
    void commit();

private:
    DatabaseSchema& schema;
    bool began = false;
};

} // namespace qor::vcl
