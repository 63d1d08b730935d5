#pragma once
// A fixture for the attribute values of item versions: the file fixture with helpers
// that write categories with their definitions, build page snapshots and read an item
// version's stored values back as texts.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlQuery>

#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/search/attribute_values.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace qor_test {

struct DefinitionRow {
    int attrId;
    const char* name;
    int type;
    int minCount = 1;
    int maxCount = 1;
    bool required = false;
};

class AttributeValuesTest : public FileRows {
public:
    // A CATEGORIES row (when not there) and one C_ATTR_DEFS row per definition in
    // version; the definitions' row ids in order (ids from 100 per category and
    // version, so that tests can name them).
    std::vector<int> defineCategory(int categoryId, const char* name, int version,
                                    const std::vector<DefinitionRow>& definitions) const
    {
        if (firstValue(("select count(*) from categories where id = " + std::to_string(categoryId)).c_str()) == "0")
            run("insert into categories ( id, name, max_attr_id ) values ( " + std::to_string(categoryId) + ", '" +
                name + "', 9 )");
        std::vector<int> ids;
        for (std::size_t i = 0; i < definitions.size(); ++i) {
            const DefinitionRow& d = definitions[i];
            const int id = categoryId * 100 + version * 10 + static_cast<int>(i);
            run("insert into c_attr_defs ( id, category_id, category_version, attr_id, name, type, order_nr, "
                "required, min_count, max_count ) values ( " +
                std::to_string(id) + ", " + std::to_string(categoryId) + ", " + std::to_string(version) + ", " +
                std::to_string(d.attrId) + ", '" + d.name + "', " + std::to_string(d.type) + ", " +
                std::to_string(i) + ", " + (d.required ? "1" : "0") + ", " + std::to_string(d.minCount) + ", " +
                std::to_string(d.maxCount) + " )");
            ids.push_back(id);
        }
        return ids;
    }

    // A stored String value of a definition row.
    void storeText(int itemId, int version, int definitionId, int orderNr, const std::string& text) const
    {
        static int nextId = 5000;
        run("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr, string_value ) values ( " +
            std::to_string(++nextId) + ", " + std::to_string(itemId) + ", " + std::to_string(version) + ", " +
            std::to_string(definitionId) + ", " + std::to_string(orderNr) + ", '" + text + "' )");
    }

    // The item version's values as "definition/order=value" in definition and order
    // order; the value the column of its kind: s'text', i12, f1.5, d<local date-time>,
    // NULL for a null one.
    std::vector<std::string> valuesOf(int itemId, int version) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QStringLiteral("select attr_id, order_nr, string_value, integer_value, float_value, "
                                              "date_value from c_attr_values where item_id = %1 and item_version = "
                                              "%2 order by attr_id, order_nr")
                                   .arg(itemId)
                                   .arg(version)));
        std::vector<std::string> rows;
        while (query.next()) {
            std::string value = "s'" + query.value(2).toString().toStdString() + "'";
            if (!query.value(3).isNull())
                value += " i" + query.value(3).toString().toStdString();
            if (!query.value(4).isNull())
                value += " f" + query.value(4).toString().toStdString();
            if (!query.value(5).isNull())
                value += " d" + query.value(5).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
            rows.push_back(query.value(0).toString().toStdString() + "/" + query.value(1).toString().toStdString() +
                           "=" + value);
        }
        return rows;
    }

    static ShownValue text(const char* shown)
    {
        ShownValue value;
        value.text = qor::STRING(shown);
        return value;
    }
    static ShownValue moment(int year, int month, int day, int hour, int minute, int second)
    {
        ShownValue value;
        value.moment = {year, month, day, hour, minute, second, 0};
        return value;
    }
    static ShownDefinition shown(int id, int type, std::vector<ShownValue> rows, bool required = false)
    {
        ShownDefinition definition;
        definition.id = id;
        definition.type = static_cast<uint8_t>(type);
        definition.required = required;
        definition.rows = std::move(rows);
        return definition;
    }
    static PageSnapshot page(int categoryId, std::vector<ShownDefinition> definitions)
    {
        PageSnapshot snapshot;
        snapshot.categoryId = categoryId;
        snapshot.definitions = std::move(definitions);
        return snapshot;
    }
};

} // namespace qor_test
