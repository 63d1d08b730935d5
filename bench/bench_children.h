#pragma once
// What the item benchmarks share: a new SQLite repository in the run's own folder,
// open as "ledraDB" with the stand-in kinds registered; and a folder of many children
// written straight into it: the parent (id 1, top level) and its children (ids 2 to
// children + 1), each of the stand-in container kind with one full entry for user 1,
// a child's name and assigned user functions of its id.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench_folder.h"

#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/database.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/support/ledra_repository.h"
#include "tests/support/stand_in_kinds.h"

namespace bench {

// The repository of one run, removed with the object (loaded items released first).
class ItemRepository {
public:
    explicit ItemRepository(const char* prefix)
        : folder(runFolder(prefix, "[LEDRA]\ndriver=QSQLITE\ndatabase=%s/ledra.db\n"))
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        qor_test::createLedraRepository(connector, qor::vcl::sqlDialectSqlite);
        database.open();
        qor_test::registerStandInKinds();
    }
    ~ItemRepository()
    {
        releaseLoadedItems();
        database.close();
        std::filesystem::remove_all(folder);
    }
    ItemRepository(const ItemRepository&) = delete;
    ItemRepository& operator=(const ItemRepository&) = delete;

    std::string folder;
    qor::vcl::Database database{TLedraDataModule::aliasName, TLedraDataModule::databaseName};
};

constexpr int parentId = 1;

[[noreturn]] inline void failed(const char* program, const char* what, const QSqlQuery& query)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, what, query.lastError().text().toUtf8().constData());
    std::exit(1);
}

inline void fillChildren(const char* program, int children, const std::function<QString(int id)>& nameOf,
                         const std::function<int(int id)>& assignedTo)
{
    QSqlDatabase db = qor::vcl::threadConnection(TLedraDataModule::databaseName);
    QSqlQuery item(db);
    QSqlQuery acl(db);
    db.transaction();
    if (!item.prepare(QStringLiteral(
            "INSERT INTO ITEM_TREE (ID, PARENTID, COPYID, PERMISSION_ID, VOLUME_ID, ITEM_TYPE, NAME, DESCRIPTION, "
            "CREATEDBY, CREATEDDATE, MODIFIEDDATE, ASSIGNED_TO) VALUES (?, ?, 0, 0, 1, ?, ?, ?, 1, "
            "'2024-05-01T08:00:00.000', '2024-05-02T09:30:00.000', ?)")) ||
        !acl.prepare(QStringLiteral("INSERT INTO I_ACLS (ITEM_ID, USER_ID, PERMISSIONS) VALUES (?, 1, -1)")))
        failed(program, "prepare", item);
    for (int id = parentId; id <= children + parentId; ++id) {
        item.addBindValue(id);
        item.addBindValue(id == parentId ? -1 : parentId);
        item.addBindValue(qor_test::testContainerKind);
        item.addBindValue(nameOf(id));
        item.addBindValue(QStringLiteral("The description of item %1.").arg(id));
        item.addBindValue(id == parentId ? 0 : assignedTo(id));
        acl.addBindValue(id);
        if (!item.exec())
            failed(program, "insert item", item);
        if (!acl.exec())
            failed(program, "insert entry", acl);
    }
    db.commit();
}

} // namespace bench
