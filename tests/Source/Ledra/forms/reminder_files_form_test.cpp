// The list of due reminders offscreen on both engines, with the reminder clock fixed:
// the rows strictly before now, oldest first, none for 0 or NULL; the items the user
// may not see left out, other users' reminders on items he sees kept; the calculated
// path and reminder, "???" for a parent that is gone; the double click handing the
// row to the main window; the query left alone while the list shows, run again by the
// refresh button and by hiding and showing; the check that shows the window only when
// something is due; the navigator; and a window that fits its controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QTimer>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolButton>

#include <string>
#include <vector>

#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/reminder_files_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/reminder_date.h"
#include "Source/Ledra/repository/repository_services.h"
#include "tests/support/form_geometry.h"
#include "tests/support/item_rows.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;
using Field = TReminderFilesForm::Field;

// The moment the reminder clock starts at. Offsets from it are in seconds: now - 1 is a second
// ago, now - 7 * 86400 a week ago.
constexpr int64_t now = 2224749600;

class ReminderFiles : public ItemRows {
protected:
    void SetUp() override
    {
        // A skip inside the base's SetUp leaves only that function, so IsSkipped has to be asked
        // here. Otherwise the calls below would run for a test that was skipped.
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        company = getCompanyVolume();
        project = store(ItemKind::folder, "Project", company->ID);
    }

    // A folder below the project with the reminder.
    int32_t remind(const char* name, int64_t reminder) const
    {
        // The reminder is set before save so that the stored row carries it. The ID goes back to
        // the tests that change the row afterwards by SQL or by its access list.
        const ItemPointer item = make(ItemKind::folder, name, project->ID);
        item->reminderDate = reminder;
        item->save();
        return item->ID;
    }

    // The listed rows as "name" in their order.
    static std::vector<std::string> listed(const TReminderFilesForm& form)
    {
        // Read through DataSource, the same model the tests take grid positions from, so a place
        // in this list is also the row number to select.
        std::vector<std::string> names;
        for (int row = 0; row < form.DataSource->rowCount(); ++row)
            names.push_back(form.DataSource->index(row, 0).data().toString().toStdString());
        return names;
    }

    // The time the reminder clock says; the test moves it.
    int64_t clockNow = now;
    // The lambda reads clockNow at each call, so a test moves the time by assigning to it. The
    // installer is declared after clockNow and therefore destroyed before it.
    const ReminderClockInstaller clock{[this] { return clockNow; }};
    // Stands in for the main window and keeps each item it is asked to show as text: the parent's
    // ID, the item's ID and the view.
    RecordingItemWindow window;
    ItemPointer company;
    ItemPointer project;
};

