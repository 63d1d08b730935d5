// The Attributes window offscreen on both engines: pages made from what an item version
// holds and by Add, the places of the generated controls at two widths, "+" and "-"
// within the counts, Save with its refusals, a read-only version, the action on a file
// and a folder, Upgrade, and Apply Down running the add job under the progress window
// while the page is changed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/client/search/attributes_action.h"
#include "Source/Ledra/client/search/attributes_form.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/search/attribute_values_support.h"
#include "tests/support/qt_warnings.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Each test gets its own window as a member and drives it through its controls. The page number
// indexes the window's categories, tab sheets and control lists alike, and the helpers below rely
// on the three staying in step. The messages shown to the user are collected in user.seen.
class AttributesWindow : public AttributeValuesTest {
protected:
    void SetUp() override
    {
        AttributeValuesTest::SetUp();
        // A skip in the base SetUp does not end this one, and the folder must not be stored after
        // it.
        if (IsSkipped())
            return;
        folder = store(ItemKind::folder, "F", getCompanyVolume()->ID);
    }
    void TearDown() override
    {
        // The window is a member and lives past TearDown, so it is closed here before the client
        // forms and the database go.
        form.close();
        releaseClientForms();
        AttributeValuesTest::TearDown();
    }

    // Item and version are set before the showing because the pages are made from them then. Tests
    // call this again to see what was really stored. The assertion leaves only this helper: the
    // test goes on after a failure here.
    void open(const ItemPointer& item, int version = 0, int width = 600)
    {
        form.item = item;
        form.itemVersion = version;
        form.resize(width, 400);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
    }
    // The change handler is called directly because the combo box signals no change when the
    // category is already the current one. A name that is not in the list gives index -1, which
    // clears the choice.
    void choose(const char* category)
    {
        form.ComboBoxCategories->setCurrentIndex(form.ComboBoxCategories->findText(QString::fromLatin1(category)));
        form.ComboBoxCategoriesChange();
    }
    AttrDefinition& definition(int page, int d)
    {
        return form.categories[static_cast<std::size_t>(page)].definitions.elementAt(static_cast<uint32_t>(d));
    }
    // The window's controls of a definition; at() so that controls out of step with the
    // values fail the test.
    const TAttributesForm::DefinitionControls& shown(int page, int d)
    {
        return form.pageControls.at(static_cast<std::size_t>(page)).at(static_cast<std::size_t>(d));
    }
    QWidget* label(int page, int d) { return shown(page, d).label; }
    // The last argument picks the control within a row: 0 is the value's editor, 1 the "+" button
    // and 2 the "-" button.
    QWidget* control(int page, int d, int row, int which = 0)
    {
        return shown(page, d).rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(which));
    }
    // Null for a row whose editor is not a line edit, so it serves text, integer and number rows
    // but not dates or times.
    QLineEdit* edit(int page, int d, int row) { return qobject_cast<QLineEdit*>(control(page, d, row)); }
    // The widget inside the scroll area, whose width is the one the controls are laid out in; the
    // tab sheet itself is wider by the frame.
    QWidget* box(int page) { return form.tabSheets[static_cast<std::size_t>(page)]->findChild<QScrollArea*>()->widget(); }
    // Position relative to the parent widget, written as "x,y widthxheight" so that a failed
    // comparison shows all four numbers.
    static std::string place(const QWidget* widget)
    {
        const QRect r = widget->geometry();
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
    // Per row of a definition: "+" and "-" visibility as "+-", "+.", ".-" or "..".
    std::string buttons(int page, int d)
    {
        // Every row ends with a space, so two rows that can only grow read "+. +. ". The count
        // comes from the values, so a row without controls throws in at(). The window has to be
        // shown, as the children of a hidden one are not visible.
        std::string shown;
        for (uint32_t v = 0; v < definition(page, d).values.size(); ++v)
            shown += std::string(control(page, d, static_cast<int>(v), 1)->isVisible() ? "+" : ".") +
                     (control(page, d, static_cast<int>(v), 2)->isVisible() ? "-" : ".") + " ";
        return shown;
    }

    ScriptedUser user;
    TAttributesForm form;
    ItemPointer folder;
};

