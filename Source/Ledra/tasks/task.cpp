/*
 * Moves a task's values between the ITEM_TREE row, the object in memory, the editor and the
 * export. The loading and saving methods call their THE_ITEM counterpart first and then handle the
 * task columns, so both halves of the row stay in step. Opening a task runs the editor, copies the
 * confirmed values into the object and saves it. The rights check compares the object with the row
 * still stored, so it has to run before the update overwrites that row. A new task column needs a
 * place in loading, saving, the rights check, copying, the editor values and the export, and in
 * both SQL statements.
 */
#include "Source/Ledra/tasks/task.h"

#include <clocale>
#include <cstdlib>
#include <memory>

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/tasks/task_editor.h"
#include "Source/Ledra/tasks/task_services.h"
#include "Source/Ledra/tasks/task_statements.h"
#include "qor/number_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "qor/xml/element_sink.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// The efforts in the export: two decimals; 0 stays "0".
constexpr int effortDecimals = 2;

// A remark as the export writes it: an element holding one run of text, which the
// writer codes, so that markup characters in the remark stay text.
void appendRemark(qor::xml::ElementSink& element, const char* tag, const STRING& remark)
{
    element.openElement(tag);
    element.characters(remark);
    element.closeElement();
}

} // namespace

STRING taskTypeName(int32_t id) { return ledraDataModule().taskTypes.getOrCreateElement(id).value; }

STRING taskStatusName(int32_t id) { return ledraDataModule().taskStatus.getOrCreateElement(id).value; }

double THE_TASK::readEffort(const STRING& text)
{
    // Made once, never freed: the program's locale (Qt sets the user's) must not decide
    // where a number's fraction starts.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // The null end pointer means that text after the number is dropped without notice: "2.5 h"
    // gives 2.5, "1e2" gives 100 and "about 3" gives 0.
    return ::strtod_l(text.getText(), nullptr, cLocale);
}

void THE_TASK::save()
{
    // Opened before THE_ITEM::save so that the common columns and the task columns fall into the
    // same transaction; leaving by an exception skips the commit at the end.
    qor::vcl::Transaction transaction(TLedraDataModule::databaseName);
    THE_ITEM::save();
    Query update(TLedraDataModule::databaseName, TaskItemSql::updateTask);
    update.setText("customerRef", CUSTOMER_REF);
    update.setText("module", MODULE);
    update.setText("badFunction", BAD_FUNCTION);
    update.setText("release", RELEASE);
    update.setText("externalRemarks", EXTERNAL_REMARKS);
    update.setText("internalRemarks", INTERNAL_REMARKS);
    update.setInteger("priority", PRIORITY);
    update.setFloat("estEffort", ESTIMATED_EFFORT);
    update.setFloat("actEffort", ACTUAL_EFFORT);
    update.setInteger("typeID", TYPE);
    update.setInteger("statusID", STATUS);
    // Day 0 is written as a real date, not as NULL; 2.5 would be 1 January 1900, 12:00. Both day 0
    // and NULL load as "not completed".
    update.setLocalDateTime("completed", localDateTimeOfItemDate(COMPLETED));
    // ID is read only here, after THE_ITEM::save, because a new task still has ID 0 before it, and
    // the where clause would then miss the new row.
    update.setInteger("theId", ID);
    updateOwnColumns(update);
    transaction.commit();
}

void THE_TASK::checkOwnColumnsToSave()
{
    // The numbers passed to stored are column positions in selectStoredTask, from 0 for
    // customer_ref to 11 for completed. Reordering that statement means renumbering here, or
    // values would be compared with the wrong columns.
    checkStoredRow(TaskItemSql::selectStoredTask, [this](const Query& stored) {
        // A NULL reads as loadFromDataSet reads it.
        const double completed = stored.isNull(11) ? 0 : itemDateOf(stored.getLocalDateTime(11));
        // These three values are what someone working on a task reports, so they are kept apart
        // from the other nine, which need the stronger right.
        const bool progressed = ACTUAL_EFFORT != stored.getFloat(8) || STATUS != stored.getInteger(10) ||
                                COMPLETED != completed;
        const bool modified = CUSTOMER_REF != stored.getText(0) || MODULE != stored.getText(1) ||
                              BAD_FUNCTION != stored.getText(2) || RELEASE != stored.getText(3) ||
                              EXTERNAL_REMARKS != stored.getText(4) || INTERNAL_REMARKS != stored.getText(5) ||
                              PRIORITY != stored.getInteger(6) || ESTIMATED_EFFORT != stored.getFloat(7) ||
                              TYPE != stored.getInteger(9);
        // The combined flags ask for either right, not both. Changing only the status from 1 to 2
        // passes with Complete Task; changing the priority in the same save also reaches the next
        // check, which accepts Modify alone.
        if (progressed)
            requireRight(ItemPermission::completeTask | ItemPermission::modify, Refusal::permissionDenied);
        if (modified)
            requireRight(ItemPermission::modify, Refusal::permissionDenied);
    });
}

