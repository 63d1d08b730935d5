/*
 * Fills the task dialog from a stored task or for a new one, and turns the choices back into ids
 * when the user confirms. FormShow loads the texts and tags first, then the lists, which select
 * their entries by those tags. FormCloseQuery reads the lists back into the tags and settles the
 * completion date, and getTaskValues collects controls and tags for the caller. Exactly one mode
 * holds at a time, decided by editedTask from the item and the parent. The assignable users come
 * from a recursive walk through the access entries and groups.
 */
#include "Source/Ledra/client/tasks/task_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <strings.h>
#include <vector>

#include "Source/Ledra/client/tasks/task_form_statements.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/tasks/task.h"
#include "frond/dialogs.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

using qor::STRING;
using qor::vcl::fromQString;
using qor::vcl::Query;
using qor::vcl::toQString;

namespace {

constexpr const char* permissionDeniedText = "Permission Denied to complete task";
constexpr const char* errorCaption = "Error";
constexpr const char* updateCaption = "Update Task";
constexpr const char* newEffortText = "0.0";

constexpr int lowestPriority = 1;
constexpr int highestPriority = 9;
constexpr uint32_t userListGrowth = 32;

// An effort as "%.2f" writes it in the "C" locale, whatever the program's locale.
QString effortText(double effort)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, effort, std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the length is taken from the end pointer.
    return QString::fromLatin1(text, static_cast<int>(written.ptr - text));
}

// The whole part alone decides whether a date counts as set: 45000.25 does, while 0 and 0.75, a
// time without a day, do not.
bool hasWholeDays(double date) { return std::trunc(date) != 0; }

// The combo box emptied and filled with the distinct values of the statement for the
// parent, an empty value once; the text it had stays.
void fillSuggestions(QComboBox& combo, const char* sql, int32_t parentId)
{
    // Saved first, because clearing an editable combo box empties its edit field too.
    const QString text = combo.currentText();
    combo.clear();
    Query values(TLedraDataModule::databaseName, sql);
    values.setInteger("theParent", parentId);
    values.open();
    bool emptyListed = false;
    while (values.next()) {
        // The distinct values can hold both a null and an empty string; both become an empty text
        // here, and the flag lets only the first through.
        const QString value = values.isNull(0) ? QString() : toQString(values.getText(0));
        if (value.isEmpty()) {
            if (emptyListed)
                continue;
            emptyListed = true;
        }
        combo.addItem(value);
    }
    // Adding to an empty combo box selects the first entry by itself. The selection is dropped
    // before the text is put back, since changing the index rewrites the edit field.
    combo.setCurrentIndex(-1);
    combo.setEditText(text);
}

// The table's rows into the list by their name column, the row whose ID is the tag
// selected; else the first for a new task, and none for a stored one whose id names
// no row (0: never set), so that OK does not store a type or state nobody chose.
void fillFromTable(QComboBox& combo, DataSet& rows, QSqlTableModel& table, const char* nameColumn, int32_t tag,
                   bool firstWithoutTag)
{
    combo.clear();
    rows.setTable(&table);
    rows.open();
    int selected = -1;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QSqlRecord record = table.record(row);
        combo.addItem(record.value(QString::fromLatin1(nameColumn)).toString());
        if (selected < 0 && record.value(QStringLiteral("ID")).toInt() == tag)
            selected = row;
    }
    // A new task arrives with tag 0; when no row has that ID, it gets the first row, provided the
    // table has one.
    if (selected < 0 && firstWithoutTag && combo.count() > 0)
        selected = 0;
    // Set even when it is -1, because the combo box has already selected its first entry while
    // being filled.
    combo.setCurrentIndex(selected);
}

// The first row of the table whose name equals the list's chosen text exactly; -1
// without a choice or such a row.
int rowOfChoice(const QComboBox& combo, const QSqlTableModel& table, const char* nameColumn)
{
    if (combo.currentIndex() < 0)
        return -1;
    const QString chosen = combo.currentText();
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.record(row).value(QString::fromLatin1(nameColumn)).toString() == chosen)
            return row;
    return -1;
}

QComboBox* listWithoutTyping()
{
    auto* combo = new QComboBox;
    combo->setEditable(false);
    return combo;
}

