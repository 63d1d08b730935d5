#pragma once
// What the tests of the task kinds share: a task editor answered by the test, in place
// of the program's (it shows a task's own values, lets the test change them, and
// answers OK or Cancel), and a fixture with the repository of ItemRows, three task
// statuses and two task types, and a folder for the task lists; with a test folder in
// it for the test kinds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/tasks/task.h"
#include "Source/Ledra/tasks/task_editor.h"
#include "Source/Ledra/tasks/task_services.h"
#include "Source/Ledra/tasks/test_folder.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "qor/number_text.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"
#include "tests/support/german_locale.h"
#include "tests/support/item_rows.h"

namespace task_test {

// The task editor as a test answers it, installed while it lives. Created with the
// values the test sets; shown for a task, it takes the task's values as the program's
// editor shows them, applies the test's change and answers.
class ScriptedTaskEditor : public TaskEditDialog {
public:
    qor::STRING getName() const override { return values.name; }
    qor::STRING getDescription() const override { return values.description; }
    TaskEditorValues getTaskValues() const override { return values; }
    bool editTask(THE_TASK& task) override
    {
        edited.push_back(task.ID);
        values = valuesOf(task);
        if (change)
            change(values);
        return answerOk;
    }

    // What a showing of the editor for the task starts from.
    static TaskEditorValues valuesOf(const THE_TASK& task)
    {
        TaskEditorValues shown;
        shown.name = task.NAME;
        shown.description = task.description;
        shown.customerRef = task.CUSTOMER_REF;
        shown.module = task.MODULE;
        shown.badFunction = task.BAD_FUNCTION;
        shown.release = task.RELEASE;
        shown.externalRemarks = task.EXTERNAL_REMARKS;
        shown.internalRemarks = task.INTERNAL_REMARKS;
        shown.priority = task.PRIORITY;
        shown.estimatedEffort = qor::formatFloat(task.ESTIMATED_EFFORT);
        shown.actualEffort = qor::formatFloat(task.ACTUAL_EFFORT);
        shown.typeId = task.TYPE;
        shown.statusId = task.STATUS;
        shown.assignedTo = task.ASSIGNED_TO;
        shown.completionDate = task.COMPLETED;
        return shown;
    }

    TaskEditorValues values;
    bool answerOk = true;
    std::function<void(TaskEditorValues&)> change; // what the user changes in a shown task
    std::vector<int> edited;                      // the ids of the tasks it was shown for

private:
    const TaskFormInstaller installed{this};
};

// The ids of the task tables' rows.
namespace Type {
constexpr int bug = 1;
constexpr int feature = 2;
} // namespace Type
namespace Status {
constexpr int open = 10;
constexpr int inWork = 20;
constexpr int done = 30;
} // namespace Status

class TaskRows : public qor_test::ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        run("insert into i_task_types ( id, task_type, default_type ) values ( 1, 'Bug', 0 )");
        run("insert into i_task_types ( id, task_type, default_type ) values ( 2, 'Feature', 0 )");
        run("insert into i_task_status ( id, task_status, completed, default_status ) values ( 10, 'open', 0, 0 )");
        run("insert into i_task_status ( id, task_status, completed, default_status ) values ( 20, 'in work', 0, 0 )");
        run("insert into i_task_status ( id, task_status, completed, default_status ) values ( 30, 'done', 1, 0 )");
        module->loadTaskTypes(nullptr);
        module->loadTaskStatus(nullptr);
        projects = store(ItemKind::folder, "Projects");
    }

    // A stored task list below Projects.
    ItemPointer taskList(const char* name) const { return store(ItemKind::taskList, name, projects->ID); }
    // A stored task below the list.
    static ItemPointer task(const ItemPointer& list, const char* name, int type, int status, int assignedTo = 0,
                            int priority = 1, const char* module = "")
    {
        ItemPointer item = make(ItemKind::task, name, list->ID);
        auto& made = static_cast<THE_TASK&>(*item);
        made.TYPE = type;
        made.STATUS = status;
        made.ASSIGNED_TO = assignedTo;
        made.PRIORITY = priority;
        made.MODULE = module;
        asAdministrator([&] { made.save(); });
        return item;
    }

    ItemPointer projects;
};

using qor_test::GermanLocale;

inline THE_TASK& asTask(const ItemPointer& item) { return dynamic_cast<THE_TASK&>(*item); }
inline THE_TEST_FOLDER& asFolder(const ItemPointer& item) { return dynamic_cast<THE_TEST_FOLDER&>(*item); }
inline THE_TEST_STEP& asStep(const ItemPointer& item) { return dynamic_cast<THE_TEST_STEP&>(*item); }
inline THE_TEST_EXEC_FOLDER& asProtocol(const ItemPointer& item) { return dynamic_cast<THE_TEST_EXEC_FOLDER&>(*item); }
inline THE_TEST_EXEC_STEP& asProtocolStep(const ItemPointer& item) { return dynamic_cast<THE_TEST_EXEC_STEP&>(*item); }

// The task rows with a test folder "Plan" below Projects, and the making of its steps.
class TestPlanRows : public TaskRows {
protected:
    void SetUp() override
    {
        TaskRows::SetUp();
        if (IsSkipped())
            return;
        plan = store(ItemKind::testFolder, "Plan", projects->ID);
    }

    // The item of the id as a new load reads it.
    static ItemPointer reload(int id)
    {
        resetItemCache(nullptr);
        return loadItem(id);
    }
    // A stored test step below the folder at that place, described as "do " and its name.
    static ItemPointer step(const ItemPointer& folder, const char* name, int ordering, const char* expected = "",
                            int assignedTo = 0)
    {
        ItemPointer item = make(ItemKind::testStep, name, folder->ID);
        item->ORDERING = ordering;
        item->description = qor::STRING("do ") + name;
        item->ASSIGNED_TO = assignedTo;
        asStep(item).EXPECTED_RESULT = expected;
        item->save();
        return item;
    }

    ItemPointer plan;
};

} // namespace task_test