TEST_P(AttributesWindow, AddGivesAPageWithTheMinimumOfEmptyRowsAndAnUnsavedCategoryStoresNothing)
{
    // A has at least 2 and at most 3 rows; B gives no counts and gets one row.
    defineCategory(1, "Cat", 1, {{1, "A", stringAttribute, 2, 3}, {2, "B", dateAttribute}});
    // A category without attributes, written straight into its table.
    run("insert into categories ( id, name, max_attr_id ) values ( 2, 'Empty', 0 )");
    open(folder);
    EXPECT_EQ(form.PageControl->count(), 0);
    EXPECT_TRUE(form.ButtonApplyDown->isVisible());
    choose("Cat");
    EXPECT_TRUE(form.ButtonAdd->isEnabled());
    form.ButtonAdd->click();
    ASSERT_EQ(form.PageControl->count(), 1);
    EXPECT_EQ(form.PageControl->tabText(0).toStdString(), "Cat");
    EXPECT_FALSE(form.ButtonAdd->isEnabled());
    EXPECT_TRUE(form.ButtonRemove->isEnabled());
    EXPECT_EQ(definition(0, 0).values.size(), 2u);
    EXPECT_EQ(edit(0, 0, 0)->text().toStdString(), "");
    // Compared with the clock at this moment, so the row has to have been made on the same day.
    EXPECT_EQ(qobject_cast<QDateEdit*>(control(0, 1, 0))->date(), QDate::currentDate()) << "a new Date row shows today";

    choose("Empty");
    form.ButtonAdd->click();
    ASSERT_EQ(form.PageControl->count(), 2);
    // A page is possible without any definition, and it then has no controls to ask for.
    EXPECT_EQ(form.categories[1].definitions.size(), 0u);
    edit(0, 0, 0)->setText(QStringLiteral("a"));
    form.ButtonSaveClick();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    // Two rows of A and one of B: empty rows are stored as well, and the category without
    // attributes adds nothing.
    EXPECT_EQ(valuesOf(folder->ID, 0).size(), 3u);
    open(folder);
    ASSERT_EQ(form.PageControl->count(), 1) << "the empty category is gone at the next showing";
    EXPECT_EQ(edit(0, 0, 0)->text().toStdString(), "a");
}

TEST_P(AttributesWindow, TheControlsStandAtTheirPlacesAtEveryWidth)
{
    // The last value of the first definition makes it required, which shows as " *" in its label.
    defineCategory(1, "Cat", 1, {{1, "Name", stringAttribute, 1, 2, true}, {2, "When", timeAttribute, 2, 2}});
    for (const int width : {600, 840}) {
        SCOPED_TRACE(width);
        open(folder, 0, width);
        choose("Cat");
        form.ButtonAdd->click();
        QApplication::processEvents();
        // Editors are expected to follow the width: they start at 144 and end 64 before the right
        // edge, with the two buttons of 20 behind them and gaps of 8. For a width of 580 the
        // editor ends at 516, "+" takes 524 to 544 and "-" 552 to 572. Rows are 24 apart.
        const int w = box(0)->width();
        EXPECT_GT(w, width - 60);
        EXPECT_EQ(qobject_cast<QLabel*>(label(0, 0))->text().toStdString(), "Name *:");
        EXPECT_EQ(qobject_cast<QLabel*>(label(0, 1))->text().toStdString(), "When:");
        // Some of these buttons are hidden because of the row counts, but they have their places
        // all the same.
        const struct {
            const QWidget* widget;
            std::string expected;
        } places[] = {
            {label(0, 0), "8,8 128x20"},
            {control(0, 0, 0, 0), "144,8 " + std::to_string(w - 208) + "x20"},
            {control(0, 0, 0, 1), std::to_string(w - 56) + ",8 20x20"},
            {control(0, 0, 0, 2), std::to_string(w - 28) + ",8 20x20"},
            {label(0, 1), "8,32 128x20"},
            {control(0, 1, 0, 0), "144,32 " + std::to_string(w - 208) + "x20"},
            {control(0, 1, 1, 0), "144,56 " + std::to_string(w - 208) + "x20"},
            {control(0, 1, 1, 2), std::to_string(w - 28) + ",56 20x20"},
        };
        for (const auto& p : places)
            EXPECT_EQ(place(p.widget), p.expected);
        EXPECT_NE(qobject_cast<QTimeEdit*>(control(0, 1, 0)), nullptr);
        // Nothing was saved, so the next width starts without a page and Add works again.
        form.close();
    }
}