QComboBox* listWithTyping()
{
    auto* combo = new QComboBox;
    combo->setEditable(true);
    // Typed text stays in the edit field and is not added to the suggestions when Enter is
    // pressed.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

} // namespace

// ---- The users a task can be given to ----

AssignableUsers::AssignableUsers()
{
    users.setGrowthStep(userListGrowth);
    visitedGroups.setGrowthStep(userListGrowth);
    // Mode 0 has to be set before the first entry goes in: two entries are then equal exactly when
    // their IDs are, which is what the duplicate checks of addAssignableUsers rest on.
    // visitedGroups is expected in the same mode.
    users.getComparator().setMode(0);
}

int compareTaskUsers(const TASK_USER& entry, const TASK_USER& other, int mode)
{
    // For entry 5 against other 9 the result is 4, so 5 sorts behind 9; equal IDs give 0 whatever
    // the names.
    if (mode == 0)
        return other.ID - entry.ID;
    return ::strcasecmp(entry.name.getText(), other.name.getText());
}

int TASK_USER::compare(const TASK_USER& other, int mode) const { return compareTaskUsers(*this, other, mode); }

// Passes no permissions, so that addAssignableUsers reads them from the fourth column, which
// aclUsersSql selects and groupMembersSql does not.
AssignableUsers loadAssignableUsers(int32_t itemId)
{
    AssignableUsers loaded;
    Query entries(TLedraDataModule::databaseName, TaskFormSql::aclUsersSql);
    entries.setInteger("itemId", itemId);
    addAssignableUsers(loaded, entries, std::nullopt);
    return loaded;
}

// Walks the groups depth first, each level with its own query while the outer one is still being
// read. If group 20 holds user 7 and group 30, and group 30 holds user 8 and group 20 again, the
// result is users 7 and 8 after two member queries.
void addAssignableUsers(AssignableUsers& into, Query& query, std::optional<int32_t> permissions)
{
    query.open();
    while (query.next()) {
        const int32_t rights = permissions ? *permissions : query.getInteger(3);
        // A group refused here is not marked as visited, so another row that does grant Modify can
        // still expand it. Rights handed down from a group have passed this test already, so its
        // members pass as well.
        if ((rights & ItemPermission::modify) == 0)
            continue;
        const TASK_USER entry{query.getInteger(0), query.getText(1)};
        if (query.getInteger(2) == qor::vcl::userType) {
            if (into.users.findElement(entry) < 0)
                into.users.addElement(entry);
            continue;
        }
        if (into.visitedGroups.findElement(entry) >= 0)
            continue;
        // Marked before its members are read; otherwise groups that contain each other would
        // recurse without end.
        into.visitedGroups.addElement(entry);
        Query members(TLedraDataModule::databaseName, TaskFormSql::groupMembersSql);
        members.setInteger("groupId", entry.ID);
        ++into.groupMemberQueries;
        addAssignableUsers(into, members, rights); // members hold what the group row grants
    }
}

// ---- The arrows of the priority ----

TUpDown::TUpDown(QLineEdit* associate, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), associate(associate), minimum(minimum), maximum(maximum), current(minimum)
{
    auto* arrows = new QVBoxLayout(this);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    // Each button's step is copied into its handler, since the loop's variables are gone by the
    // time of a click.
    for (const auto& [arrow, step] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
        auto* button = new QToolButton;
        button->setArrowType(arrow);
        // Holding the arrow down repeats the click, and each repeat goes through setPosition and
        // its clamping.
        button->setAutoRepeat(true);
        connect(button, &QToolButton::clicked, this, [this, step = step] { setPosition(current + step); });
        arrows->addWidget(button);
    }
    setPosition(minimum);
}

// The one place where the number changes, so the field and the number stay equal. In a range of 1
// to 9, stepping up from 9 asks for 10 and stays at 9.
void TUpDown::setPosition(int value)
{
    current = std::clamp(value, minimum, maximum);
    associate->setText(QString::number(current));
}

// ---- The dialog ----

