// "Change Order..." on both engines, offscreen: the containers it is offered for, the
// refusal without Modify, the window starting in the manual order and leaving the
// container sorted by it, the numbers OK gives by lines (children whose names differ
// only in case each keep their own), Clear, Cancel, and dragging a line.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/ordering_action.h"
#include "Source/Ledra/forms/change_order_form.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;

// Each test stores children with chosen numbers under one folder, reloads that folder and runs the
// action on it while a scripted user works the modal window. The window is the shared one that
// changeOrderForm() returns, so its result and title can still be read after the action has
// returned. What was saved is checked through numbers(), which reads the table, and not through
// the items in memory. A user script must close the window, or perform would not return.
class Ordering : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be asked for here
        // before anything is stored.
        if (IsSkipped())
            return;
        projects = store(ItemKind::folder, "Projects");
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a skipped SetUp, so this also runs when no form was made
        // and projects is null.
        releaseClientForms();
        FileRows::TearDown();
    }

    // A child of the projects folder with the number, stored.
    ItemPointer child(const char* name, int ordering)
    {
        const ItemPointer item = make(ItemKind::folder, name, projects->ID);
        item->ORDERING = ordering;
        item->save();
        return item;
    }
    // "Change Order..." on the container; once the window shows, the user does what the
    // test says, which must end it.
    static uint8_t performWith(const ItemPointer& container, const std::function<void(TChangeOrderForm&)>& user)
    {
        TChangeOrderForm& form = changeOrderForm();
        // A zero timer fires only once an event loop runs, here the one of the modal window inside
        // perform. It must therefore be set before perform, and user, held by reference, is still
        // alive when it is called.
        QTimer::singleShot(0, &form, [&] { user(form); });
        return orderingAction().perform(container);
    }
    static std::string lines(const TChangeOrderForm& form)
    {
        std::string text;
        for (int i = 0; i < form.ListBoxItems->count(); ++i)
            text += (i ? "," : "") + form.ListBoxItems->item(i)->text().toStdString();
        return text;
    }
    // The children's rows as "name:ORDERING" by name, exactly.
    std::string numbers() const
    {
        return listOf("select name || ':' || ordering from item_tree where parentid = " + std::to_string(projects->ID) +
                      " order by name");
    }

    ItemPointer projects;
};

TEST_P(Ordering, OfferedForContainersTheUserMayModify)
{
    const ItemPointer file(newFile("a.txt", projects->ID, source("a.txt", "a")).get());
    const ItemPointer locked = store(ItemKind::folder, "Locked", projects->ID);
    // The folder's entries are replaced by one that lets user 1 see it but not change it, so it
    // can still be loaded and only the missing right can refuse it.
    dropAcl(locked->ID);
    addAcl(locked->ID, 1, ItemPermission::seeContents);
    EXPECT_TRUE(isOffered(*reloadItem(projects->ID), "Change Order..."));
    EXPECT_TRUE(isOffered(*reloadItem(mapped->ID), "Change Order...")) << "a source folder";
    EXPECT_TRUE(isOffered(*reloadItem(store(ItemKind::testFolder, "Tests", projects->ID)->ID), "Change Order..."));
    EXPECT_FALSE(isOffered(*reloadItem(file->ID), "Change Order..."));
    EXPECT_FALSE(isOffered(*reloadItem(locked->ID), "Change Order..."));
    // perform checks the right itself and throws before the window opens; no script is set here
    // that could close one.
    EXPECT_EQ(outcome([&] { orderingAction().perform(reloadItem(locked->ID)); }), "ItemError: Permission denied");
    EXPECT_EQ(orderingAction().getGroup(), ActionGroup::properties);
}

