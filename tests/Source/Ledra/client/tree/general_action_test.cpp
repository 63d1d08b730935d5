// "General..." on both engines, its window driven from inside its modal loop: OK saves
// the name with its extension, the description and the reminder (an empty box
// clearing it) and reloads the view; Cancel changes nothing; without the Modify right
// nothing can be edited and OK saves nothing; a reminder that does not read is shown
// in the error box and neither changes nor saves the item; and the items it is offered
// for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_popup.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/general_action.h"
#include "Source/Ledra/forms/general_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/reminder_date.h"
#include "frond/exception_box.h"
#include "tests/support/item_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// The tests share one stored item, "Minutes.txt", whose name, description and reminder are all
// set, so that a change to each of them shows in its row.
class GeneralAction : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        // The display name ends up in the caption of the error box, which a test below compares.
        // The German locale fixes how a typed reminder is read: in "01.07.40" the day comes first.
        QApplication::setApplicationDisplayName(QStringLiteral("Ledra Manager"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        company = getCompanyVolume();
        minutes = store(ItemKind::folder, "Minutes.txt", company->ID);
        minutes->description = "of the meeting";
        // Not zero, so that keeping the reminder (Cancel) can be told from clearing it, which
        // stores 0.
        minutes->reminderDate = 1721046615;
        minutes->save();
        // Puts the time of the last change far into the past, directly in the row, so that a save
        // shows as a new value even within the second in which the item was stored.
        run("update item_tree set modifieddate = '2001-02-03 04:05:06' where id = " + std::to_string(minutes->ID));
        modifiedBefore = columnOf(minutes->ID, "modifieddate");
        // Empties the cache, so that loadItem builds its object from the row as it now stands.
        resetItemCache(nullptr);
    }
    void TearDown() override
    {
        releaseClientForms();
        // The default locale belongs to the whole process, so later tests would read dates the
        // German way. After a skipped SetUp this sets the value that is still in force.
        QLocale::setDefault(systemLocale);
        ItemRows::TearDown();
    }

    // Performs the action on the item as the popup does; once the window shows, the
    // user does what the test says, which must end it.
    uint8_t performWith(const std::function<void(TGeneralForm&)>& user) const
    {
        TGeneralForm& form = generalForm();
        // Queued before perform, since perform returns only when the window has closed. The timer
        // fires once the modal loop handles events, which is how the test gets inside it.
        // Capturing by reference holds because this frame waits in perform meanwhile.
        QTimer::singleShot(0, &form, [&] { user(form); });
        return generalAction().perform(loadItem(minutes->ID));
    }

    // The columns the window edits, as "name|description|reminder|modified".
    std::string row() const
    {
        return columnOf(minutes->ID, "name") + "|" + columnOf(minutes->ID, "description") + "|" +
               columnOf(minutes->ID, "reminderDate") + "|" + columnOf(minutes->ID, "modifieddate");
    }

    // A default-constructed QLocale takes the default in force when the fixture is made, which is
    // before SetUp changes it.
    QLocale systemLocale;
    ItemPointer company;
    ItemPointer minutes;
    std::string modifiedBefore; // as the database gives it back
};

