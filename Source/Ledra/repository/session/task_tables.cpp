// The main data module's task tables: I_TASK_TYPES and I_TASK_STATUS as the item
// models the task windows edit, and the maps of types and states read from them.

#include <QSqlRecord>
#include <QSqlTableModel>

#include <functional>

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

// I_TASK_TYPES as its window edits it: by name without case, and a new row without
// ID inserted with a drawn one.
class TaskTypesTable : public qor::vcl::TableModel {
public:
    explicit TaskTypesTable(const QSqlDatabase& connection) : TableModel(nullptr, connection) {}

protected:
    QString orderByClause() const override { return QStringLiteral("ORDER BY lower(TASK_TYPE), TASK_TYPE"); }

    bool insertRowIntoTable(const QSqlRecord& values) override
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
        return std::unique_ptr<QSqlTableModel>(std::move(table));
    });
}

QSqlTableModel& TLedraDataModule::TableTaskStatus()
{
    return boundTable(taskStatusTable, [](const QSqlDatabase& connection) {
        auto table = std::make_unique<QSqlTableModel>(nullptr, connection);
        table->setTable(QStringLiteral("i_task_status"));
        table->setEditStrategy(QSqlTableModel::OnManualSubmit);
        table->setSort(table->fieldIndex(QStringLiteral("ID")), Qt::AscendingOrder);
        return table;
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