void THE_TASK::loadFromDataSet(const Query& row)
{
    THE_ITEM::loadFromDataSet(row);
    CUSTOMER_REF = row.getText("customer_ref");
    MODULE = row.getText("module");
    BAD_FUNCTION = row.getText("bad_function");
    RELEASE = row.getText("release");
    EXTERNAL_REMARKS = row.getText("external_remarks");
    INTERNAL_REMARKS = row.getText("internal_remarks");
    PRIORITY = row.getInteger("priority");
    ESTIMATED_EFFORT = row.getFloat("estimated_effort");
    ACTUAL_EFFORT = row.getFloat("actual_effort");
    TYPE = row.getInteger("type");
    STATUS = row.getInteger("status");
    // NULL is tested first so that no date is converted for an empty column; the rights check does
    // the same, so an untouched task compares equal to its row.
    COMPLETED = row.isNull("completed") ? 0 : itemDateOf(row.getLocalDateTime("completed"));
}

ItemIcon THE_TASK::getBitmap() { return ItemIcon::task; }

void THE_TASK::open()
{
    TaskEditDialog* editor = services::taskForm().get();
    // Cancelling leaves before anything is assigned, so the object keeps its values and nothing is
    // written.
    if (!editor || !editor->editTask(*this))
        return;
    assignEditorValues(editor->getTaskValues());
    save();
}

void THE_TASK::getXmlAttributes(qor::xml::ElementSink& element)
{
    THE_ITEM::getXmlAttributes(element);
    element.attribute("customerRef", CUSTOMER_REF);
    element.attribute("module", MODULE);
    element.attribute("badFunction", BAD_FUNCTION);
    element.attribute("release", RELEASE);
    // The remarks are child elements written between attributes, so each must be closed again
    // before the next attribute, which belongs to the task's own element.
    appendRemark(element, "externalRemarks", EXTERNAL_REMARKS);
    appendRemark(element, "internalRemarks", INTERNAL_REMARKS);
    element.attribute("status", taskStatusName(STATUS));
    element.attribute("type", taskTypeName(TYPE));
    element.attribute("priority", qor::formatNumber(PRIORITY));
    element.attribute("estEffort", qor::formatFloat(ESTIMATED_EFFORT, 0, effortDecimals));
    element.attribute("actEffort", qor::formatFloat(ACTUAL_EFFORT, 0, effortDecimals));
    element.attribute("assignedTo", getAssignedUserName(*this));
    element.attribute("completed", itemDateText(COMPLETED));
}

// Leaves ID and parent alone, which lets it serve both a new task from the factory and a stored
// one being edited. The efforts arrive as text and are converted here.
void THE_TASK::assignEditorValues(const TaskEditorValues& values)
{
    setName(values.name);
    description = values.description;
    ASSIGNED_TO = values.assignedTo;
    CUSTOMER_REF = values.customerRef;
    MODULE = values.module;
    BAD_FUNCTION = values.badFunction;
    RELEASE = values.release;
    EXTERNAL_REMARKS = values.externalRemarks;
    INTERNAL_REMARKS = values.internalRemarks;
    PRIORITY = values.priority;
    ESTIMATED_EFFORT = readEffort(values.estimatedEffort);
    ACTUAL_EFFORT = readEffort(values.actualEffort);
    TYPE = values.typeId;
    STATUS = values.statusId;
    COMPLETED = values.completionDate;
}

void THE_TASK::takeDefaultTypeAndStatus()
{
    TLedraDataModule& module = ledraDataModule();
    // 0 means that no default is known yet. If loading finds none, the value stays 0, the task
    // gets 0, and the next call reads the table again.
    if (module.defaultTaskType == 0)
        module.loadTaskTypes(nullptr);
    if (module.defaultTaskStatus == 0)
        module.loadTaskStatus(nullptr);
    TYPE = module.defaultTaskType;
    STATUS = module.defaultTaskStatus;
}

// Name, description, parent and COPYID are left to the caller; FACTORY_TASK::createCopy sets them
// and then saves the copy.
void THE_TASK::copyTaskMembers(const THE_TASK& source)
{
    CUSTOMER_REF = source.CUSTOMER_REF;
    MODULE = source.MODULE;
    BAD_FUNCTION = source.BAD_FUNCTION;
    RELEASE = source.RELEASE;
    EXTERNAL_REMARKS = source.EXTERNAL_REMARKS;
    INTERNAL_REMARKS = source.INTERNAL_REMARKS;
    PRIORITY = source.PRIORITY;
    ESTIMATED_EFFORT = source.ESTIMATED_EFFORT;
    ACTUAL_EFFORT = source.ACTUAL_EFFORT;
    TYPE = source.TYPE;
    STATUS = source.STATUS;
    COMPLETED = source.COMPLETED;
    ASSIGNED_TO = source.ASSIGNED_TO;
}