TEST_P(GeneralAction, OkSavesNameDescriptionAndReminderAndCancelNothing)
{
    EXPECT_STREQ(generalAction().getLabel(), "General...");
    EXPECT_EQ(generalAction().getGroup(), ActionGroup::properties);
    const std::string before = row();

    // The order counts, because all cases use the same row. Cancel comes first and is compared
    // with the untouched row; the emptied box then starts from the reminder that the case before
    // it has stored.
    const struct {
        const char* name;
        const char* typedName;
        const char* reminder;
        bool ok;
        uint8_t result;
        std::string reminderColumn;
    } cases[] = {
        {"Cancel", "Agenda.doc", "", false, ActionResult::nothing, "1721046615"},
        {"OK with a reminder", "Agenda.doc", "01.07.40 12:00:00", true, ActionResult::reload,
         std::to_string(reminderDateOfText("01.07.40 12:00:00"))},
        {"OK with the box emptied", "Agenda.doc", "", true, ActionResult::reload, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t result = performWith([&](TGeneralForm& form) {
            EXPECT_TRUE(form.ButtonCancel->isVisible());
            EXPECT_TRUE(form.EditName->isEnabled());
            form.EditName->setText(QString::fromUtf8(c.typedName));
            form.MemoDescription->setPlainText(QStringLiteral("the agenda"));
            form.ReminderEdit->setText(QString::fromUtf8(c.reminder));
            (c.ok ? form.ButtonOk : form.ButtonCancel)->click();
        });
        EXPECT_EQ(result, c.result);
        if (!c.ok) {
            EXPECT_EQ(row(), before);
            continue;
        }
        EXPECT_EQ(columnOf(minutes->ID, "name"), c.typedName);
        EXPECT_EQ(columnOf(minutes->ID, "description"), "the agenda");
        EXPECT_EQ(columnOf(minutes->ID, "reminderDate"), c.reminderColumn);
        EXPECT_NE(columnOf(minutes->ID, "modifieddate"), modifiedBefore) << "saved";
        // The row was stored as "Minutes.txt", so ".doc" can come only from the typed name.
        EXPECT_EQ(std::string(loadItem(minutes->ID)->extension.getText()), ".doc") << "derived from the new name";
    }
}

TEST_P(GeneralAction, WithoutModifyNothingIsEditableAndOkSavesNothing)
{
    dropAcl(minutes->ID);
    // The one entry left lets user 1 see the item but not change it. The cache is emptied after
    // it, so the item is loaded with the new entries.
    addAcl(minutes->ID, 1, ItemPermission::seeContents);
    resetItemCache(nullptr);
    const std::string before = row();
    const uint8_t result = performWith([&](TGeneralForm& form) {
        // The casts give the list a single element type, which a loop over braces needs; the three
        // boxes are of different classes.
        for (QWidget* edit : {static_cast<QWidget*>(form.EditName), static_cast<QWidget*>(form.MemoDescription),
                              static_cast<QWidget*>(form.ReminderEdit)})
            EXPECT_FALSE(edit->isEnabled());
        EXPECT_FALSE(form.ButtonCancel->isVisible());
        EXPECT_TRUE(form.ButtonOk->isEnabled());
        // setText works on a disabled box too, so OK meets a changed name and has to leave it
        // unsaved by itself.
        form.EditName->setText(QStringLiteral("Changed"));
        form.ButtonOk->click();
    });
    EXPECT_EQ(result, ActionResult::nothing);
    EXPECT_EQ(row(), before);
}

TEST_P(GeneralAction, AReminderThatDoesNotReadIsShownAndNothingChanges)
{
    ScriptedUser user;
    const std::string before = row();
    // This goes through dispatchAction under runGuarded and not through performWith, because the
    // exception has to travel the way it does from the popup to become a box. The second callback
    // is the view's reload, which must not run.
    ActionList collected;
    ACTION_BASE* action = &generalAction();
    collected.addElements(&action, 1);
    QTimer::singleShot(0, &generalForm(), [&] {
        // A valid name goes with the unreadable reminder: were the name taken over before the
        // reminder is read, the object checked at the end would be called "Renamed".
        generalForm().EditName->setText(QStringLiteral("Renamed"));
        generalForm().ReminderEdit->setText(QStringLiteral("next tuesday"));
        generalForm().ButtonOk->click();
    });
    bool reloaded = false;
    frond::runGuarded([&] { dispatchAction(collected, 0, loadItem(minutes->ID), {[] {}, [&] { reloaded = true; }}); });
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: 'next tuesday' is not a valid date and time [Ledra Manager]"});
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(row(), before) << "not saved";
    EXPECT_EQ(std::string(loadItem(minutes->ID)->NAME.getText()), "Minutes.txt") << "not changed in memory either";
}

TEST_P(GeneralAction, OfferedForEveryStoredItemOutsideTheTrash)
{
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    const ItemPointer trashed = store(ItemKind::folder, "Old", company->ID);
    trashed->deleteItem();
    // The accepted items range from a folder over a volume root to a leaf that holds no children,
    // so neither the kind nor the depth decides. The last one, id -1, is the root above the
    // volumes.
    const struct {
        const char* name;
        ItemPointer item;
        bool offered;
    } cases[] = {
        {"a folder", loadItem(minutes->ID), true},
        {"a volume root", company, true},
        {"a leaf", store(testLeafKind, "Leaf", company->ID), true},
        {"an item in the trash", loadItem(trashed->ID), false},
        {"the virtual root", loadItem(-1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generalAction().acceptItem(*c.item), c.offered);
    }
}

// Runs the tests above once for each engine.
INSTANTIATE_TEST_SUITE_P(Engines, GeneralAction, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
