#pragma once
// The attribute values of an item version as stored, as one text the tests compare.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <string>

namespace qor_test {

// Every value of an item version as stored, in ATTR_ID and ORDER_NR order: a line per
// value with its columns, "null" for a missing one.
inline std::string storedValues(const QSqlDatabase& connection, int item, int version)
{
    QSqlQuery query(connection);
    EXPECT_TRUE(query.exec(QStringLiteral("select ATTR_ID, ORDER_NR, DATE_VALUE, INTEGER_VALUE, FLOAT_VALUE, "
                                          "STRING_VALUE from C_ATTR_VALUES where ITEM_ID = %1 and ITEM_VERSION = "
                                          "%2 order by ATTR_ID, ORDER_NR")
                               .arg(item)
                               .arg(version)));
    std::string text;
    while (query.next()) {
        for (int c = 0; c < 6; ++c)
            text += (query.isNull(c) ? std::string("null") : query.value(c).toString().toStdString()) + " ";
        text += "\n";
    }
    return text;
}

} // namespace qor_test
