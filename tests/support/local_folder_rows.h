#pragma once
// The item fixture with the rows of I_LOCAL_FOLDER that the tests of mapped folders
// write and read back.

#include <string>

#include "tests/support/item_rows.h"

namespace qor_test {

class LocalFolderRows : public ItemRows {
public:
    // An I_LOCAL_FOLDER row of the test's own.
    void addMapping(int id, int folder, int user, const std::string& machine, const std::string& path) const
    {
        run("insert into i_local_folder ( id, folder_id, user_id, machine, local_path ) values ( " + std::to_string(id) +
            ", " + std::to_string(folder) + ", " + std::to_string(user) + ", '" + machine + "', '" + path + "' )");
    }
    // The folder's rows as "user@machine:path;..." in ID order.
    std::string mappingsOf(int folder) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QStringLiteral("select user_id, machine, local_path from i_local_folder where folder_id = %1 "
                                              "order by id")
                                   .arg(folder)));
        std::string rows;
        while (query.next())
            rows += query.value(0).toString().toStdString() + "@" + query.value(1).toString().toStdString() + ":" +
                    query.value(2).toString().toStdString() + ";";
        return rows;
    }
};

} // namespace qor_test
