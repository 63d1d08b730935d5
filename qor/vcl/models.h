#pragma once
// The data-aware item models that forms bind to their grids, on the calling thread's
// connection to a named database (qor/vcl/database.h): filling a read-only query's
// model, and the failure of an editable table's model in the layer's own words.

#include "qor/string.h"

class QSqlQueryModel;
class QSqlTableModel;

namespace qor::vcl {

// Runs the statement into the model and fetches all its rows, so that the grid knows
// its row count at once.
void fillQueryModel(QSqlQueryModel& model, const STRING& databaseName, const char* sql);

// DatabaseError "Database Query Failed" with the model's table and the driver's words
// of its last failure.
[[noreturn]] void throwModelError(const QSqlTableModel& model);

} // namespace qor::vcl
