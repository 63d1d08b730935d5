#pragma once
// THE_TASK: a task of a task list, an ITEM_TREE row that also fills the task columns
// (its twelve members, named after them and in their order). The assignee is the
// item's ASSIGNED_TO. A new task has empty texts, zero numbers, no completion date and
// nobody assigned. Its type and status are ids into I_TASK_TYPES and I_TASK_STATUS,
// shown and exported by the names of the data module's maps (taskTypeName,
// taskStatusName).
//
// A task is stored whole or not at all: its save writes the common columns and the
// task columns in one transaction.

#include <cstdint>

#include "Source/Ledra/repository/items/item.h"
#include "qor/string.h"

struct TaskEditorValues;

class THE_TASK : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;

    qor::STRING CUSTOMER_REF;     // the customer's reference
    qor::STRING MODULE;           // the module the task concerns
    qor::STRING BAD_FUNCTION;     // the function the task concerns
    qor::STRING RELEASE;
    qor::STRING EXTERNAL_REMARKS; // meant for the customer
    qor::STRING INTERNAL_REMARKS;
    int32_t PRIORITY = 0;         // the editor offers 1 to 9; other creators may store 0
    double ESTIMATED_EFFORT = 0;
    double ACTUAL_EFFORT = 0;
    int32_t TYPE = 0;             // I_TASK_TYPES.ID
    int32_t STATUS = 0;           // I_TASK_STATUS.ID
    double COMPLETED = 0;         // days since 30 December 1899 (item_dates.h); 0: not completed

    // THE_ITEM::save and then every task column (COMPLETED 0 as 30 December 1899
    // 00:00), in one transaction: when either fails nothing of the save is stored, and
    // a new task's ID is 0 again. The failures of THE_ITEM::save; the update's
    // DatabaseError unchanged.
    void save() override;
    // As PostgreSQL's update trigger asks them of a member: another status, completion
    // date or actual effort Complete Task or Modify, any other task column Modify;
    // ItemError "Permission denied" without.
    void checkOwnColumnsToSave() override;
    // The item's columns, then the task columns by name; a NULL reads as the empty
    // text, 0 or 0.0 (COMPLETED too).
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // "TASK_BITMAP".
    ItemIcon getBitmap() override;
    // The task editor (task_services.h) shown for the task; after OK its values are
    // copied into the task (assignEditorValues) and the task is saved. Nothing without
    // an editor or without OK.
    void open() override;
    // The item's attributes and description; "customerRef", "module", "badFunction",
    // "release"; the elements "externalRemarks" and "internalRemarks", each holding
    // its remark as one text run; then "status" and "type" by their names, "priority"
    // in decimal, "estEffort" and "actEffort" with two decimals (0 as "0"),
    // "assignedTo" the user's name (empty for nobody) and "completed" as itemDateText
    // writes COMPLETED (day 0 for a task never completed).
    void getXmlAttributes(qor::xml::ElementSink& element) override;

    // Name (and extension), description, the task members and ASSIGNED_TO from the
    // editor's values, the efforts read by readEffort; nothing stored.
    void assignEditorValues(const TaskEditorValues& values);
    // TYPE and STATUS the data module's default type and status, as a task made
    // without the editor takes them; a table whose default is still 0 is read first.
    // DatabaseError when a table cannot be read.
    void takeDefaultTypeAndStatus();
    // Copies the six texts, the priority, both efforts, type, status, completion and
    // ASSIGNED_TO of the source.
    void copyTaskMembers(const THE_TASK& source);

    // A typed effort as strtod reads it in the "C" locale, whatever locale the program
    // runs in: leading blanks skipped, the leading number, else 0 ("1,5" is 1).
    static double readEffort(const qor::STRING& text);
};

// The name of a type or status id in the data module's maps (TLedraDataModule::taskTypes,
// taskStatus); an id missing there is added with an empty name, which is the result.
qor::STRING taskTypeName(int32_t id);
qor::STRING taskStatusName(int32_t id);
