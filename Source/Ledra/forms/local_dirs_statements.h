#pragma once
// The statements of the local directories window on I_LOCAL_FOLDER, with the parameters
// they name. Values are always bound.

namespace LocalDirsSql {

// The folders' local directories with their folder and user; ofActualUser (the
// logged-in user's alone) and inOrder are added as lines of their own.
constexpr const char* selectBindings =
    "select lp.ID, lp.FOLDER_ID, it.ParentID, lp.USER_ID, it.NAME, lp.MACHINE, lp.LOCAL_PATH, ut.Username from "
    "item_tree it, user_tab ut, i_local_folder lp where it.ID = lp.FOLDER_ID and lp.user_id = ut.id";
constexpr const char* ofActualUser = "and lp.user_id = :actUser";
constexpr const char* inOrder = "order by it.ParentID, it.NAME";
constexpr const char* countReservations =
    "select count(*) from item_tree where reservedby = :theuser and reservedon = :themachine";
constexpr const char* deleteBinding = "delete from i_local_folder where id=:thelfid";

} // namespace LocalDirsSql