TEST_P(Ordering, TheWindowStartsInTheManualOrderAndCancelChangesNothing)
{
    // Stored order and name order are both a, b, c, so the expected b (0), c (1), a (2) can only
    // come from the numbers.
    child("a", 2);
    child("b", 0);
    child("c", 1);
    const ItemPointer container = reloadItem(projects->ID);
    // The children are loaded under another sort column first, which makes the later check on
    // sortColumn show that the action changed it, even on Cancel.
    container->loadChildren();
    ASSERT_NE(container->sortColumn, ColumnKind::order);
    std::string shown;
    EXPECT_EQ(performWith(container,
                          [&](TChangeOrderForm& form) {
                              shown = lines(form);
                              form.Button2->click();
                          }),
              ActionResult::nothing);
    EXPECT_EQ(shown, "b,c,a") << "an unplaced child first";
    EXPECT_EQ(changeOrderForm().windowTitle().toStdString(), "Change Order");
    EXPECT_EQ(changeOrderForm().result(), ChangeOrderResult::cancel);
    EXPECT_EQ(container->sortColumn, ColumnKind::order);
    EXPECT_EQ(numbers(), "a:2,b:0,c:1");
}

TEST_P(Ordering, OkNumbersTheChildrenByTheirLinesAndClearUnplacesThem)
{
    // With all numbers 0 the lines have no manual order yet, and OK has to number them from 1 by
    // position.
    child("b", 0);
    child("a", 0);
    child("A", 0);
    EXPECT_EQ(performWith(reloadItem(projects->ID), [](TChangeOrderForm& form) { form.Button1->click(); }),
              ActionResult::redraw);
    EXPECT_EQ(changeOrderForm().result(), ChangeOrderResult::ok);
    const std::string placed = numbers();
    // "a" and "A" tie in the order shown; each keeps the number of its own line.
    EXPECT_TRUE(placed == "A:1,a:2,b:3" || placed == "A:2,a:1,b:3") << placed;

    // Clear ends the window by itself, without OK, and sets the numbers back to 0.
    EXPECT_EQ(performWith(reloadItem(projects->ID), [](TChangeOrderForm& form) { form.Button3->click(); }),
              ActionResult::redraw);
    EXPECT_EQ(changeOrderForm().result(), ChangeOrderResult::clear);
    EXPECT_EQ(numbers(), "A:0,a:0,b:0");
}

TEST_P(Ordering, ADragMovesTheSelectedLineAndADropOutsideTheLinesNothing)
{
    // The manual order differs from the order by name (one, three, two), so a list sorted by name
    // would fail the checks.
    child("one", 1);
    child("two", 2);
    child("three", 3);
    std::string afterOutside;
    std::string afterDrag;
    bool refusedWithoutSelection = false;
    const ItemPointer container = reloadItem(projects->ID);
    performWith(container, [&](TChangeOrderForm& form) {
        QListWidget* list = form.ListBoxItems;
        refusedWithoutSelection = !form.ListBoxItemsDragOver(list->visualItemRect(list->item(1)).center());
        list->setCurrentRow(0);
        const QRect last = list->visualItemRect(list->item(2));
        // Ten pixels under the last line lies on no item; the drop at y = -3 further down tests
        // the same above the first.
        const QPoint below(last.center().x(), last.bottom() + 10);
        EXPECT_FALSE(form.ListBoxItemsDragOver(below));
        form.ListBoxItemsEndDrag(below);
        form.ListBoxItemsEndDrag(QPoint(last.center().x(), -3));
        afterOutside = lines(form);
        EXPECT_TRUE(form.ListBoxItemsDragOver(last.center()));
        form.ListBoxItemsEndDrag(last.center());
        afterDrag = lines(form);
        form.Button1->click();
    });
    EXPECT_TRUE(refusedWithoutSelection);
    EXPECT_EQ(afterOutside, "one,two,three");
    EXPECT_EQ(afterDrag, "two,three,one");
    EXPECT_EQ(numbers(), "one:3,three:2,two:1");
    std::string rows;
    // The container is not reloaded, so its children in memory must have been sorted again by the
    // action.
    for (uint32_t i = 0; i < container->children.size(); ++i)
        rows += (i ? "," : "") + bytes(container->children[i]->NAME);
    EXPECT_EQ(rows, "two,three,one") << "the grid's rows in the new order";
}

INSTANTIATE_TEST_SUITE_P(Engines, Ordering, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
