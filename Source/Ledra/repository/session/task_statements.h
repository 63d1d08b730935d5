#pragma once
// The statements of I_TASK_TYPES and I_TASK_STATUS that the task tables run
// themselves, with the parameters they name. Values are always bound.

namespace TaskSql {

// A new task type under a drawn ID (qor/vcl/next_key.h).
constexpr const char* insertTaskType = "insert into I_TASK_TYPES ( ID, TASK_TYPE, DESCRIPTION, DEFAULT_TYPE )\n"
                                       "values ( :ID, :TASK_TYPE, :DESCRIPTION, :DEFAULT_TYPE )";

// The rows whose name equals :theName but for case (an exact equal is left to the
// unique index); the second form leaves out the row of :theId, the one being changed.
constexpr const char* countTypesLikeName =
    "select count(*) from I_TASK_TYPES where lower( TASK_TYPE ) = lower( :theName ) and TASK_TYPE <> :theName";
constexpr const char* countOtherTypesLikeName = "select count(*) from I_TASK_TYPES where lower( TASK_TYPE ) = "
                                                "lower( :theName ) and TASK_TYPE <> :theName and ID <> :theId";
constexpr const char* countStatusLikeName =
    "select count(*) from I_TASK_STATUS where lower( TASK_STATUS ) = lower( :theName ) and TASK_STATUS <> :theName";
constexpr const char* countOtherStatusLikeName = "select count(*) from I_TASK_STATUS where lower( TASK_STATUS ) = "
                                                 "lower( :theName ) and TASK_STATUS <> :theName and ID <> :theId";
// Another state with the ID a row is given.
constexpr const char* countStatusWithId = "select count(*) from I_TASK_STATUS where ID = :theNewId";
constexpr const char* countOtherStatusWithId =
    "select count(*) from I_TASK_STATUS where ID = :theNewId and ID <> :theId";

} // namespace TaskSql
