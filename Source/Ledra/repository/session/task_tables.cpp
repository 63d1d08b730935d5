// The main data module's task tables: I_TASK_TYPES and I_TASK_STATUS as the item
// models the task windows edit, and the maps of types and states read from them.

#include <QSqlRecord>
#include <QSqlTableModel>

#include <functional>
#include <initializer_list>
#include <utility>

#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/session/task_statements.h"
#include "qor/vcl/database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/models.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

using qor::STRING;

namespace {

// What a task table refuses before a row is written, beyond what the database
// refuses itself (an empty name, which goes to it as NULL, and an exact duplicate by
// the unique index): a name equal to another row's but for case, which the unique
// index lets pass where it compares exactly; for states a missing ID, which SQLite
// would fill in itself, an ID another state has, which the engine would refuse in its
// own words, and a COMPLETED other than 0 or 1.
struct TaskTableRules {
    const char* nameColumn;
    const char* existsText;     // followed by the name
    const char* countLikeName;  // for a new row
    const char* countOtherLikeName; // for a changed row, leaving it out
    bool statusRules;
};

constexpr TaskTableRules typeRules{"TASK_TYPE", "Task type already exists: ", TaskSql::countTypesLikeName,
                                   TaskSql::countOtherTypesLikeName, false};
constexpr TaskTableRules statusRules{"TASK_STATUS", "Task status already exists: ", TaskSql::countStatusLikeName,
                                     TaskSql::countOtherStatusLikeName, true};

constexpr const char* missingIdText = "A task status needs an ID: type a number in the ID column";
constexpr const char* takenIdText = "Task status ID already exists: "; // followed by the ID
constexpr const char* completedRangeText = "Complete Task must be 0 or 1";

// A task table as its window edits it: each row checked by the rules before it is
// written; a refusal is the model's last error, and the row stays as typed.
class TaskTable : public qor::vcl::TableModel {
public:
    TaskTable(const QSqlDatabase& connection, const TaskTableRules& rules) : TableModel(nullptr, connection), rules(rules)
    {
    }

protected:
    // A new row as the table writes it.
    virtual bool writeNewRow(const QSqlRecord& values) { return QSqlTableModel::insertRowIntoTable(values); }

    bool insertRowIntoTable(const QSqlRecord& values) override
    {
        const QSqlRecord row = withEmptyNameAsNull(values);
        if (rules.statusRules && row.value(QStringLiteral("ID")).isNull())
            return refuse(missingIdText);
        return accepted(row, QVariant()) && writeNewRow(row);
    }

    bool updateRowInTable(int row, const QSqlRecord& values) override
    {
        const QSqlRecord changed = withEmptyNameAsNull(values);
        const QString id = QStringLiteral("ID");
        if (rules.statusRules && changed.isGenerated(id) && changed.value(id).isNull())
            return refuse(missingIdText);
        return accepted(changed, primaryValues(row).value(id)) && QSqlTableModel::updateRowInTable(row, changed);
    }

private:
    QSqlRecord withEmptyNameAsNull(QSqlRecord values) const
    {
        const QString name = QString::fromLatin1(rules.nameColumn);
        if (values.isGenerated(name) && !values.isNull(name) && values.value(name).toString().isEmpty())
            values.setNull(name);
        return values;
    }

    // The rules on the row's written columns; ownId: the row's stored ID, null for a
    // new row.
    bool accepted(const QSqlRecord& values, const QVariant& ownId)
    {
        const QString id = QStringLiteral("ID");
        if (rules.statusRules && values.isGenerated(id) && !values.isNull(id)) {
            try {
                if (idTaken(values.value(id), ownId))
                    return refuse((STRING(takenIdText) + qor::vcl::fromQString(values.value(id).toString())).getText());
            } catch (const qor::LibraryException& e) {
                return refuse(e.what());
            }
        }
        const QString completed = QStringLiteral("COMPLETED");
        if (rules.statusRules && values.isGenerated(completed) && !values.isNull(completed)) {
            bool number = false;
            const int value = values.value(completed).toInt(&number);
            if (!number || (value != 0 && value != 1))
                return refuse(completedRangeText);
        }
        const QString nameColumn = QString::fromLatin1(rules.nameColumn);
        if (!values.isGenerated(nameColumn) || values.isNull(nameColumn))
            return true;
        const STRING name = qor::vcl::fromQString(values.value(nameColumn).toString());
        try {
            qor::vcl::Query count(TLedraDataModule::databaseName,
                                  ownId.isNull() ? rules.countLikeName : rules.countOtherLikeName);
            count.setText("theName", name);
            if (!ownId.isNull())
                count.setInteger("theId", ownId.toInt());
            count.open();
            if (count.next() && count.getInteger(0) > 0)
                return refuse((STRING(rules.existsText) + name).getText());
        } catch (const qor::LibraryException& e) {
            return refuse(e.what());
        }
        return true;
    }

    // Whether another state than the row's own (ownId; null for a new row) has newId.
    bool idTaken(const QVariant& newId, const QVariant& ownId)
    {
        if (!ownId.isNull() && newId == ownId)
            return false;
        qor::vcl::Query count(TLedraDataModule::databaseName,
                              ownId.isNull() ? TaskSql::countStatusWithId : TaskSql::countOtherStatusWithId);
        count.setInteger("theNewId", newId.toInt());
        if (!ownId.isNull())
            count.setInteger("theId", ownId.toInt());
        count.open();
        return count.next() && count.getInteger(0) > 0;
    }

    bool refuse(const char* text)
    {
        refuseRow(text);
        return false;
    }

