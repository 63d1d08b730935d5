#pragma once
// The reservation columns of an ITEM_TREE row (RESERVEDBY, RESERVEDFOR, RESERVEDON)
// and their conditional write, which keeps two clients from both taking one file.
//
// A client writes a reservation only over the one it knows: setting one (the item knew
// the row free) changes the row only while it is free or already held by the same user
// on the same computer; clearing or changing one changes it only while the row still
// holds exactly the reservation the client knew. Whoever loses learns what the row
// holds. Statements run on the calling thread's connection to the repository database.

#include <cstdint>

#include "qor/string.h"

struct Reservation {
    int32_t by = 0;      // RESERVEDBY: the user; 0: not reserved
    int32_t forTask = 0; // RESERVEDFOR: the task; 0 for none
    qor::STRING on;      // RESERVEDON: the computer; empty when not reserved

    bool isReserved() const { return by != 0; }
    bool operator==(const Reservation& other) const
    {
        return by == other.by && forTask == other.forTask && on == other.on;
    }
};

namespace ReservationSql {
// Setting: the row free (NULL counts as free), or held by this user on this computer.
constexpr const char* take =
    "update item_tree set reservedBy = :userId, reservedFor = :reservedFor, reservedOn = :reservedOn "
    "where id=:theId and ( coalesce( reservedBy, 0 ) = 0 or ( reservedBy = :sameUser and reservedOn = :sameComputer ) )";
// Clearing or changing: the row still holds what the item knew.
constexpr const char* replace =
    "update item_tree set reservedBy = :userId, reservedFor = :reservedFor, reservedOn = :reservedOn "
    "where id=:theId and coalesce( reservedBy, 0 ) = :knownUser and coalesce( reservedFor, 0 ) = :knownTask "
    "and coalesce( reservedOn, '' ) = :knownComputer";
constexpr const char* select = "select reservedBy, reservedFor, reservedOn from item_tree where id=:theId";
} // namespace ReservationSql

// What the row of the item holds now; not reserved when there is no row.
// DatabaseError.
Reservation readReservation(int32_t itemId);

// Writes wanted into the item's row over known (what the item last read or wrote), by
// the rule above. True when the row changed; false when another client got there first,
// with what the row holds in found. DatabaseError.
bool writeReservation(int32_t itemId, const Reservation& known, const Reservation& wanted, Reservation& found);