TEST_P(ReminderFiles, ListsTheRemindersBeforeNowOldestFirstForWhatTheUserSees)
{
    // The limit itself is left out: a reminder at now is not listed, one at now - 1 is.
    remind("Due now", now);
    remind("Later", now + 60);
    remind("None", 0);
    // Stored as 5 first, which would be due, then set to NULL by SQL. The row is thus missing from
    // the list because of the NULL alone.
    const int32_t nulled = remind("Null", 5);
    run("update item_tree set reminderDate = NULL where id = " + std::to_string(nulled));
    remind("A second ago", now - 1);
    remind("Long ago", 1000);
    remind("Last week", now - 7 * 86400);
    const int32_t secret = remind("Secret", now - 30);
    dropAcl(secret);
    addAcl(secret, 2, ItemPermission::all); // bob's alone
    // The counterpart to Secret: user 1 gets only seeContents, and user 2 is made the creator. It
    // must be listed, so seeing the contents is enough and the creator does not matter.
    const int32_t bobs = remind("Bob's, shared", now - 20);
    dropAcl(bobs);
    addAcl(bobs, 2, ItemPermission::all);
    addAcl(bobs, 1, ItemPermission::seeContents);
    run("update item_tree set createdBy = 2 where id = " + std::to_string(bobs));

    TReminderFilesForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Reminder Files");
    form.requery(false);
    EXPECT_TRUE(form.isQueryOpen());
    // In order of time: 1000, now - 604800, now - 20, now - 1.
    EXPECT_EQ(listed(form), (std::vector<std::string>{"Long ago", "Last week", "Bob's, shared", "A second ago"}));
    EXPECT_EQ(form.DataSource->columnCount(), 3);
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(form.DataSource->headerData(column, Qt::Horizontal).toString().toStdString(),
                  (std::vector<std::string>{"Name", "Path", "Reminder"}[static_cast<std::size_t>(column)]));
    // The path ends at the parent folder; the item's own name is not part of it.
    EXPECT_EQ(form.DataSource->index(0, 1).data().toString().toStdString(), "\\Company Folder\\Project");
    EXPECT_EQ(form.DataSource->index(3, 2).data().toString().toStdString(), reminderDateText(now - 1).getText());
    const int characterWidth = form.DBGrid->fontMetrics().averageCharWidth();
    EXPECT_EQ(form.DBGrid->columnWidth(0), 32 * characterWidth);
    EXPECT_EQ(form.DBGrid->columnWidth(1), 56 * characterWidth);
    // A reminder's text fits its column on one line, in the locales of long dates too.
    EXPECT_FALSE(form.DBGrid->wordWrap());
    // A default-constructed QLocale is a copy of the current default. It is kept because
    // setDefault below changes the whole process and would reach later tests.
    const QLocale before;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        const QString longest = QString::fromUtf8(reminderDateText(now - 1).getText());
        // The text is made anew under each locale, and the one column width must exceed it by more
        // than 8 pixels. EXPECT rather than ASSERT lets a failure still reach the line that
        // restores the locale.
        EXPECT_GT(form.DBGrid->columnWidth(2), form.DBGrid->fontMetrics().horizontalAdvance(longest) + 8)
            << longest.toStdString();
    }
    QLocale::setDefault(before);
    EXPECT_EQ(form.SpeedButton->text(), QString(QChar(0x27F3))) << "the refresh glyph";
}

TEST_P(ReminderFiles, ADoubleClickShowsTheItemInItsFolderUnlessTheFolderIsGone)
{
    const int32_t due = remind("Due", now - 100);
    const int32_t orphan = remind("Orphan", now - 50);
    // No item has this parent ID, so the row stays due and listed while its path cannot be built.
    run("update item_tree set parentId = 4711 where id = " + std::to_string(orphan));
    TReminderFilesForm form;
    form.requery(false);
    ASSERT_EQ(listed(form), (std::vector<std::string>{"Due", "Orphan"}));
    EXPECT_EQ(form.DataSource->index(1, 1).data().toString().toStdString(), "???");

    // DBGridDblClick acts on the current row, so the row has to be made current first. Row 1 is
    // the orphan, being 50 seconds younger than Due.
    form.DBGrid->setCurrentIndex(form.DataSource->index(1, 0));
    form.DBGridDblClick();
    EXPECT_TRUE(window.shown.empty()) << "the parent is gone";
    form.DBGrid->setCurrentIndex(form.DataSource->index(0, 0));
    form.DBGridDblClick();
    EXPECT_EQ(window.shown, std::vector<std::string>{std::to_string(project->ID) + " " + std::to_string(due) + " history"});
}

TEST_P(ReminderFiles, WhileShownTheListIsRunAgainOnlyByRefreshOrAShowing)
{
    remind("First", now - 100);
    TReminderFilesForm form;
    form.show();
    EXPECT_EQ(listed(form), std::vector<std::string>{"First"}) << "the showing ran the query";
    EXPECT_EQ(misfits(form), "");

    remind("Second", now + 100);
    clockNow = now + 200;
    // The clock now stands at now + 200, so Second is due, yet neither call may bring it in while
    // the query is open. Only the button's click below does.
    form.requery(false);
    form.checkReminders();
    EXPECT_EQ(listed(form), std::vector<std::string>{"First"}) << "the check does not run the open query again";
    form.SpeedButton->click();
    EXPECT_EQ(listed(form), (std::vector<std::string>{"First", "Second"}));

    // Already due by the moved clock, so nothing but a new run of the query is needed to list it.
    remind("Third", now + 150);
    form.hide();
    EXPECT_FALSE(form.isQueryOpen()) << "hiding closes the query";
    form.show();
    EXPECT_EQ(listed(form), (std::vector<std::string>{"First", "Second", "Third"}));
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.isQueryOpen());
}