TTaskForm::TTaskForm(QWidget* parent)
    : TItemCreateForm(parent), EditCustomerRef(new QLineEdit), ComboBoxTaskType(listWithoutTyping()),
      ComboBoxTaskStatus(listWithoutTyping()), LabelCompleted(new QLabel), ComboBoxModule(listWithTyping()),
      ComboBoxFunction(listWithTyping()), EditRelease(new QLineEdit), EditPriority(new QLineEdit),
      UpDownPriority(new TUpDown(EditPriority, lowestPriority, highestPriority)),
      ComboBoxAssignedTo(listWithoutTyping()), EditEstEffort(new QLineEdit), EditActEffort(new QLineEdit),
      MemoInternalRemarks(new QPlainTextEdit), MemoExternalRemarks(new QPlainTextEdit), TaskTypes(new DataSet(this)),
      TaskStatus(new DataSet(this))
{
    setWindowTitle(QStringLiteral("TaskForm"));
    EditName->setFixedWidth(540);
    MemoDescription->setFixedSize(540, 97);
    // Typing is blocked because the priority is taken from UpDownPriority's position, not from
    // this text.
    EditPriority->setReadOnly(true);
    EditPriority->setText(QStringLiteral("1"));
    EditPriority->setMaximumWidth(40);
    MemoInternalRemarks->setFixedSize(265, 89);
    MemoExternalRemarks->setFixedSize(265, 89);

    QFormLayout* rows = fields();
    // Each insertion moves this on by one, so the order of the calls below is the order of the
    // rows on screen.
    int at = 1; // behind the name, before the description
    const auto insert = [&](const char* caption, QWidget* field) { rows->insertRow(at++, QString::fromLatin1(caption), field); };
    const auto insertLayout = [&](const char* caption, QLayout* line) {
        rows->insertRow(at++, QString::fromLatin1(caption), line);
    };
    insert("Ref.", EditCustomerRef);
    auto* typeAndStatus = new QHBoxLayout;
    typeAndStatus->addWidget(ComboBoxTaskType, 1);
    typeAndStatus->addWidget(new QLabel(QStringLiteral("Status")));
    typeAndStatus->addWidget(ComboBoxTaskStatus, 1);
    typeAndStatus->addWidget(LabelCompleted, 1);
    insertLayout("Type", typeAndStatus);
    insert("Module", ComboBoxModule);
    insert("Function", ComboBoxFunction);
    insert("Release", EditRelease);
    auto* priority = new QHBoxLayout;
    priority->setSpacing(0);
    priority->addWidget(EditPriority);
    priority->addWidget(UpDownPriority);
    priority->addStretch();
    insertLayout("Priority", priority);
    insert("Assigned To", ComboBoxAssignedTo);
    auto* efforts = new QHBoxLayout;
    efforts->addWidget(EditEstEffort);
    efforts->addWidget(new QLabel(QStringLiteral("Act. Effort")));
    efforts->addWidget(EditActEffort);
    insertLayout("Est. Effort", efforts);
    auto* remarks = new QHBoxLayout;
    remarks->addWidget(MemoInternalRemarks);
    remarks->addWidget(MemoExternalRemarks);
    remarks->addStretch();
    auto* remarksLabel = new QLabel(QStringLiteral("Internal / External Remarks"));
    remarksLabel->setWordWrap(true);
    remarksLabel->setMaximumWidth(90);
    // Appended behind the rows already in the layout instead of being inserted at the running
    // position.
    rows->addRow(remarksLabel, remarks);
    resize(649, 529);
}

TTaskForm::~TTaskForm() = default;

// A task without a parent means editing, and a parent without a task means creating. Both together
// or neither is refused, as is an item of another kind without a parent.
THE_TASK* TTaskForm::editedTask() const
{
    auto* task = dynamic_cast<THE_TASK*>(theItem.get());
    if (task && !theParent)
        return task;
    if (!task && theParent)
        return nullptr;
    throw ItemError(refusalText(Refusal::internalError));
}

int TTaskForm::exec()
{
    editedTask(); // a wrong mode fails before anything shows
    return TItemCreateForm::exec();
}

