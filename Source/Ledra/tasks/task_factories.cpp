#include "Source/Ledra/tasks/task_factories.h"

#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/tasks/task.h"
#include "Source/Ledra/tasks/task_editor.h"
#include "Source/Ledra/tasks/task_services.h"
#include "Source/Ledra/tasks/tasklist.h"

using namespace ItemKindFlags;

namespace {

// The kind table of the task kinds: code, kind name, kind flags, parent rule. A task
// list is an open container that moves and copies; a task is open, moves, copies and
// can be completed (the Complete Task right applies).
constexpr ItemKindRow taskKinds[] = {
    {ItemKind::taskList, "Task List", container | target | movable | copyable, belowClass<THE_FOLDER>},
    {ItemKind::task, "Task", target | movable | copyable | completable, belowClass<THE_TASKLIST>},
};

} // namespace

// ---- Task lists ----

FACTORY_TASKLIST::FACTORY_TASKLIST() : FACTORY_KIND(kindRow(taskKinds, ItemKind::taskList)) {}

ItemPointer FACTORY_TASKLIST::createItem(int32_t id) const { return make<THE_TASKLIST>(id); }

// ---- Tasks ----

FACTORY_TASK::FACTORY_TASK() : FACTORY_KIND(kindRow(taskKinds, ItemKind::task)) {}

ItemPointer FACTORY_TASK::createItem(int32_t id) const { return make<THE_TASK>(id); }

ItemCreateDialog* FACTORY_TASK::getCreateForm() const { return services::taskForm().get(); }

ItemPointer FACTORY_TASK::createWithDialog(THE_ITEM* parent) const
{
    ItemPointer item = createItem(0);
    const TaskEditDialog* editor = services::taskForm().get();
    if (!editor)
        return item;
    auto& task = static_cast<THE_TASK&>(*item);
    task.setParent(parent, false);
    task.assignEditorValues(editor->getTaskValues());
    task.save();
    return item;
}

ItemPointer FACTORY_TASK::createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const
{
    const auto* original = dynamic_cast<const THE_TASK*>(&source);
    if (!original)
        return nullptr;
    ItemPointer item = createItem(0);
    auto& copy = static_cast<THE_TASK&>(*item);
    copy.setName(newName.isEmpty() ? original->getDisplayName() : newName);
    copy.description = original->description;
    copy.setParent(parent, false);
    copy.copyTaskMembers(*original);
    copy.COPYID = original->ID;
    copy.save();
    return item;
}

bool registerTaskFactories()
{
    static const FACTORY_TASKLIST taskList;
    static const FACTORY_TASK task;
    return true;
}

namespace {

const bool taskFactoriesRegistered = registerTaskFactories();

} // namespace
