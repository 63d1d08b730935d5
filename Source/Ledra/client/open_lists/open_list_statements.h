#pragma once
// The statements of the lists of open work on ITEM_TREE, each in the lines its window
// joins, with the parameters they name. Values are always bound.

#include "Source/Ledra/repository/items/item_kinds.h"

// A list's statement: its lines added one after the other, joined by a line feed.
struct OpenListStatement {
    const char* firstLine;
    const char* ownLine; // added unless everybody's entries are asked for; it binds :actUser
    const char* lastLine;
    const char* kindParameter; // the kind's parameter, bound to kind; null: none
    int kind;
};

namespace OpenListSql {

// Every item with a reserving user, whatever its kind; the outer join keeps the
// reservations of users that are gone.
constexpr OpenListStatement openFiles = {
    "select it.ID, it.ParentID, it.Name, it.ReservedBy, it.ReservedOn, it.ReservedFor, ut.Username from item_tree it "
    "left join user_tab ut on ut.id = it.ReservedBy where it.ReservedBy <> 0 ",
    "and it.ReservedBy = :actUser",
    "order by it.ParentID, it.name",
    nullptr,
    0,
};

constexpr OpenListStatement openTasks = {
    "select it.ID, it.ParentID, it.Name, it.Assigned_To, ut.Username, it.status, s.Task_Status from item_tree it, "
    "user_tab ut, i_task_status s where it.Assigned_To = ut.id and it.status = s.id and s.completed = 0 and "
    "it.item_type = :TypeTask",
    "and it.Assigned_To = :actUser",
    "order by it.status, it.ParentID, it.name",
    "TypeTask",
    ItemKind::task,
};

constexpr OpenListStatement openTests = {
    "select it.ID, it.ParentID, it.Name, it.Assigned_To, it.ordering, ut.Username from item_tree it, user_tab ut "
    "where it.Assigned_To = ut.id and (it.test_status = 0 or it.test_status is null) and "
    "it.item_type = :TypeTestExecStep",
    "and it.Assigned_To = :actUser",
    "order by it.ParentID, it.ordering, it.name",
    "TypeTestExecStep",
    ItemKind::testProtocolStep,
};

} // namespace OpenListSql
