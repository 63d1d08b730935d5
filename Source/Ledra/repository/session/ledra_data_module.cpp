#include "Source/Ledra/repository/session/ledra_data_module.h"

#include <QSqlRecord>
#include <QSqlTableModel>

#include <atomic>
#include <climits>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/key_publication.h"
#include "frond/dialogs.h"
#include "frond/silent_abort.h"
#include "frond/startup_message.h"
#include "qor/file.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/login.h"
#include "qor/vcl/models.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

using qor::STRING;
using qor::vcl::UserOrGroup;

namespace {

// I_TASK_TYPES as its window edits it: by name without case, and a new row without
// ID inserted with a drawn one.
class TaskTypesTable : public qor::vcl::TableModel {
public:
    static constexpr const char* insertSQL = "insert into I_TASK_TYPES ( ID, TASK_TYPE, DESCRIPTION, DEFAULT_TYPE )\n"
                                             "values ( :ID, :TASK_TYPE, :DESCRIPTION, :DEFAULT_TYPE )";

    explicit TaskTypesTable(const QSqlDatabase& connection) : TableModel(nullptr, connection) {}

protected:
    QString orderByClause() const override { return QStringLiteral("ORDER BY lower(TASK_TYPE), TASK_TYPE"); }

    bool insertRowIntoTable(const QSqlRecord& values) override
    {
        if (!values.value(QStringLiteral("ID")).isNull())
            return QSqlTableModel::insertRowIntoTable(values);
        try {
            qor::vcl::Query insert(TLedraDataModule::databaseName, insertSQL);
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

void showError(const char* text)
{
    frond::messageBox({QString::fromUtf8(text), QString::fromUtf8(TLedraDataModule::errorCaption), frond::buttonOk,
                       frond::BoxIcon::error});
}

bool isLoginName(const STRING& userName)
{
    const STRING loginName = qor::vcl::processLoginName();
    return !loginName.isEmpty() && userName.utf8Bytes() == loginName.utf8Bytes();
}

} // namespace

namespace {
std::atomic<TLedraDataModule*> theModule{nullptr};
} // namespace

TLedraDataModule& ledraDataModule()
{
    TLedraDataModule* module = theModule.load();
    if (!module)
        throw std::logic_error("The data module has not been made");
    return *module;
}

TLedraDataModule::TLedraDataModule() { theModule.store(this); }

TLedraDataModule::~TLedraDataModule()
{
    TLedraDataModule* self = this;
    theModule.compare_exchange_strong(self, nullptr);
    taskTypesTable.reset();
    taskStatusTable.reset();
}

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

STRING TLedraDataModule::getItemPath(int id)
{
    {
        const std::lock_guard<std::mutex> guard(pathCacheLock);
        const STRING& cached = pathCache.getOrCreateElement(id).value;
        if (!cached.isEmpty())
            return STRING(cached.getText()); // a buffer of the caller's own
    }
    const ItemPointer item = loadItem(id);
    if (item)
        return ::getItemPath(*item);
    const std::lock_guard<std::mutex> guard(pathCacheLock);
    pathCache.getOrCreateElement(id).value = missingItemPath;
    return missingItemPath;
}

void TLedraDataModule::clearPathCache()
{
    const std::lock_guard<std::mutex> guard(pathCacheLock);
    pathCache.clear();
}

UserOrGroup* TLedraDataModule::login()
{
    bool askNow = currentUser != nullptr || !qor::vcl::vouchesForLoginName(databaseName);
    if (!askNow) {
        frond::showStartupMessage("%s", autologinMessage);
        currentUser = qor::vcl::autoLogin(databaseName);
        if (currentUser->id != 0)
            publishPublicKey(storageRoot(), currentUser->userName);
    }
    for (;;) {
        if (askNow) {
            frond::Credentials typed;
            if (frond::loginDialog(QString::fromUtf8(loginCaption), typed) != frond::mrOk)
                return currentUser;
            qor::vcl::login(databaseName, qor::vcl::fromQString(typed.userName), qor::vcl::fromQString(typed.password),
                            qor::vcl::currentUser);
            currentUser = &qor::vcl::currentUser;
        }
        if (currentUser->id == 0)
            showError(unknownUserText);
        if ((currentUser->permissions & qor::vcl::loginEnabled) == 0) {
            showError(loginDeniedText);
            currentUser = nullptr;
        }
        if (currentUser && currentUser->id != 0) {
            if (askNow) {
                qor::vcl::updateRights(databaseName, *currentUser, *currentUser);
                if (isLoginName(currentUser->userName))
                    publishPublicKey(storageRoot(), currentUser->userName);
            }
            return currentUser;
        }
        askNow = true;
    }
}

qor::CryptoRSA& TLedraDataModule::getPrivateKey()
{
    if (personalKey.hasKey())
        return personalKey;
    QString password;
    if (frond::passwordDialog(password) != frond::mrOk)
        throw frond::SilentAbort(canceledText);
    personalKey.loadPersonalKeysEncrypted(qor::vcl::fromQString(password));
    return personalKey;
}

STRING getComputerName()
{
    static std::once_flag read;
    static std::string name;
    std::call_once(read, [] {
        char buffer[HOST_NAME_MAX + 1] = {};
        if (::gethostname(buffer, sizeof buffer - 1) == 0)
            name = buffer;
    });
    return qor::nameFromSystem(name);
}
