/*
 * Supplies the editable Qt model over the categories table, replacing the model's own insert and
 * delete with writes through qor queries and CategoryEditor. Both overrides run inside one wrapper
 * that turns a thrown library exception into the model's last error and a false result, which is
 * how submitAll learns of the failure.
 */
#include "Source/Ledra/search/categories_table.h"

#include <QSqlRecord>

#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/search/category_editor.h"
#include "qor/vcl/models.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

namespace {

constexpr const char* insertCategory =
    "insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( :id, :name, :maxAttrId )";

class CategoriesTable : public qor::vcl::TableModel {
public:
    // No Qt parent is given, so the unique_ptr returned below is the sole owner.
    explicit CategoriesTable(const QSqlDatabase& connection) : TableModel(nullptr, connection) {}

protected:
    QString orderByClause() const override { return QStringLiteral("ORDER BY NAME, ID"); }

    bool insertRowIntoTable(const QSqlRecord& values) override
    {
        return written([&] {
            qor::vcl::Query insert(TLedraDataModule::databaseName, insertCategory);
            const QVariant name = values.value(QStringLiteral("NAME"));
            if (name.isNull())
                insert.setNull("name", qor::vcl::ValueKind::text); // refused: a category has a name
            else
                insert.setText("name", qor::vcl::fromQString(name.toString()));
            insert.setInteger("maxAttrId", values.value(QStringLiteral("MAX_ATTR_ID")).toInt());
            // Binds "id" itself and returns the key that was finally used, so the key is recorded
            // after the insert has succeeded.
            setInsertedKey(qor::vcl::insertWithNewKey(insert, {"id", "CATEGORIES", "ID"}));
        });
    }

    bool deleteRowFromTable(int row) override
    {
        const int id = primaryValues(row).value(QStringLiteral("ID")).toInt();
        return written([id] { CategoryEditor::deleteCategory(id); });
    }

private:
    // Runs the write; its failure becomes the model's last error.
    template <class Write>
    bool written(const Write& write)
    {
        // Exceptions of other types are not caught here and pass on to the caller of submitAll.
        try {
            write();
        } catch (const qor::LibraryException& e) {
            setStatementError(e.what());
            return false;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<QSqlTableModel> makeCategoriesTable(const QSqlDatabase& connection)
{
    auto table = std::make_unique<CategoriesTable>(connection);
    // As PostgreSQL keeps the unquoted name (the model quotes it); SQLite ignores case.
    table->setTable(QStringLiteral("categories"));
    // Edits stay cached in the model until submitAll, which then calls the two overrides above.
    table->setEditStrategy(QSqlTableModel::OnManualSubmit);
    return table;
}
