/*
 * Describes the task list to the shared list window: its columns, its statement and how a row's
 * calculated path is filled, while the base form does the querying and showing.
 */
#include "Source/Ledra/client/open_lists/open_tasks_form.h"

#include <QCheckBox>

#include <iterator>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/repository/items/item_kinds.h"

namespace {

using F = OpenListField;
constexpr OpenListField fields[] = {
    {"ID", F::integer, nullptr, 0},
    {"ParentID", F::integer, nullptr, 0},
    {"Assigned_To", F::integer, "Assigned To", 0},
    {"status", F::integer, nullptr, 0},
    {"Name", F::text, "Name", 32},
    {"PATH", F::calculated, "Path", 56},
    {"Username", F::text, "Username", 16},
    {"Task_Status", F::text, "Status", 16},
};
// Checks the count only: two rows swapped here but not in Field still compile, and setParentPath
// would then aim at the wrong field.
static_assert(std::size(fields) == TOpenTasksForm::fieldCount);

} // namespace

TOpenTasksForm::TOpenTasksForm()
    : TOpenListForm("Open Tasks", "All Open Tasks", fields, OpenListSql::openTasks), CheckBoxAllTasks(boxAll)
{
    CheckBoxAllTasks->setObjectName(QStringLiteral("CheckBoxAllTasks"));
}

void TOpenTasksForm::QueryOpenTasksCalcFields(int row) { setParentPath(row, PATH); }

TOpenTasksForm& openTasksForm()
{
    return madeOnFirstUse<TOpenTasksForm>();
}
