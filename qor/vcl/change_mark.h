#pragma once
// Whether a database may have changed since the calling thread last looked: what a
// thread read may be kept while the mark stays the same.

#include "qor/string.h"

namespace qor::vcl {

// A text that two calls on the calling thread return the same only when nothing was
// committed to the database in between, by this thread's connection or any other, and
// the thread's connection is the same one. Taken outside a transaction. SQLite: the
// connection's data version and its count of changed rows; PostgreSQL: the snapshot of
// the committed transactions, which moves with every write on the server (also to other
// databases); any other engine: a new text on every call. Raises what a query raises.
STRING changeMark(const STRING& databaseName);

} // namespace qor::vcl