    const TaskTableRules& rules;
};

// I_TASK_TYPES: by name without case, and a new row without ID inserted with a drawn
// one.
class TaskTypesTable : public TaskTable {
public:
    explicit TaskTypesTable(const QSqlDatabase& connection) : TaskTable(connection, typeRules) {}

protected:
    QString orderByClause() const override { return QStringLiteral("ORDER BY lower(TASK_TYPE), TASK_TYPE"); }

    bool writeNewRow(const QSqlRecord& values) override
    {
        if (!values.value(QStringLiteral("ID")).isNull())
            return QSqlTableModel::insertRowIntoTable(values);
        try {
            qor::vcl::Query insert(TLedraDataModule::databaseName, TaskSql::insertTaskType);
            bindText(insert, values, "TASK_TYPE");
            bindText(insert, values, "DESCRIPTION");
            const QVariant isDefault = values.value(QStringLiteral("DEFAULT_TYPE"));
            if (isDefault.isNull())
                insert.setNull("DEFAULT_TYPE", qor::vcl::ValueKind::integer);
            else
                insert.setInteger("DEFAULT_TYPE", isDefault.toInt());
            qor::vcl::insertWithNewKey(insert, {"ID", "I_TASK_TYPES", "ID"});
        } catch (const qor::LibraryException& e) {
            setStatementError(e.what());
            return false;
        }
        return true;
    }

private:
    static void bindText(qor::vcl::Query& insert, const QSqlRecord& values, const char* column)
    {
        const QVariant value = values.value(QString::fromLatin1(column));
        if (value.isNull())
            insert.setNull(column, qor::vcl::ValueKind::text);
        else
            insert.setText(column, qor::vcl::fromQString(value.toString()));
    }
};

// The captions of a table's columns.
void setCaptions(QSqlTableModel& table, std::initializer_list<std::pair<const char*, const char*>> captions)
{
    for (const auto& [column, caption] : captions)
        table.setHeaderData(table.fieldIndex(QString::fromLatin1(column)), Qt::Horizontal, QString::fromLatin1(caption));
}

// The model in slot, made anew by make when there is none or its connection is not
// the calling thread's one to the database.
QSqlTableModel& boundTable(std::unique_ptr<QSqlTableModel>& slot,
                           const std::function<std::unique_ptr<QSqlTableModel>(const QSqlDatabase&)>& make)
{
    const QSqlDatabase connection = qor::vcl::threadConnection(TLedraDataModule::databaseName);
    if (!slot || slot->database().connectionName() != connection.connectionName() || !slot->database().isOpen())
        slot = make(connection);
    return *slot;
}

// The id-to-name map and the default of a task table (see loadTaskTypes).
void loadTaskTable(QSqlTableModel& table, const char* nameColumn, const char* defaultColumn,
                   qor::PairMap<int, STRING>& names, int& defaultId, QStringList* list)
{
    names.clear();
    defaultId = 0;
    qor::vcl::selectAll(table);
    for (int row = 0; row < table.rowCount(); ++row) {
        const QSqlRecord record = table.record(row);
        const int id = record.value(QStringLiteral("ID")).toInt();
        if (defaultId == 0 || record.value(QString::fromLatin1(defaultColumn)).toInt() != 0)
            defaultId = id;
        const QString name = record.value(QString::fromLatin1(nameColumn)).toString();
        names.getOrCreateElement(id).value = qor::vcl::fromQString(name);
        if (list)
            list->append(name);
    }
}

} // namespace

QSqlTableModel& TLedraDataModule::TableTaskTypes()
{
    return boundTable(taskTypesTable, [](const QSqlDatabase& connection) {
        auto table = std::make_unique<TaskTypesTable>(connection);
        table->setTable(QStringLiteral("i_task_types"));
        table->setEditStrategy(QSqlTableModel::OnManualSubmit);
        setCaptions(*table, {{"TASK_TYPE", "Task Type"}, {"DESCRIPTION", "Description"}, {"DEFAULT_TYPE", "Default"}});
        return std::unique_ptr<QSqlTableModel>(std::move(table));
    });
}

QSqlTableModel& TLedraDataModule::TableTaskStatus()
{
    return boundTable(taskStatusTable, [](const QSqlDatabase& connection) {
        auto table = std::make_unique<TaskTable>(connection, statusRules);
        table->setTable(QStringLiteral("i_task_status"));
        table->setEditStrategy(QSqlTableModel::OnManualSubmit);
        table->setSort(table->fieldIndex(QStringLiteral("ID")), Qt::AscendingOrder);
        setCaptions(*table, {{"ID", "ID"},
                             {"TASK_STATUS", "Status"},
                             {"DESCRIPTION", "Description"},
                             {"COMPLETED", "Complete Task"},
                             {"DEFAULT_STATUS", "Default"},
                             {"IN_PROGRESS", "In Progress"}});
        // A new state is not completing until it is marked so.
        QObject::connect(table.get(), &QSqlTableModel::primeInsert,
                         [](int, QSqlRecord& record) {
                             record.setValue(QStringLiteral("COMPLETED"), 0);
                             record.setGenerated(QStringLiteral("COMPLETED"), true);
                         });
        return std::unique_ptr<QSqlTableModel>(std::move(table));
    });
}

void TLedraDataModule::loadTaskTypes(QStringList* list)
{
    loadTaskTable(TableTaskTypes(), "TASK_TYPE", "DEFAULT_TYPE", taskTypes, defaultTaskType, list);
}

void TLedraDataModule::loadTaskStatus(QStringList* list)
{
    loadTaskTable(TableTaskStatus(), "TASK_STATUS", "DEFAULT_STATUS", taskStatus, defaultTaskStatus, list);
}