TEST_P(AttributesWindow, PlusAndMinusKeepTheRowsWithinTheCounts)
{
    // The counts of A decide the buttons: at 2 rows only "+" is offered, at 3 only "-".
    defineCategory(1, "Cat", 1, {{1, "A", stringAttribute, 2, 3}, {2, "B", stringAttribute}});
    open(folder);
    choose("Cat");
    form.ButtonAdd->click();
    EXPECT_EQ(buttons(0, 0), "+. +. ");
    edit(0, 0, 1)->setText(QStringLiteral("second"));
    // Kept before the click to compare with afterwards. With two rows above it the second label
    // stands at 8 + 2 * 24 = 56, and a third row moves it to 80.
    const int below = label(0, 1)->y();
    const int formerTop = control(0, 0, 1)->y();
    // The "+" of the second row puts the new row in that row's own place, and the old second row
    // moves down with its text.
    qobject_cast<QPushButton*>(control(0, 0, 1, 1))->click();
    ASSERT_EQ(definition(0, 0).values.size(), 3u);
    EXPECT_EQ(edit(0, 0, 1)->text().toStdString(), "") << "the new row comes second";
    EXPECT_EQ(control(0, 0, 1)->y(), formerTop);
    EXPECT_EQ(edit(0, 0, 2)->text().toStdString(), "second");
    EXPECT_EQ(control(0, 0, 2)->y(), formerTop + 24);
    EXPECT_EQ(label(0, 1)->y(), below + 24);
    EXPECT_EQ(control(0, 1, 0)->y(), below + 24);
    EXPECT_EQ(buttons(0, 0), ".- .- .- ");

    // The pointer is taken before the click, as afterwards the same indexes name the button of
    // another row. It is used again below, so the window must not delete a button while that
    // button's own click is being handled.
    QWidget* pressed = control(0, 0, 0, 2);
    qobject_cast<QPushButton*>(pressed)->click();
    ASSERT_EQ(definition(0, 0).values.size(), 2u);
    EXPECT_FALSE(pressed->isVisible()) << "the pressed \"-\" stays hidden";
    // The rows left move up, so the first one is at the top again and the next definition returns
    // to its former place.
    EXPECT_EQ(control(0, 0, 0)->y(), 8);
    EXPECT_EQ(edit(0, 0, 1)->text().toStdString(), "second");
    EXPECT_EQ(label(0, 1)->y(), below);
    EXPECT_EQ(buttons(0, 0), "+. +. ");
}

