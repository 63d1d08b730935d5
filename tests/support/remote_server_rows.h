#pragma once
// A row of REMOTE_SERVER written by the test itself, on the test thread's connection to
// the repository database.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <string>

namespace qor_test {

inline void addRemoteServer(const QSqlDatabase& connection, int id, const std::string& name, const std::string& url)
{
    QSqlQuery insert(connection);
    insert.prepare(QStringLiteral("insert into remote_server (ID, REMOTE_SERVER_NAME, REMOTE_SERVER_URL) values (?, ?, ?)"));
    insert.addBindValue(id);
    insert.addBindValue(QString::fromStdString(name));
    insert.addBindValue(QString::fromStdString(url));
    EXPECT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
}

} // namespace qor_test