// The order matters: texts and tags are set before the lists are filled, because fillSuggestions
// keeps the text it finds and fillFromTable selects by the tag it is given. Every tag is set in
// both branches, so nothing remains from an earlier showing of the same form.
void TTaskForm::FormShow()
{
    TItemCreateForm::FormShow();
    THE_TASK* task = editedTask();
    int32_t parentId = 0;
    if (task) {
        setWindowTitle(QString::fromLatin1(updateCaption));
        EditName->setText(toQString(task->getDisplayName()));
        MemoDescription->setPlainText(toQString(task->description));
        EditCustomerRef->setText(toQString(task->CUSTOMER_REF));
        ComboBoxModule->setEditText(toQString(task->MODULE));
        ComboBoxFunction->setEditText(toQString(task->BAD_FUNCTION));
        EditRelease->setText(toQString(task->RELEASE));
        MemoExternalRemarks->setPlainText(toQString(task->EXTERNAL_REMARKS));
        MemoInternalRemarks->setPlainText(toQString(task->INTERNAL_REMARKS));
        // Clamped like any step: a stored priority of 0 shows as 1, and getTaskValues then returns
        // 1.
        UpDownPriority->setPosition(task->PRIORITY);
        EditEstEffort->setText(effortText(task->ESTIMATED_EFFORT));
        EditActEffort->setText(effortText(task->ACTUAL_EFFORT));
        taskTypeTag = task->TYPE;
        taskStatusTag = task->STATUS;
        assignedToTag = task->ASSIGNED_TO;
        completionDate = task->COMPLETED;
        parentId = task->PARENTID;
    } else {
        for (QLineEdit* text : {EditCustomerRef, EditRelease})
            text->clear();
        ComboBoxModule->setEditText(QString());
        ComboBoxFunction->setEditText(QString());
        MemoExternalRemarks->clear();
        MemoInternalRemarks->clear();
        UpDownPriority->setPosition(lowestPriority);
        EditEstEffort->setText(QString::fromLatin1(newEffortText));
        EditActEffort->setText(QString::fromLatin1(newEffortText));
        taskTypeTag = 0;
        taskStatusTag = 0;
        assignedToTag = 0;
        completionDate = 0;
        parentId = theParent->ID;
    }
    LabelCompleted->setText(hasWholeDays(completionDate) ? toQString(itemDateText(completionDate)) : QString());

    fillSuggestions(*ComboBoxModule, TaskFormSql::siblingModulesSql, parentId);
    fillSuggestions(*ComboBoxFunction, TaskFormSql::siblingFunctionsSql, parentId);

    TLedraDataModule& module = ledraDataModule();
    fillFromTable(*ComboBoxTaskType, *TaskTypes, module.TableTaskTypes(), "TASK_TYPE", taskTypeTag, !task);
    fillFromTable(*ComboBoxTaskStatus, *TaskStatus, module.TableTaskStatus(), "TASK_STATUS", taskStatusTag, !task);

    ComboBoxAssignedTo->clear();
    // A new task has no entries of its own yet, so the parent's decide who is offered.
    assignable = loadAssignableUsers(task ? task->ID : theParent->ID);
    // By name; the entries of the list and of the assignable users stand at the same
    // places.
    TaskUserList& assignableUsers = assignable.users;
    // Copied out and added again, because changing the comparison does not reorder entries already
    // in the list. From here on the list is ordered by name, so the lookups by ID in
    // addAssignableUsers no longer apply to it.
    std::vector<TASK_USER> users;
    for (uint32_t i = 0; i < assignableUsers.size(); ++i)
        users.push_back(assignableUsers[i]);
    assignableUsers.clear();
    assignableUsers.getComparator().setMode(1);
    for (const TASK_USER& user : users)
        assignableUsers.addElement(user);
    // Without an assignee the logged-in user is preselected, for new and stored tasks alike.
    const int32_t wanted = assignedToTag != 0 ? assignedToTag : qor::vcl::currentUser.id;
    int selected = -1;
    for (uint32_t i = 0; i < assignableUsers.size(); ++i) {
        ComboBoxAssignedTo->addItem(toQString(assignableUsers[i].name));
        if (selected < 0 && assignableUsers[i].ID == wanted)
            selected = static_cast<int>(i);
    }
    // Sets -1 explicitly when the wanted user is not offered, since filling the list has already
    // selected its first entry.
    ComboBoxAssignedTo->setCurrentIndex(selected);

    raise();
    activateWindow();
}

