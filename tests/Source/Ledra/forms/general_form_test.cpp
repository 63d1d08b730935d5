// The general properties window offscreen on both engines: the item's values in its
// labels, the reserved line for reserved files alone, the reminder as text, the empty
// reminder box that takes the clock's now as the focus enters it, and a window that
// fits its controls. What OK saves is the "General..." action's (the client's tests).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

#include "Source/Ledra/forms/general_form.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/reminder_date.h"
#include "Source/Ledra/repository/repository_services.h"
#include "tests/qor/support.h"
#include "tests/support/form_geometry.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;

// These overloads reduce labels, edits and the repository's strings to std::string, so that
// EXPECT_EQ compares contents instead of pointers and prints readable text on a mismatch.
std::string text(const QLabel* label) { return label->text().toStdString(); }
std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }
std::string text(const qor::STRING& value) { return value.getText(); }

class GeneralForms : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip raised in the base SetUp does not end this function, so it has to be asked for
        // before the company volume is loaded.
        if (IsSkipped())
            return;
        // The expected dates, such as 01.05.24 08:05:09, are written in the German order, so the
        // test must not depend on the machine's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        company = getCompanyVolume();
    }
    void TearDown() override
    {
        // The default locale belongs to the whole process; left German, it would leak into the
        // tests that run afterwards.
        QLocale::setDefault(systemLocale);
        ItemRows::TearDown();
    }

    // The item shown in the window, which stays open until the test closes it.
    static void showFor(TGeneralForm& form, const ItemPointer& item)
    {
        // Item and parent must be set before show, since the labels are filled as the window
        // appears.
        form.theItem = item;
        form.theParent = nullptr;
        form.show();
    }

    // A default-constructed QLocale copies the default in force, and members are built before
    // SetUp runs, so this holds the locale from before the change to German.
    QLocale systemLocale;
    ItemPointer company;
    // The value lies above 2147483647, so the reminder's way through the form is also tested with
    // seconds that do not fit a signed 32-bit integer.
    const ReminderClockInstaller clock{[] { return int64_t{2224749600}; }}; // 2040-07-01 10:00 UTC
};

// One form shows two items in turn, so the empty texts expected for the second also prove that
// nothing of the first lingers.
TEST_P(GeneralForms, TheLabelsShowTheItemAsItIs)
{
    TGeneralForm form;
    // The captions are read before the first show, so they have to be in place once the form is
    // constructed.
    const std::vector<std::pair<QLabel*, const char*>> captions = {
        {form.Label2, "Type:"},     {form.Label3, "Created By:"}, {form.LabelReserved, "Reserved By:"},
        {form.Label5, "Created:"},  {form.Label6, "Modified:"},   {form.Label4, "Local:"},
        {form.Label7, "Reminder"},  {form.Label1, "Name"},        {form.Label12, "Description"},
    };
    for (const auto& [label, caption] : captions)
        EXPECT_EQ(text(label), caption);

    TempFolder directory;
    const ItemPointer sync = make(ItemKind::syncFolder, "Work", company->ID);
    dynamic_cast<THE_LOCAL_FOLDER&>(*sync).localPath = (directory.root + "/").c_str();
    sync->save();
    // Both dates are set after the save and so exist in this object alone: the window has to show
    // what the item holds in memory.
    sync->createdDate = itemDateOf({2024, 5, 1, 8, 5, 9, 0});
    sync->modifiedDate = itemDateOf({2024, 5, 2, 0, 0, 0, 0});
    sync->reminderDate = 1721046615; // 15.07.24 12:30:15 UTC
    showFor(form, sync);
    EXPECT_EQ(form.windowTitle().toStdString(), "Update Work");
    EXPECT_EQ(text(form.LabelType), "Sync Folder");
    EXPECT_EQ(text(form.LabelCreator), "alice");
    EXPECT_EQ(text(form.LabelCreatedDate), "01.05.24 08:05:09");
    // The modified date was set to exactly midnight, and such a date appears without a time part.
    EXPECT_EQ(text(form.LabelModifiedDate), "02.05.24");
    EXPECT_EQ(text(form.LabelLocalPath), directory.root + "/");
    // The expected text comes from reminderDateText itself, so this checks that the form uses that
    // function, not what its format looks like.
    EXPECT_EQ(text(form.ReminderEdit), text(reminderDateText(1721046615)));
    EXPECT_FALSE(form.LabelReserved->isVisible());
    EXPECT_EQ(misfits(form), "");
    form.close();

    // A creator without a user row, no reminder, no local path.
    const ItemPointer folder = store(ItemKind::folder, "Plain", company->ID);
    folder->CREATEDBY = 99;
    showFor(form, folder);
    EXPECT_EQ(text(form.LabelType), "Folder");
    EXPECT_EQ(text(form.LabelCreator), "");
    EXPECT_EQ(text(form.LabelLocalPath), "");
    EXPECT_EQ(text(form.ReminderEdit), "");
    form.close();
}

