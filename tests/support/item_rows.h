#pragma once
// A repository fixture for the item model: the data module made, the stand-in kinds
// registered, the item cache empty, two users with user 1 ("alice") logged in, and helpers that make items
// and read their rows and access-control entries back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/users.h"
#include "tests/support/personal_keys.h"
#include "tests/support/stand_in_kinds.h"
#include "tests/support/user_rows.h"

namespace qor_test {

class ItemRows : public UserRows {
protected:
    void SetUp() override
    {
        UserRows::SetUp();
        if (IsSkipped())
            return;
        placePersonalKeys(databases.environment.data); // no key pair made for the module
        module = std::make_unique<TLedraDataModule>();
        registerStandInKinds();
        releaseLoadedItems(); // what earlier tests of the program left
        addUser(1, "alice");
        addUser(2, "bob");
        logIn(1);
    }
    void TearDown() override { releaseLoadedItems(); }

public:
    // Makes the user of that id (a row of the test) the logged-in one.
    static void logIn(int id)
    {
        qor::vcl::currentUser = qor::vcl::UserOrGroup();
        qor::vcl::loadUserById(TLedraDataModule::databaseName, id, qor::vcl::currentUser);
    }

    // The user of that id logged in with System Administration: for the tests of what
    // the repository does, not of what the rights allow.
    static void logInAsAdministrator(int id)
    {
        logIn(id);
        qor::vcl::currentUser.permissions |= qor::vcl::systemAdministration;
    }

    // A new object of the kind, named, below the parent (-1: top level); not stored.
    static ItemPointer make(int kind, const char* name, int parent = -1)
    {
        ItemPointer item = createItemOfType(kind, 0);
        EXPECT_TRUE(item) << "no factory of kind " << kind;
        item->setName(name);
        item->PARENTID = parent;
        return item;
    }
    // The same, stored.
    static ItemPointer store(int kind, const char* name, int parent = -1)
    {
        ItemPointer item = make(kind, name, parent);
        item->save();
        return item;
    }
    static ItemPointer folder(const char* name, int parent = -1) { return store(testContainerKind, name, parent); }

    // Statements of the test's own, on its connection.
    void run(const std::string& sql) const { execute(connection(), {sql.c_str()}); }
    // An I_ACLS row; all rows of an item dropped.
    void addAcl(int item, int user, int bits) const
    {
        run("insert into i_acls ( item_id, user_id, permissions ) values ( " + std::to_string(item) + ", " +
            std::to_string(user) + ", " + std::to_string(bits) + " )");
    }
    void dropAcl(int item) const { run("delete from i_acls where item_id = " + std::to_string(item)); }
    // The item takes its rights from its own entries, of which one grants the user those
    // bits, and is reserved by reservedBy (0: by nobody).
    void onlyEntry(int item, int user, int bits, int reservedBy = 0) const
    {
        run("update item_tree set permission_id = 0, reservedon = '', reservedby = " + std::to_string(reservedBy) +
            " where id = " + std::to_string(item));
        dropAcl(item);
        addAcl(item, user, bits);
    }

    // The item's I_ACLS rows as "user:bits,..." in user order.
    std::string aclOf(int item) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(
            QStringLiteral("select user_id, permissions from i_acls where item_id = %1 order by user_id").arg(item)));
        std::string list;
        while (query.next())
            list += (list.empty() ? "" : ",") + query.value(0).toString().toStdString() + ":" +
                    query.value(1).toString().toStdString();
        return list;
    }
    // A column of the item's row, as text.
    std::string columnOf(int item, const char* column) const
    {
        return firstValue(("select " + std::string(column) + " from item_tree where id = " + std::to_string(item)).c_str());
    }
    // The reservation columns of the item's row, "by/for/on" (NULL read as 0 or empty).
    std::string reservationOf(int item) const
    {
        return columnOf(item, "coalesce(reservedBy, 0)") + "/" + columnOf(item, "coalesce(reservedFor, 0)") + "/" +
               columnOf(item, "coalesce(reservedOn, '')");
    }
    std::string rowCount(const char* table = "item_tree") const
    {
        return firstValue(("select count(*) from " + std::string(table)).c_str());
    }

    std::unique_ptr<TLedraDataModule> module;
};

} // namespace qor_test