TEST_P(AttributesWindow, SaveRefusesAnEmptyRequiredRowAndRewritesTheOtherPages)
{
    // Cat and Third have stored values and get the pages 0 and 1 on opening. Other is added in the
    // window and becomes page 2.
    const std::vector<int> cat = defineCategory(1, "Cat", 1, {{1, "A", stringAttribute, 1, 1, true}});
    const std::vector<int> other = defineCategory(2, "Other", 1, {{1, "N", numberAttribute}});
    const std::vector<int> third = defineCategory(3, "Third", 1, {{1, "T", stringAttribute}});
    storeText(folder->ID, 0, cat[0], 0, "kept");
    storeText(folder->ID, 0, third[0], 0, "third");
    open(folder);
    ASSERT_EQ(form.PageControl->count(), 2);
    edit(0, 0, 0)->clear();
    choose("Other");
    form.ButtonAdd->click();
    // Another page is made current first, so that the refused save has to turn back to the page
    // with the empty row.
    form.PageControl->setCurrentIndex(2);
    form.ButtonSave->click();
    ASSERT_EQ(user.seen.size(), 1u);
    // Only the text before " [" is compared. If that mark is missing, find gives npos and the
    // whole message is compared.
    EXPECT_EQ(user.seen[0].substr(0, user.seen[0].find(" [")), "box: Value Required");
    EXPECT_EQ(form.PageControl->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), edit(0, 0, 0));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(valuesOf(folder->ID, 0).size(), 2u) << "nothing deleted";

    user.seen.clear();
    edit(0, 0, 0)->setText(QStringLiteral("again"));
    // The decimal sign has to be a point. The first page is valid now, so the save gets as far as
    // this one and puts the focus here.
    edit(2, 0, 0)->setText(QStringLiteral("1,5"));
    form.ButtonSave->click();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0].substr(0, user.seen[0].find(" [")), "box: '1,5' is not a valid floating point value");
    EXPECT_EQ(form.PageControl->currentIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), edit(2, 0, 0));

    edit(2, 0, 0)->setText(QStringLiteral("1.5"));
    choose("Third");
    // Third goes from the window only; its stored value goes with the save that follows.
    form.ButtonRemove->click();
    form.ButtonSave->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Cat has its new text and Other its number beside an empty string, while the row of Third is
    // gone.
    EXPECT_EQ(valuesOf(folder->ID, 0), (std::vector<std::string>{std::to_string(cat[0]) + "/0=s'again'",
                                                                 std::to_string(other[0]) + "/0=s'' f1.5"}));
}

TEST_P(AttributesWindow, AnEarlierVersionIsShownReadOnlyAndTheActionTakesTheCurrentOne)
{
    // The ids are those of the first definition. A second one without N follows, but values stored
    // under the first are still shown and saved with it.
    const std::vector<int> cat = defineCategory(1, "Cat", 1, {{1, "A", stringAttribute}, {2, "N", numberAttribute}});
    defineCategory(1, "Cat", 2, {{1, "A", stringAttribute}});
    // Creating the file makes version 1, and the three additions bring it to version 4, so 3 is an
    // earlier one.
    const FilePointer file = newFile("f.txt", folder->ID, source("f.txt", "1"));
    file->addVersion(source("f2.txt", "2").c_str(), "");
    file->addVersion(source("f3.txt", "3").c_str(), "");
    file->addVersion(source("f4.txt", "4").c_str(), "");
    // Starts from an empty table, so that only the values stored below can appear.
    run("delete from c_attr_values");
    storeText(file->ID, 3, cat[0], 0, "third");
    run("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr, float_value, string_value ) "
        "values ( 9001, " + std::to_string(file->ID) + ", 3, " + std::to_string(cat[1]) + ", 0, 0.25, '' )");
    storeText(file->ID, 4, cat[0], 0, "current");
    open(ItemPointer(file.get()), 3);
    ASSERT_EQ(form.PageControl->count(), 1);
    EXPECT_EQ(edit(0, 0, 0)->text().toStdString(), "third");
    EXPECT_EQ(edit(0, 1, 0)->text().toStdString(), "0.25");
    EXPECT_FALSE(form.ButtonApplyDown->isVisible());
    // The casts give the list one element type, as buttons of the window and generated controls
    // stand in it together.
    for (QWidget* disabled : {static_cast<QWidget*>(form.ButtonSave), static_cast<QWidget*>(form.ButtonAdd),
                              static_cast<QWidget*>(form.ButtonRemove), static_cast<QWidget*>(form.ButtonUpgrade),
                              control(0, 0, 0), control(0, 0, 0, 1), control(0, 0, 0, 2)})
        EXPECT_FALSE(disabled->isEnabled());
    form.close();

    // The action: a file's current version, a folder's 0; OK reloads the view.
    QTimer script;
    std::vector<std::string> shownValues;
    // The action returns only when its window is closed, so the window has to be operated from
    // inside its event loop. The timer looks every 10 ms until the window is visible. It stops
    // itself before the click, so each start serves one window and it is started again for the
    // folder.
    QObject::connect(&script, &QTimer::timeout, [&] {
        TAttributesForm& window = attributesForm();
        if (!window.isVisible())
            return;
        script.stop();
        shownValues.push_back(std::to_string(window.itemVersion) + " " + (window.editable ? "editable" : "read-only"));
        window.ButtonSave->click();
    });
    script.start(10);
    EXPECT_EQ(registeredAction("Attributes...").perform(ItemPointer(file.get())), ActionResult::reload);
    script.start(10);
    EXPECT_EQ(registeredAction("Attributes...").perform(folder), ActionResult::reload);
    EXPECT_EQ(shownValues, (std::vector<std::string>{"4 editable", "0 editable"}));
    // Only A was stored for version 4. The page also has a row for N, so the save writes one for
    // it.
    EXPECT_EQ(valuesOf(file->ID, 4), (std::vector<std::string>{std::to_string(cat[0]) + "/0=s'current'",
                                                              std::to_string(cat[1]) + "/0=s''"}))
        << "an empty Number row stores NULL";
}

