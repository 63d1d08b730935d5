// A kind of another library, as a task of the task library is: its factory a static
// object that registers itself from this unit's static initialisation, its item
// reading and writing a column of its own after the base. Nothing in the test program
// names this unit; the test finds the kind through the registry alone.

#include <cstdlib>

#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

namespace {

constexpr int contractKind = 1000;

class THE_CONTRACT_TASK : public THE_ITEM {
public:
    using THE_ITEM::THE_ITEM;

    void loadFromDataSet(const qor::vcl::Query& row) override
    {
        THE_ITEM::loadFromDataSet(row);
        externalRemarks = row.getText("EXTERNAL_REMARKS");
    }

    // The row and the column of its own together.
    void save() override
    {
        qor::vcl::Transaction transaction(TLedraDataModule::databaseName);
        THE_ITEM::save();
        qor::vcl::Query update(TLedraDataModule::databaseName,
                               "update ITEM_TREE set external_remarks = :remarks where id = :theId");
        update.setText("remarks", externalRemarks);
        update.setInteger("theId", ID);
        update.execute();
        transaction.commit();
    }

    ItemIcon getBitmap() override { return ItemIcon::none; }

    qor::STRING externalRemarks;
};

class FACTORY_CONTRACT_TASK : public FACTORY_BASE {
public:
    int getItemType() const override { return contractKind; }
    bool acceptsParent(const THE_ITEM*) const override { return true; }
    ItemPointer createItem(int32_t id) const override { return ItemPointer(new THE_CONTRACT_TASK(this, id, 0)); }
    const char* getKindName() const override { return "Contract Task"; }
};

const FACTORY_CONTRACT_TASK contractTaskFactory;

// The lookup works during static initialisation too; the test reads what it found.
const bool foundAtStart = [] {
    ::setenv("LEDRA_CONTRACT_KIND_AT_START", findFactory(contractKind) == &contractTaskFactory ? "found" : "missing", 1);
    return true;
}();

} // namespace