TEST_P(GeneralForms, OnlyAReservedFileShowsWhoReservedIt)
{
    TGeneralForm form;
    const ItemPointer unreserved = make(ItemKind::file, "Offer.doc", company->ID);
    const ItemPointer reserved = make(ItemKind::file, "Taken.doc", company->ID);
    // User 2 is bob, the name expected in the cases below.
    dynamic_cast<THE_FILE&>(*reserved).reservedBy = 2;
    const struct {
        const char* name;
        ItemPointer item;
        const char* reservedBy; // null: the line is hidden
    } cases[] = {
        {"a folder", store(ItemKind::folder, "Plain", company->ID), nullptr},
        {"an unreserved file", unreserved, nullptr},
        {"a reserved file", reserved, "bob"},
        {"the folder again, after the reserved file", store(ItemKind::folder, "Other", company->ID), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFor(form, c.item);
        // Children of a hidden window report isVisible as false, so this has to be checked before
        // the form is closed.
        EXPECT_EQ(form.LabelReserved->isVisible(), c.reservedBy != nullptr);
        EXPECT_EQ(form.LabelReservedFor->isVisible(), c.reservedBy != nullptr);
        // Hiding the line is not enough: the name must be emptied too, or bob would still stand
        // there for the folder that follows.
        EXPECT_EQ(text(form.LabelReservedFor), c.reservedBy ? c.reservedBy : "");
        EXPECT_EQ(misfits(form), "");
        form.close();
    }
}

TEST_P(GeneralForms, AnEmptyReminderBoxTakesTheClocksNowAsTheFocusEnters)
{
    TGeneralForm form;
    const ItemPointer folder = store(ItemKind::folder, "Plain", company->ID);
    const std::string now = text(reminderDateText(2224749600));
    const struct {
        const char* name;
        const char* typed;
        std::string after;
    } cases[] = {
        {"an empty box", "", now},
        {"a box with a reminder", "24.12.40 18:00:00", "24.12.40 18:00:00"},
        {"a box with any text", "soon", "soon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFor(form, folder);
        // The text is set after showing because the showing fills the box from the item.
        form.ReminderEdit->setText(QString::fromUtf8(c.typed));
        // The focus event is sent directly, so the test needs no real window activation; sendEvent
        // returns only after the box has handled it.
        QFocusEvent entering(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(form.ReminderEdit, &entering);
        EXPECT_EQ(text(form.ReminderEdit), c.after);
        form.close();
    }
    // What the box then holds reads as now, so that OK sets a reminder due at once.
    form.ReminderEdit->setText(QString::fromStdString(now));
    // The text made from 2224749600 must read back as the same second, so reminderDateText and
    // getReminderDate have to stay inverse to each other.
    EXPECT_EQ(form.getReminderDate(), 2224749600);
    form.ReminderEdit->clear();
    EXPECT_EQ(form.getReminderDate(), 0) << "an empty box is no reminder";
}

// Each of the three tests runs once per engine, which makes six runs, with engineName supplying
// the suffix that tells them apart.
INSTANTIATE_TEST_SUITE_P(Engines, GeneralForms, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
