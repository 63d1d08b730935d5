#pragma once
// For the database layer's own use: the ordered walks over a schema's tables on their
// in-progress and done marks, shared by the SQL generation and the copy. A table is
// entered when neither mark is set.

#include "qor/array.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/table_schema.h"

namespace qor::vcl::detail {

// Enters, in order, every unmarked table that the table's references of the type
// (a ReferenceType) name. A name the schema does not describe is passed over.
template <class Enter>
void forEachUnmarkedReferenced(DatabaseSchema& schema, const TableSchema& table, int type, Enter enter)
{
    Array<STRING> names;
    table.getReferencedTables(names, type);
    for (uint32_t i = 0; i < names.size(); ++i) {
        TableSchema* other = schema.findTable(names[i]);
        if (other && !other->inProgress && !other->done)
            enter(*other);
    }
}

// Clears the marks, then enters every table that is still unmarked, in map order.
template <class Enter>
void forEachUnmarkedTable(DatabaseSchema& schema, Enter enter)
{
    schema.clearMarks();
    for (uint32_t t = 0; t < schema.tables.size(); ++t) {
        TableSchema& table = schema.tables.elementAt(t);
        if (!table.inProgress && !table.done)
            enter(table);
    }
}

} // namespace qor::vcl::detail