TEST_P(AttributesWindow, UpgradeCarriesTheValuesOfSurvivingAttributesOfTheSameType)
{
    // Between the two definitions A and E stay as they are, B changes its type, C goes and D is
    // new with two rows.
    const std::vector<int> v1 = defineCategory(1, "Cat", 1,
                                               {{1, "A", stringAttribute},
                                                {2, "B", integerAttribute},
                                                {3, "C", dateAttribute},
                                                {5, "E", integerAttribute}});
    const std::vector<int> v2 = defineCategory(1, "Cat", 2,
                                               {{1, "A", stringAttribute},
                                                {2, "B", numberAttribute},
                                                {4, "D", integerAttribute, 2, 2},
                                                {5, "E", integerAttribute}});
    storeText(folder->ID, 0, v1[0], 0, "carried");
    run("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr, integer_value, string_value ) "
        "values ( 9002, " + std::to_string(folder->ID) + ", 0, " + std::to_string(v1[1]) + ", 0, 5, '' )");
    open(folder);
    choose("Cat");
    EXPECT_TRUE(form.ButtonUpgrade->isEnabled());
    // E is the fourth definition in both versions. Its editor is remembered to show that a refused
    // upgrade leaves the page's controls alone instead of making them again.
    QWidget* shownBefore = control(0, 3, 0);
    edit(0, 3, 0)->setText(QStringLiteral("x"));
    // Upgrading reads the page first, so an invalid entry stops it with a message before anything
    // is changed.
    form.ButtonUpgrade->click();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0].substr(0, user.seen[0].find(" [")), "box: 'x' is not a valid integer value");
    EXPECT_EQ(form.categories[0].version, 1);
    EXPECT_EQ(control(0, 3, 0), shownBefore) << "the page as it was";

    // Typed but not saved, so finding it again after the upgrade shows that values come from the
    // page and not from the database.
    edit(0, 3, 0)->setText(QStringLiteral("6"));
    form.ButtonUpgrade->click();
    EXPECT_EQ(form.categories[0].version, 2);
    EXPECT_FALSE(form.ButtonUpgrade->isEnabled());
    ASSERT_EQ(form.categories[0].definitions.size(), 4u);
    EXPECT_EQ(edit(0, 0, 0)->text().toStdString(), "carried");
    EXPECT_EQ(edit(0, 1, 0)->text().toStdString(), "") << "a changed type drops the values";
    EXPECT_EQ(definition(0, 2).values.size(), 2u);
    EXPECT_EQ(edit(0, 3, 0)->text().toStdString(), "6");
    form.ButtonSave->click();
    // All rows now carry ids of the second definition, and those of the first are gone: one each
    // for A, B and E and two for D.
    EXPECT_EQ(valuesOf(folder->ID, 0),
              (std::vector<std::string>{std::to_string(v2[0]) + "/0=s'carried'", std::to_string(v2[1]) + "/0=s''",
                                        std::to_string(v2[2]) + "/0=s''", std::to_string(v2[2]) + "/1=s''",
                                        std::to_string(v2[3]) + "/0=s'' i6"}));
}

