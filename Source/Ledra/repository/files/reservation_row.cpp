/*
 * Reads one item row's reservation and writes it conditionally. The conditions stand in the
 * update's own where clause, so check and change are one statement, and the count of changed rows
 * tells who won.
 */
#include "Source/Ledra/repository/files/reservation_row.h"

#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/query.h"

using qor::vcl::Query;

Reservation readReservation(int32_t itemId)
{
    Query query(repositoryDatabaseName, ReservationSql::select);
    query.setInteger("theId", itemId);
    query.open();
    Reservation found;
    if (query.next())
        found = {query.getInteger(0), query.getInteger(1), query.getText(2)};
    return found;
}

bool writeReservation(int32_t itemId, const Reservation& known, const Reservation& wanted, Reservation& found)
{
    // The known reservation picks the statement, not the wanted one: known.by 0 takes, known.by 7
    // replaces, also when wanted is empty and the reservation is being cleared.
    const bool taking = !known.isReserved();
    Query update(repositoryDatabaseName, taking ? ReservationSql::take : ReservationSql::replace);
    update.setInteger("userId", wanted.by);
    update.setInteger("reservedFor", wanted.forTask);
    update.setText("reservedOn", wanted.on);
    update.setInteger("theId", itemId);
    if (taking) {
        update.setInteger("sameUser", wanted.by);
        update.setText("sameComputer", wanted.on);
    } else {
        update.setInteger("knownUser", known.by);
        update.setInteger("knownTask", known.forTask);
        update.setText("knownComputer", known.on);
    }
    if (update.execute() == 1)
        return true;
    // An item without a row also ends here, with found unreserved.
    found = readReservation(itemId);
    return false;
}