// Returning false keeps the form open. The type tag is written before the permission check, but
// the state and assignee tags only after it, so a refusal leaves those two and the date unchanged.
bool TTaskForm::FormCloseQuery()
{
    QSqlTableModel* types = TaskTypes->table();
    QSqlTableModel* states = TaskStatus->table();
    if (!types || !states)
        return true;
    const int typeRow = rowOfChoice(*ComboBoxTaskType, *types, "TASK_TYPE");
    taskTypeTag = typeRow >= 0 ? types->record(typeRow).value(QStringLiteral("ID")).toInt() : 0;

    const int statusRow = rowOfChoice(*ComboBoxTaskStatus, *states, "TASK_STATUS");
    int32_t status = 0;
    if (statusRow >= 0) {
        const QSqlRecord record = states->record(statusRow);
        status = record.value(QStringLiteral("ID")).toInt();
        if (record.value(QStringLiteral("COMPLETED")).toInt() != 0) {
            // A date already set is kept without asking for the right again, for instance when
            // moving from one completing state to another.
            if (!hasWholeDays(completionDate)) {
                // A new task takes its rights from the task list it goes into.
                const ItemPointer& rightsFrom = theItem ? theItem : theParent;
                if (!rightsFrom || (rightsFrom->loadPermissions() & ItemPermission::completeTask) == 0) {
                    frond::messageBox({QString::fromLatin1(permissionDeniedText), QString::fromLatin1(errorCaption),
                                       frond::buttonOk, frond::BoxIcon::error});
                    return false;
                }
                completionDate = currentItemDate();
            }
        } else {
            // Going back to an open state forgets the date, so completing the task later stamps a
            // new one and checks the right again. With no state chosen at all, the date is left
            // alone.
            completionDate = 0;
        }
    }
    taskStatusTag = status;

    // The list index serves directly as the index into the users, which holds because FormShow
    // fills both in the same order. No choice gives 0.
    const int chosen = ComboBoxAssignedTo->currentIndex();
    assignedToTag = chosen >= 0 && static_cast<uint32_t>(chosen) < assignable.users.size()
                        ? assignable.users[static_cast<uint32_t>(chosen)].ID
                        : 0;
    return true;
}

// Releases the tables before the inherited close; the tags and the completion date are not touched
// here.
void TTaskForm::FormClose()
{
    TaskTypes->setTable(nullptr);
    TaskStatus->setTable(nullptr);
    TItemCreateForm::FormClose();
}

// Type, state, assignee and date come from the members that FormCloseQuery wrote, not from the
// lists, so a choice counts only once it has been confirmed. The efforts are handed over as typed,
// without conversion to numbers.
TaskEditorValues TTaskForm::getTaskValues() const
{
    TaskEditorValues values;
    values.name = getName();
    values.description = getDescription();
    values.customerRef = fromQString(EditCustomerRef->text());
    values.module = fromQString(ComboBoxModule->currentText());
    values.badFunction = fromQString(ComboBoxFunction->currentText());
    values.release = fromQString(EditRelease->text());
    values.externalRemarks = fromQString(MemoExternalRemarks->toPlainText());
    values.internalRemarks = fromQString(MemoInternalRemarks->toPlainText());
    values.priority = UpDownPriority->position();
    values.estimatedEffort = fromQString(EditEstEffort->text());
    values.actualEffort = fromQString(EditActEffort->text());
    values.typeId = taskTypeTag;
    values.statusId = taskStatusTag;
    values.assignedTo = assignedToTag;
    values.completionDate = completionDate;
    return values;
}

// The parent must be cleared, because editedTask refuses a task and a parent together. The item
// stays set after the return, so whoever next uses the form to create a task has to replace it.
bool TTaskForm::editTask(THE_TASK& task)
{
    theItem = ItemPointer(&task);
    theParent = nullptr;
    Tag = nullptr;
    onConfirm = nullptr;
    return frond::showModal(*this) == frond::mrOk;
}

// FormShow can throw, for a wrong mode or a failed query, and an exception must not leave a Qt
// event handler, so it runs inside showingFailure.
void TTaskForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    showingFailure([this] { FormShow(); });
}
