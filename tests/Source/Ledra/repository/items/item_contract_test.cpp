// A kind that another library defines and registers on its own (contract_kind/): its
// static initialiser and the test find its factory, and its item round-trips a column
// of its own through the base's load and save, on both engines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;

constexpr int contractKind = 1000;

TEST(ItemContract, TheLibrarysStaticInitialiserAndTheTestFindItsFactory)
{
    const char* atStart = std::getenv("LEDRA_CONTRACT_KIND_AT_START");
    EXPECT_STREQ(atStart ? atStart : "not run", "found");
    const FACTORY_BASE* factory = findFactory(contractKind);
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(getKindName(contractKind), "Contract Task");
    EXPECT_EQ(createItemOfType(contractKind, 5)->ID, 5);
}

class ContractRows : public ItemRows {};

TEST_P(ContractRows, ARowRoundTripsTheKindsOwnColumn)
{
    const ItemPointer made = store(contractKind, "Call the customer");
    ASSERT_GT(made->ID, 0);
    EXPECT_EQ(columnOf(made->ID, "item_type"), "1000");
    const std::string row = "update item_tree set external_remarks = '%s' where id = " + std::to_string(made->ID);
    const auto setRemarks = [&](const char* text) {
        std::string sql = row;
        sql.replace(sql.find("%s"), 2, text);
        execute(connection(), {sql.c_str()});
    };

    setRemarks("Wants a call back");
    const ItemPointer read = loadItem(made->ID);
    ASSERT_TRUE(read);
    EXPECT_EQ(bytes(read->NAME), "Call the customer") << "the base read its columns first";
    setRemarks("overwritten meanwhile");
    read->description = "noted";
    read->save();
    EXPECT_EQ(columnOf(made->ID, "external_remarks"), "Wants a call back") << "what it read, written back";
    EXPECT_EQ(columnOf(made->ID, "description"), "noted");
}

INSTANTIATE_TEST_SUITE_P(Engines, ContractRows, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
