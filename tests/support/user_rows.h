#pragma once
// A repository fixture with the rows of users and groups written by the test, and the
// process's user cache and current user reset before each test.

#include <gtest/gtest.h>

#include <string>

#include "qor/vcl/users.h"
#include "tests/support/repository_databases.h"

namespace qor_test {

class UserRows : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        qor::vcl::userCache.clear();
        qor::vcl::userCache.getComparator().setMode(qor::vcl::UserOrGroup::byId);
        qor::vcl::currentUser = qor::vcl::UserOrGroup();
    }

public:
    // Runs work with System Administration added to the logged-in user's rights: for a
    // fixture that makes rows the user under test may not make himself.
    template <class Work>
    static void asAdministrator(Work&& work)
    {
        struct Restore {
            int32_t kept;
            ~Restore() { qor::vcl::currentUser.permissions = kept; }
        } restore{qor::vcl::currentUser.permissions};
        qor::vcl::currentUser.permissions |= qor::vcl::systemAdministration;
        work();
    }

    // A user_tab row; the password text stored as given.
    void addRow(int id, int type, const std::string& name, int department = 0, int permissions = 0,
                const std::string& password = "")
    {
        QSqlQuery insert(connection());
        insert.prepare(QStringLiteral("insert into user_tab ( id, type, username, md5_passwd, department, permissions ) "
                                      "values ( ?, ?, ?, ?, ?, ? )"));
        for (const QVariant& value : {QVariant(id), QVariant(type), QVariant(QString::fromStdString(name)),
                                      QVariant(QString::fromStdString(password)), QVariant(department), QVariant(permissions)})
            insert.addBindValue(value);
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }
    void addUser(int id, const std::string& name, int permissions = qor::vcl::loginEnabled, const std::string& password = "",
                 int department = 0)
    {
        addRow(id, qor::vcl::userType, name, department, permissions, password);
    }
    void addGroup(int id, const std::string& name, int department = 0) { addRow(id, qor::vcl::groupType, name, department); }
    void addMember(int group, int member)
    {
        execute(connection(), {("insert into u_member ( group_id, member_id ) values ( " + std::to_string(group) + ", " +
                                std::to_string(member) + " )")
                                   .c_str()});
    }

    // The user's u_rights rows as "group,group,..." in group order.
    std::string rightsOf(int user) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QStringLiteral("select group_id from u_rights where user_id = %1 order by group_id").arg(user)));
        std::string list;
        while (query.next())
            list += (list.empty() ? "" : ",") + query.value(0).toString().toStdString();
        return list;
    }

    std::string passwordOf(int user) const
    {
        return firstValue(("select md5_passwd from user_tab where id = " + std::to_string(user)).c_str());
    }
};

} // namespace qor_test
