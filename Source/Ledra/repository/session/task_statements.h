#pragma once
// The statements of I_TASK_TYPES that the task tables run themselves, with the
// parameters they name. Values are always bound.

namespace TaskSql {

// A new task type under a drawn ID (qor/vcl/next_key.h).
constexpr const char* insertTaskType = "insert into I_TASK_TYPES ( ID, TASK_TYPE, DESCRIPTION, DEFAULT_TYPE )\n"
                                       "values ( :ID, :TASK_TYPE, :DESCRIPTION, :DEFAULT_TYPE )";

} // namespace TaskSql
