#pragma once
// Rows for any table of a schema: a value for every field by its type, the insert of
// such a row, and every row of a table as text, for tests that fill a database
// whole and compare it after a copy.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <string>
#include <vector>

#include "qor/vcl/table_schema.h"

namespace qor_test {

// A value for every field of the table, different for every variant (1 to 9).
inline std::vector<QVariant> rowValues(const qor::vcl::TableSchema& table, int variant)
{
    using namespace qor::vcl;
    std::vector<QVariant> values;
    for (uint32_t i = 0; i < table.fields.size(); ++i) {
        const FieldDesc& field = table.fields[i];
        switch (field.type) {
        case fieldTypeString:
            values.emplace_back(QString(QChar('a' + variant)).repeated(std::min<int>(field.unit1, 8)));
            break;
        case fieldTypeBlob:
            values.emplace_back(QStringLiteral("memo %1").arg(variant));
            break;
        case fieldTypeTimeStamp:
            values.emplace_back(QStringLiteral("2024-01-0%1T00:00:00.000").arg(variant));
            break;
        case fieldTypeFloat:
            values.emplace_back(variant + 0.5);
            break;
        default:
            values.emplace_back(qlonglong{variant});
        }
    }
    return values;
}

// Inserts a row with the values in field order; true when the database took it.
inline bool insertRow(const QSqlDatabase& db, const qor::vcl::TableSchema& table, const std::vector<QVariant>& values)
{
    QString names;
    QString marks;
    for (uint32_t i = 0; i < table.fields.size(); ++i) {
        names += (i ? QStringLiteral(",") : QString()) + QString::fromLatin1(table.fields[i].name.getText());
        marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    }
    QSqlQuery query(db);
    EXPECT_TRUE(query.prepare(QStringLiteral("INSERT INTO ") + QString::fromLatin1(table.name.getText()) +
                              QStringLiteral(" (") + names + QStringLiteral(") VALUES (") + marks + QLatin1Char(')')));
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// Every row of the table, each as its values joined by '|', in ascending order.
inline std::vector<std::string> tableRows(const QSqlDatabase& db, const std::string& table)
{
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(QString::fromStdString("SELECT * FROM " + table))) << table;
    std::vector<std::string> rows;
    while (query.next()) {
        std::string row;
        for (int i = 0; i < query.record().count(); ++i)
            row += (i ? "|" : "") + query.value(i).toString().toStdString();
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace qor_test