TEST_P(ReminderFiles, TheCheckShowsTheWindowOnlyWhenSomethingIsDue)
{
    const int32_t later = remind("Later", now + 60);
    TReminderFilesForm form;
    // The check has to run the query to learn whether something is due; finding no row it closes
    // the query and leaves the window hidden.
    form.checkReminders();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.isQueryOpen()) << "nothing due: the query is closed again";

    form.show(); // from the menu: shown empty
    EXPECT_TRUE(listed(form).empty());
    clockNow = now + 120;
    form.checkReminders();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(listed(form).empty()) << "shown: not run again, also while empty";
    // Hiding closes the query. Only then does the next check run it again, find Later at now + 60
    // before now + 120, and show the window.
    form.hide();

    form.checkReminders();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isActiveWindow());
    EXPECT_EQ(listed(form), std::vector<std::string>{"Later"});
    EXPECT_EQ(form.listedId(0, Field::ID), later);
    EXPECT_EQ(form.listedId(0, Field::ParentID), project->ID);
    // There is one row, so row 1 is past the end, and -1 is the answer for a row that does not
    // exist.
    EXPECT_EQ(form.listedId(1, Field::ID), -1);
    EXPECT_FALSE(form.parentWidget()) << "a window of its own";
    EXPECT_TRUE(form.isWindow());
}

TEST_P(ReminderFiles, TheNavigatorMovesThroughTheRows)
{
    remind("One", now - 3);
    remind("Two", now - 2);
    remind("Three", now - 1);
    TReminderFilesForm form;
    form.show();
    GridNavigator& navigator = *form.DBNavigator1;
    const auto current = [&] { return form.DBGrid->currentIndex().row(); };
    // One letter for each enabled button in the order First, Prior, Next, Last, and "-" for a
    // disabled one: "FP--" on the last row.
    const auto enabled = [&] {
        return std::string(navigator.ButtonFirst->isEnabled() ? "F" : "-") + (navigator.ButtonPrior->isEnabled() ? "P" : "-") +
               (navigator.ButtonNext->isEnabled() ? "N" : "-") + (navigator.ButtonLast->isEnabled() ? "L" : "-");
    };
    // With no current row there is nothing to step back from, so Prior is off while First, Next
    // and Last can still pick a row.
    EXPECT_EQ(enabled(), "F-NL") << "no row current yet";
    navigator.ButtonLast->click();
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(enabled(), "FP--");
    navigator.ButtonPrior->click();
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(enabled(), "FPNL");
    navigator.ButtonFirst->click();
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(enabled(), "--NL");
    navigator.ButtonNext->click();
    EXPECT_EQ(current(), 1);
    form.hide();
    EXPECT_EQ(enabled(), "----") << "no rows";
}

// A test without an engine parameter needs a suite name of its own, since the tests of one suite
// must share their fixture class. The list has no parent window, and by Qt's default such a
// visible window would keep the program running after the main window closed.
TEST(ReminderFilesWindow, ClosingTheMainWindowEndsTheProgramAlsoWhileTheListShows)
{
    QMainWindow main;
    main.show();
    TReminderFilesForm form;
    form.show();
    // Turns a program that does not end into a failure: after five seconds the loop exits with 1
    // instead of hanging the test run.
    QTimer tooLong;
    tooLong.setSingleShot(true);
    QObject::connect(&tooLong, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    tooLong.start(5000);
    // The close is left to the event loop because quitting has no effect before exec has started.
    QTimer::singleShot(0, &main, [&] { main.close(); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the program went on running";
}

INSTANTIATE_TEST_SUITE_P(Engines, ReminderFiles, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
