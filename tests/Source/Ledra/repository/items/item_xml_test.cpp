// The XML export on both engines: the element alone, a folder with its visible
// children in manual order (the list's own order kept), the element names of the
// kinds, a trashed item's name, and a description that the writer must split and
// encode, read back by xmllint.

#include <gtest/gtest.h>

#include <QLocale>

#include <climits>
#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "qor/xml/node.h"
#include "qor/xml/writer.h"
#include "tests/qor/xml/node_test_support.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;
using qor::STRING;

class ItemXml : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        using namespace ItemKindFlags;
        standInKind(ItemKind::multiLanguageDoc, "Multi Language Doc", container | target | movable | copyable);
    }
    void TearDown() override
    {
        QLocale::setDefault(systemLocale);
        ItemRows::TearDown();
    }

    // The item with fixed dates, so that its attributes read the same every run.
    static void fixDates(THE_ITEM& item)
    {
        item.createdDate = itemDateOf({2024, 5, 1, 8, 5, 9, 0});
        item.modifiedDate = itemDateOf({2024, 5, 2, 0, 0, 0, 0});
    }
    static std::string attributes(const THE_ITEM& item, const std::string& name)
    {
        return "{ID=" + std::to_string(item.ID) + ",name=" + name +
               ",created=01.05.24 08:05:09,modified=02.05.24,reminder=" + std::to_string(item.reminderDate) + "}";
    }

    QLocale systemLocale;
};

TEST_P(ItemXml, WithLimitZeroTheElementStandsAloneWithItsDescription)
{
    ItemPointer top = store(ItemKind::folder, "Top");
    store(testLeafKind, "child", top->ID);
    fixDates(*top);
    top->reminderDate = 4102444800; // 2100: beyond 32 bits
    EXPECT_EQ(describe(top->toXml(0, 0).get()), "Folder" + attributes(*top, "Top") + "(description([]))");

    top->description = "notes";
    EXPECT_EQ(describe(top->toXml(0, 0).get()), "Folder" + attributes(*top, "Top") + "(description([notes]))");

    ItemPointer trashed = store(testLeafKind, "Offer.doc", top->ID);
    trashed->deleteItem();
    fixDates(*trashed);
    EXPECT_EQ(describe(trashed->toXml(0, 0).get()),
              "TestLeaf" + attributes(*trashed, "Offer.doc") + "(description([]))");
}

TEST_P(ItemXml, ElementsAreNamedByTheKindNameWithoutBlanks)
{
    const struct {
        int kind;
        const char* tag;
    } cases[] = {
        {ItemKind::folder, "Folder"},
        {ItemKind::multiLanguageDoc, "MultiLanguageDoc"},
        {ItemKind::alias, "ALias"},
        {ItemKind::personalTrash, "PersonalTrash"},
        {testContainerKind, "TestContainer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const ItemPointer item = make(c.kind, "x");
        EXPECT_EQ(bytes(item->toXml(0, 0)->getTag()), c.tag);
    }
}

TEST_P(ItemXml, ChildrenComeInManualOrderOnceEachAndTheListKeepsItsOrder)
{
    const ItemPointer top = store(ItemKind::folder, "Top");
    const struct {
        const char* name;
        int ordering;
    } rows[] = {{"a", 3}, {"b", 1}, {"c", 2}, {"d", 2}};
    for (const auto& row : rows) {
        ItemPointer child = store(ItemKind::folder, row.name, top->ID);
        child->ORDERING = row.ordering;
        child->save();
    }
    const ItemPointer hidden = store(ItemKind::folder, "hidden", top->ID);
    dropAcl(hidden->ID);
    addAcl(hidden->ID, 2, -1);
    const ItemPointer grand = store(testLeafKind, "grand", loadChildByName(top->ID, "a")->ID);

    resetItemCache(nullptr);
    const ItemPointer item = loadItem(top->ID);
    item->loadChildren();
    item->sortColumn = -ColumnKind::name;
    item->sortChildren();
    const auto names = [&] {
        std::vector<std::string> list;
        for (uint32_t i = 0; i < item->children.size(); ++i)
            list.push_back(bytes(item->children[i]->NAME));
        return list;
    };
    ASSERT_EQ(names(), (std::vector<std::string>{"d", "c", "b", "a"}));

    const auto tags = [](const qor::xml::Element& element) {
        std::vector<std::string> list;
        for (uint32_t i = 0; i < element.getNumObjects(); ++i)
            list.push_back(bytes(element.getElement(i)->getAttribute("name")));
        return list;
    };
    const std::unique_ptr<qor::xml::Element> one = item->toXml(1, 0);
    EXPECT_EQ(tags(*one), (std::vector<std::string>{"", "b", "c", "d", "a"})) << "description first, then by ORDERING";
    for (uint32_t i = 1; i < one->getNumObjects(); ++i)
        EXPECT_EQ(one->getElement(i)->getNumObjects(), 1u) << "its description alone";
    EXPECT_EQ(item->sortColumn, -ColumnKind::name);
    EXPECT_EQ(names(), (std::vector<std::string>{"d", "c", "b", "a"}));

    const std::unique_ptr<qor::xml::Element> all = item->toXml(UINT_MAX, 0);
    const qor::xml::Element* a = all->getElement(4);
    ASSERT_EQ(a->getNumObjects(), 2u);
    EXPECT_EQ(bytes(a->getElement(1)->getAttribute("ID")), std::to_string(grand->ID));
}

TEST_P(ItemXml, ADescriptionHoldingTheCDataEndAndNonAsciiTextReadsBackExactly)
{
    // "]]> 5 € & Ω <ok>", in UTF-8.
    const std::string text = "Preis ]]> 5 \xe2\x82\xac & \xce\xa9 <ok>";
    ItemPointer item = make(ItemKind::folder, "Doc");
    item->description = tagged(text, STRING::utf8CharSet);
    item->save();
    resetItemCache(nullptr);
    const ItemPointer loaded = loadItem(item->ID);
    const STRING written = loaded->toXml(0, 0)->generateWithHeader(STRING(), STRING());

    TempFolder folder;
    const Reading reading = readWithXmllint(folder, bytes(written));
    ASSERT_EQ(reading.status, 0) << reading.errors;
    const std::size_t start = reading.output.find("<description>");
    const std::size_t end = reading.output.find("</description>");
    ASSERT_NE(start, std::string::npos) << reading.output;
    ASSERT_NE(end, std::string::npos) << reading.output;
    // The canonical form writes the text with its markup characters as entities.
    EXPECT_EQ(reading.output.substr(start + 13, end - start - 13),
              "Preis ]]&gt; 5 \xe2\x82\xac &amp; \xce\xa9 &lt;ok&gt;");
}

INSTANTIATE_TEST_SUITE_P(Engines, ItemXml, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
