#pragma once
// The statements of a task's reserved files on ITEM_TREE, with the parameters they
// name. Values are always bound.

namespace TaskFilesSql {

constexpr const char* openSql = "select ID, PARENTID, NAME\n"
                                "from ITEM_TREE\n"
                                "where RESERVEDBY=:actUser\n"
                                "and RESERVEDON = :actMachine\n"
                                "and (RESERVEDFOR = 0 or RESERVEDFOR is null)\n"
                                "order by NAME";
constexpr const char* selectedSql = "select ID, PARENTID, NAME\n"
                                    "from ITEM_TREE\n"
                                    "where RESERVEDFOR = :actTask\n"
                                    "order by NAME";
// Only over the reservation the list showed: the user's own on this computer without
// a task, or one for this task; another client's change meanwhile wins.
constexpr const char* addSql = "update ITEM_TREE\n"
                               "set RESERVEDFOR=:theTask\n"
                               "where ID=:theFile\n"
                               "and RESERVEDBY=:actUser\n"
                               "and RESERVEDON = :actMachine\n"
                               "and (RESERVEDFOR = 0 or RESERVEDFOR is null)";
constexpr const char* removeSql = "update ITEM_TREE\n"
                                  "set RESERVEDFOR = null\n"
                                  "where ID=:theFile\n"
                                  "and RESERVEDFOR = :theTask";

} // namespace TaskFilesSql