// Holds the job's first report until the GUI thread has changed the page.
class GateSink : public StatusSink {
public:
    // Runs on the job's thread and blocks it there. On the GUI thread the wait would have no end,
    // because the timer that opens the gate could not fire.
    bool setStatus(const qor::STRING&, const qor::STRING&) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++reports;
        waiting.notify_all();
        // The condition is tested under the lock, so a gate opened before the report lets it
        // through at once. It stays open, so later reports and later jobs do not wait.
        opened.wait(lock, [this] { return open; });
        return false;
    }
    bool pushStatus(const qor::STRING& title, const qor::STRING& text) override { return setStatus(title, text); }
    bool popStatus() override { return false; }
    bool isStopRequested() override { return false; }
    bool reported()
    {
        // Asked from the GUI thread while the job may be counting, hence the same mutex.
        const std::lock_guard<std::mutex> lock(mutex);
        return reports > 0;
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable opened;
    std::condition_variable waiting;
    int reports = 0;
    bool open = false;
    // Declared last, so the mutex, conditions and flags exist before the sink is installed, and
    // the installer's destructor runs before theirs.
    const StatusSinkInstaller installed{this};
};

// The job is held at its first report, the page is changed meanwhile, and then the job goes on.
// The stored text has to be the one from the start, so the job cannot be reading the controls as
// it works.
TEST_P(AttributesWindow, ApplyDownStoresWhatThePageShowedWhenTheJobStarted)
{
    const std::vector<int> cat = defineCategory(1, "Cat", 1, {{1, "A", stringAttribute}});
    const ItemPointer below = store(ItemKind::folder, "Below", folder->ID);
    TStatusForm progress;
    // The progress window is declared before its installer and so outlives it.
    const ProgressWindowInstaller installed{&progress};
    GateSink gate;
    const QtWarnings warnings;
    open(folder);
    choose("Cat");
    form.ButtonAdd->click();
    edit(0, 0, 0)->setText(QStringLiteral("shown"));
    QTimer change;
    // Fires on the GUI thread while the click on Apply Down is still running its event loop. It
    // does nothing until the job has reported, and the text is changed before the gate opens.
    QObject::connect(&change, &QTimer::timeout, [&] {
        if (!gate.reported())
            return;
        change.stop();
        edit(0, 0, 0)->setText(QStringLiteral("changed meanwhile"));
        gate.release();
    });
    change.start(5);
    form.ButtonApplyDown->click();
    EXPECT_EQ(progress.windowTitle().toStdString(), "Add Category in progress...");
    EXPECT_TRUE(form.isVisible()) << "the window stays open";
    // The folder itself gets the category as well as the folder below it.
    EXPECT_EQ(valuesOf(folder->ID, 0), std::vector<std::string>{std::to_string(cat[0]) + "/0=s'shown'"});
    EXPECT_EQ(valuesOf(below->ID, 0), std::vector<std::string>{std::to_string(cat[0]) + "/0=s'shown'"});
    // Qt warns when an object is used from the wrong thread, and such messages contain the word
    // "thread", so none may appear during the job.
    for (const std::string& warning : warnings.all())
        EXPECT_EQ(warning.find("thread"), std::string::npos) << warning;

    // Without a page the category is removed from the subtree.
    form.ButtonRemove->click();
    // The gate is still open from the first job, so this one runs through without the timer.
    form.ButtonApplyDown->click();
    EXPECT_EQ(progress.windowTitle().toStdString(), "Remove Category in progress...");
    EXPECT_TRUE(valuesOf(folder->ID, 0).empty());
    EXPECT_TRUE(valuesOf(below->ID, 0).empty());
}

// Saving and the add job write to the database, so these tests run on both engines.
INSTANTIATE_TEST_SUITE_P(Engines, AttributesWindow, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
