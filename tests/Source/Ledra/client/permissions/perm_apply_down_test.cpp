// Permissions apply-down offscreen: the bits in words; the dialog's rows with the
// names of users and groups, its marks set and cleared by left clicks in the Select
// column only and drawn as the mark; the items the action is offered for; and the
// action on both engines, from the dialog through the job under the progress window
// to the entries of a subtree in each mode, with what it refuses to start.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/permissions/perm_apply_down_form.h"
#include "Source/Ledra/client/permissions/perm_apply_down_action.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "tests/Source/Ledra/client/cut_controls.h"
#include "tests/Source/Ledra/client/gated_folder.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/qor/support.h"
#include "tests/support/item_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Each name carries its own " - " behind it, the last one too, so the expected texts end in a
// blank. Bits beyond the nine named ones add nothing: 0x200 gives an empty text and 0x220 just the
// name of 0x20. 0xC4 is 0x80 + 0x40 + 0x4 and comes out from the lowest bit up.
TEST(PermissionText, NamesEachBitSetInItsOrder)
{
    const struct {
        int32_t bits;
        const char* text;
    } cases[] = {
        {0x3, "See Contents - Modify - "},
        {0x100, "Complete Task - "},
        {0x200, ""},
        {0x220, "Edit Permissions - "},
        {0, ""},
        {-1, "See Contents - Modify - Move - Add Version - Add Items - Edit Permissions - Delete Version - Delete - "
             "Complete Task - "},
        {0xC4, "Move - Delete Version - Delete - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(bytes(permissionText(c.bits)), c.text);
    }
}

constexpr int gatedKind = 921;
constexpr int staff = 10;  // a group
constexpr int gone = 77;   // an id no user or group has

// Gives each test the company volume as a parent for its items and a dialog of its own in form.
// The tests of the action leave form alone and work on the dialog that permApplyDownForm() hands
// out.
class PermApplyDown : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip in the base's SetUp returns here like a success, so it has to be asked for before
        // anything touches the database.
        if (IsSkipped())
            return;
        standInKind<GatedFolder>(gatedKind, "Gated Folder", ItemKindFlags::container | ItemKindFlags::target);
        addGroup(staff, "staff");
        company = getCompanyVolume();
    }
    void TearDown() override
    {
        // The hook outlives a test, and perform sets it to a lambda that refers to a local. It is
        // cleared before the rest is taken down, so that no later save calls into one.
        beforeGatedSave = nullptr;
        form.close();
        releaseClientForms();
        ItemRows::TearDown();
    }

    // A stored item of the kind below the parent with exactly these entries.
    ItemPointer itemWith(int kind, const char* name, int parent, const std::vector<std::pair<int, int>>& entries)
    {
        const ItemPointer made = store(kind, name, parent);
        dropAcl(made->ID);
        for (const auto& [user, bits] : entries)
            addAcl(made->ID, user, bits);
        return made;
    }

    std::string cell(const TPermApplyDownForm& dialog, int row, int column) const
    {
        // "(none)" keeps a cell without an item apart from one with an empty text. The tests
        // expect "" in an unmarked Select cell, so the dialog has to put an item there.
        const QTableWidgetItem* item = dialog.StringGrid->item(row, column);
        return item ? item->text().toStdString() : "(none)";
    }
    // The rows marked, by index.
    static std::vector<int> marked(const TPermApplyDownForm& dialog)
    {
        std::vector<int> rows;
        for (int row = 0; row < dialog.StringGrid->rowCount(); ++row)
            if (dialog.isSelected(row))
                rows.push_back(row);
        return rows;
    }
    static void click(TPermApplyDownForm& dialog, int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        const QRect place = dialog.StringGrid->visualRect(dialog.StringGrid->model()->index(row, column));
        QTest::mouseClick(dialog.StringGrid->viewport(), button, {}, place.center());
    }

    ScriptedUser user;
    ItemPointer company;
    TPermApplyDownForm form;
};

TEST_P(PermApplyDown, TheDialogListsTheEntriesWithTheirNamesAndBits)
{
    const ItemPointer top = itemWith(testContainerKind, "Top", company->ID,
                                     {{1, -1}, {2, 0x3}, {staff, 0x100}, {gone, 0x1}});
    // theItem takes a bare pointer, so this local has to hold the item for as long as the dialog
    // works with it.
    const ItemPointer held = reloadItem(top->ID);
    QHeaderView& header = *form.StringGrid->horizontalHeader();
    EXPECT_EQ(header.sectionSize(1), 565) << "before a text widens it";
    form.theItem = held.get();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle().toStdString(), "Permissions Apply Down");
    std::vector<std::string> titles;
    for (int column = 0; column < form.StringGrid->columnCount(); ++column)
        titles.push_back(form.StringGrid->horizontalHeaderItem(column)->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"User", "Permissions", "Select"}));
    EXPECT_EQ(header.sectionSize(0), 130);
    EXPECT_GE(header.sectionSize(1), 565) << "the holder of every bit's text shown whole";
    EXPECT_EQ(header.sectionSize(2), 64);
    EXPECT_EQ(form.StringGrid->rowHeight(0), 20);

    ASSERT_EQ(form.StringGrid->rowCount(), 4);
    const struct {
        int id;
        const char* name;
        const char* text;
    } rows[] = {
        {1, "alice",
         "See Contents - Modify - Move - Add Version - Add Items - Edit Permissions - Delete Version - Delete - "
         "Complete Task - "},
        {2, "bob", "See Contents - Modify - "},
        {staff, "staff", "Complete Task - "},
        {gone, "", "See Contents - "}, // after a name found: an id without a row names nobody
    };
    // A row and the entry of the same index in form.entries belong together. The action's test
    // relies on this pairing when it marks rows 0 and 2 and expects the entries of users 1 and 10.
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(form.entries[static_cast<uint32_t>(row)].userId, rows[row].id);
        EXPECT_EQ(cell(form, row, 0), rows[row].name);
        EXPECT_EQ(cell(form, row, 1), rows[row].text);
        EXPECT_EQ(cell(form, row, 2), "");
    }
    EXPECT_TRUE(form.RadioButtonMerge->isChecked());
    EXPECT_EQ(cut_controls::cutControls(form), std::vector<std::string>{});
    EXPECT_EQ(user.seen, std::vector<std::string>{});
}

// The steps run one after the other on the same dialog, so each expected list is the state after
// all steps up to then: {1}, then {1, 2}, then {2} once row 1 is clicked again. The later steps
// must change nothing, and {2} is still the state when the drawing is looked at.
TEST_P(PermApplyDown, OnlyALeftClickInTheSelectColumnTogglesAMarkWhichIsDrawn)
{
    const ItemPointer top = itemWith(testContainerKind, "Top", company->ID, {{1, -1}, {2, 0x3}, {staff, 0x1}});
    const ItemPointer held = reloadItem(top->ID);
    form.theItem = held.get();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const int select = TPermApplyDownForm::selectColumn;
    const struct {
        const char* name;
        std::function<void()> act;
        std::vector<int> marked;
    } steps[] = {
        {"a left click in Select", [&] { click(form, 1, select); }, {1}},
        {"another row", [&] { click(form, 2, select); }, {1, 2}},
        {"a second click clears the mark", [&] { click(form, 1, select); }, {2}},
        {"a right click", [&] { click(form, 0, select, Qt::RightButton); }, {2}},
        {"a middle click", [&] { click(form, 0, select, Qt::MiddleButton); }, {2}},
        {"the user's column", [&] { click(form, 0, TPermApplyDownForm::userColumn); }, {2}},
        {"the permissions' column", [&] { click(form, 0, TPermApplyDownForm::permissionsColumn); }, {2}},
        {"the header of Select",
         [&] {
             // The header is a view with a viewport of its own, so the click needs that viewport's
             // coordinates. The 10 pixels keep it inside Select, clear of the border to the column
             // before.
             QHeaderView& header = *form.StringGrid->horizontalHeader();
             QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                               QPoint(header.sectionViewportPosition(select) + 10, header.height() / 2));
         },
         {2}},
        {"below the last row", [&] {
             // Row 2 is the last of three. With rows 20 pixels high the click lands 60 below its
             // centre, 50 below its lower edge, where the grid has no cell.
             const QRect last = form.StringGrid->visualRect(form.StringGrid->model()->index(2, select));
             QTest::mouseClick(form.StringGrid->viewport(), Qt::LeftButton, {}, last.center() + QPoint(0, 3 * last.height()));
         },
         {2}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(marked(form), s.marked);
    }
    EXPECT_EQ(cell(form, 2, select), TPermApplyDownForm::selectedText);

    // The mark at the top left of a marked cell, none in the others.
    const QImage picture = form.StringGrid->viewport()->grab().toImage();
    // Counts the green pixels in the 16 by 16 square at the top left of the row's Select cell, 256
    // in all. White, black and grey have about equal red, green and blue, so the bounds on the
    // channels leave out background, grid lines and ordinary text.
    const auto markPixels = [&](int row) {
        const QRect place = form.StringGrid->visualRect(form.StringGrid->model()->index(row, select));
        int green = 0;
        for (int y = place.top(); y < place.top() + 16; ++y)
            for (int x = place.left(); x < place.left() + 16; ++x) {
                // On a screen with a scale factor the picture has more pixels than the viewport
                // has units: at a factor of 2, x = 300 is column 600 of the picture.
                const QColor pixel = picture.pixelColor(x * picture.width() / form.StringGrid->viewport()->width(),
                                                        y * picture.height() / form.StringGrid->viewport()->height());
                if (pixel.green() > 90 && pixel.red() < 60 && pixel.blue() < 60)
                    ++green;
            }
        return green;
    };
    // The low bound leaves room for differences in how the mark's edges are smoothed. Row 0 was
    // not marked in any step, while row 1 was marked and cleared, so its zero shows that clearing
    // also takes the mark out of the drawing.
    EXPECT_GT(markPixels(2), 10);
    EXPECT_EQ(markPixels(0), 0);
    EXPECT_EQ(markPixels(1), 0);
}

// The rights in the cases turn on 0x20, Edit Permissions: 0x21 is See Contents with it, 0xDF is
// 0xFF without it. The leaf and the two items with a PERMISSION_ID hold -1, so their refusal
// cannot come from missing bits.
TEST_P(PermApplyDown, IsOfferedForAContainerOwningItsListWithEditPermissions)
{
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    const ItemPointer lender = itemWith(testContainerKind, "Lender", company->ID, {{1, -1}});
    const ItemPointer borrower = itemWith(testContainerKind, "Borrower", company->ID, {{1, -1}});
    // The update goes straight to the table, past the item objects, so the loop below reads each
    // item again before asking about the action.
    run("update item_tree set permission_id = " + std::to_string(lender->ID) + " where id = " +
        std::to_string(borrower->ID));
    const ItemPointer itself = itemWith(testContainerKind, "Itself", company->ID, {{1, -1}});
    // An item whose PERMISSION_ID names itself counts here as not owning its list, although the
    // permissions dialog lets the same list be changed.
    run("update item_tree set permission_id = id where id = " + std::to_string(itself->ID));
    const struct {
        const char* name;
        int32_t id;
        bool offered;
    } cases[] = {
        {"a container with Edit Permissions", itemWith(testContainerKind, "Own", company->ID, {{1, 0x21}})->ID, true},
        {"the same in the trash", itemWith(testContainerKind, "Trashed", trash->ID, {{1, 0x21}})->ID, true},
        {"not a container", itemWith(testLeafKind, "Leaf", company->ID, {{1, -1}})->ID, false},
        {"a list taken from another item", borrower->ID, false},
        {"PERMISSION_ID naming the item itself", itself->ID, false},
        {"without Edit Permissions", itemWith(testContainerKind, "Read only", company->ID, {{1, 0xDF}})->ID, false},
    };
    EXPECT_EQ(registeredAction("Permissions Apply Down...").getGroup(), ActionGroup::permissions);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemPointer item = reloadItem(c.id);
        ASSERT_TRUE(item);
        EXPECT_EQ(isOffered(*item, "Permissions Apply Down..."), c.offered);
    }
}

// The action with a progress window installed as the program has it: the user marks
// rows and picks a mode in the dialog, the job that starts is looked at while it waits
// in the container's save, and the user presses Stop there and answers No.
class ApplyDownAction : public PermApplyDown {
protected:
    void SetUp() override
    {
        PermApplyDown::SetUp();
        if (IsSkipped())
            return;
        sink = std::make_unique<StatusFormSink>(progress);
    }
    void TearDown() override
    {
        sink.reset();
        PermApplyDown::TearDown();
    }

    // What the job held and the window showed while it ran.
    struct Started {
        std::string caption;
        std::string label;
        std::string entries; // "user:bits,..."
        int mode = -1;
    };

    // Performs the action on the item; the user marks the rows and clicks the mode and
    // then OK (or Cancel, with ok false) once the dialog shows. Whether it showed is in
    // dialogShown.
    uint8_t perform(const ItemPointer& item, const std::vector<int>& rows, QRadioButton* TPermApplyDownForm::*mode,
                    bool ok = true)
    {
        dialogShown = false;
        // The action's perform below comes back when the dialog and the job are through, so the
        // user's clicks have to be queued before the call and run in the dialog's event loop. As a
        // local, the timer ends with this call and cannot click into a later one.
        QTimer script;
        script.setSingleShot(true);
        QObject::connect(&script, &QTimer::timeout, [&] {
            TPermApplyDownForm& dialog = permApplyDownForm();
            if (!dialog.isVisible())
                return;
            dialogShown = true;
            // A click toggles a mark, so this counts on the dialog coming up with no marks from an
            // earlier call.
            for (const int row : rows)
                click(dialog, row, TPermApplyDownForm::selectColumn);
            (dialog.*mode)->click();
            (ok ? dialog.ButtonOK : dialog.ButtonCancel)->click();
        });
        script.start(0);
        // The job waits in the container's save until the window has been looked at.
        Gate lookedAt;
        // Holds the job's thread at the save of the gated container while the GUI thread stays
        // free to run the watch timer. This is why the items passed in are of gatedKind: with an
        // ordinary container the job could be over before it is looked at.
        beforeGatedSave = [&] { lookedAt.wait(); };
        // Looked at once the walk's first label has reached the window (or after 20
        // seconds, when the test fails on the label).
        QTimer watch;
        const auto begun = Clock::now();
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const qor::SharedObjectPointer<StatusThread> job = progress.job();
            if (!progress.isVisible() || !job)
                return;
            // indexOf gives 0 when the label begins with the words. After 20 seconds the look goes
            // on with a wrong label, so that the gate opens and the test fails on the label
            // instead of waiting for ever.
            if (progress.StatusLabel->text().indexOf(QStringLiteral("Perm Apply Down")) != 0 && msSince(begun) < 20000)
                return;
            // Stopped before anything is noted, so that there is one look: the entries are
            // appended to started.entries, and a second round would list them twice.
            watch.stop();
            started.caption = progress.windowTitle().toStdString();
            started.label = progress.StatusLabel->text().toStdString();
            // The window hands out the job by its base type. Should another kind of job run, the
            // entries stay empty and the mode -1, and the test fails on them.
            if (const auto* applying = dynamic_cast<const THREAD_PERM_APPLY_DOWN*>(job.get())) {
                for (uint32_t i = 0; i < applying->entries.size(); ++i)
                    started.entries += (i ? "," : "") + std::to_string(applying->entries[i].userId) + ":" +
                                       std::to_string(applying->entries[i].permissions);
                started.mode = applying->mode;
            }
            // The question is asked and answered within this click, while the job still waits.
            // Were the gate opened first, the job could end before Stop is pressed.
            progress.BitBtnStop->click();
            lookedAt.open();
        });
        watch.start(1);
        const uint8_t result = registeredAction("Permissions Apply Down...").perform(item);
        beforeGatedSave = nullptr; // the gate goes with this call
        return result;
    }

    TStatusForm progress;
    // Members are built in this order and destroyed in reverse, so the installer and the sink,
    // which both refer to progress, go before it.
    ProgressWindowInstaller installed{&progress};
    std::unique_ptr<StatusFormSink> sink;
    bool dialogShown = false;
    Started started;
};

TEST_P(ApplyDownAction, NothingToApplyStartsNoJob)
{
    const ItemPointer empty = itemWith(gatedKind, "Empty", company->ID, {});
    ItemPointer emptyLoaded; // without entries: only a System Administrator sees it
    asAdministrator([&] { emptyLoaded = reloadItem(empty->ID); });
    EXPECT_EQ(perform(emptyLoaded, {}, &TPermApplyDownForm::RadioButtonMerge), ActionResult::nothing);
    EXPECT_FALSE(dialogShown) << "an empty list shows no dialog";

    const ItemPointer top = itemWith(gatedKind, "Top", company->ID, {{1, -1}, {2, 0x1}});
    const ItemPointer below = itemWith(testContainerKind, "Below", top->ID, {{1, -1}});
    EXPECT_EQ(perform(reloadItem(top->ID), {}, &TPermApplyDownForm::RadioButtonOverwrite), ActionResult::nothing);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(perform(reloadItem(top->ID), {0, 1}, &TPermApplyDownForm::RadioButtonOverwrite, false),
              ActionResult::nothing);
    EXPECT_TRUE(dialogShown);
    // Three calls leave two boxes, so one of them ends without a message.
    EXPECT_EQ(user.seen, (std::vector<std::string>(2, "box: Nothing to apply [Ledra]")));
    for (const auto& [buttons, icon] : user.forms)
        EXPECT_EQ(icon, frond::BoxIcon::error);
    EXPECT_EQ(started.caption, "") << "no job started";
    EXPECT_EQ(aclOf(top->ID), "1:-1,2:1");
    EXPECT_EQ(aclOf(below->ID), "1:-1");
}

// The applied entries are 1:-1 and 10:3. Merge joins the bits by or: A's staff entry 4 becomes 4 |
// 3 = 7, its 2:128 stays, and A1 gains 10:3 beside its 11:1. Overwrite leaves just the two applied
// entries. Delete takes the rows of users 1 and 10 whatever their bits, so A's 10:4 goes although
// 3 was applied.
TEST_P(ApplyDownAction, TheMarkedEntriesGoDownTheTreeInEachMode)
{
    const struct {
        const char* name;
        // A pointer to member lets the table name the button before a dialog exists; perform
        // applies it to the one that shows.
        QRadioButton* TPermApplyDownForm::*button;
        int mode;
        // The entries afterwards of the container, A, A1, B, B1, C, C1.
        std::vector<std::string> after;
    } cases[] = {
        {"Overwrite", &TPermApplyDownForm::RadioButtonOverwrite, ApplyMode::replace,
         {"1:-1,10:3", "1:-1,10:3", "1:-1,10:3", "1:1", "1:63,2:1", "1:1,2:2", "1:-1,10:3"}},
        {"Merge", &TPermApplyDownForm::RadioButtonMerge, ApplyMode::merge,
         {"1:-1,2:1,10:3", "1:-1,2:128,10:7", "1:-1,10:3,11:1", "1:1", "1:63,2:1", "1:1,2:2", "1:-1,2:16,10:3"}},
        {"Delete", &TPermApplyDownForm::RadioButtonDelete, ApplyMode::remove,
         {"2:1", "2:128", "11:1", "1:1", "1:63,2:1", "1:1,2:2", "2:16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user.seen.clear();
        started = Started();
        // The container's list; A below it owns its list, B takes A's, C is not the
        // user's to edit; each has a child that owns its list. Made with every right:
        // alice may not add items below B and C.
        logInAsAdministrator(1);
        const ItemPointer top = itemWith(gatedKind, c.name, company->ID, {{1, -1}, {2, 0x1}, {staff, 0x3}});
        const ItemPointer a = itemWith(testContainerKind, "A", top->ID, {{1, 0x3F}, {2, 0x80}, {staff, 0x4}});
        const ItemPointer a1 = itemWith(testContainerKind, "A1", a->ID, {{1, 0x21}, {11, 0x1}});
        const ItemPointer b = itemWith(testContainerKind, "B", top->ID, {{1, 0x1}});
        // B keeps its row 1:1 in the table, but its list is now A's, so the walk leaves that row
        // alone. It also stops there: B1 owns a list alice may edit and still comes out as
        // 1:63,2:1 in each mode.
        run("update item_tree set permission_id = " + std::to_string(a->ID) + " where id = " + std::to_string(b->ID));
        const ItemPointer b1 = itemWith(testContainerKind, "B1", b->ID, {{1, 0x3F}, {2, 0x1}});
        // Alice's 0x1 on C lacks Edit Permissions, so C stays as it is, but the walk goes on
        // through it: C1 gives her 0x3F, with 0x20 in it, and is changed in each mode.
        const ItemPointer c0 = itemWith(testContainerKind, "C", top->ID, {{1, 0x1}, {2, 0x2}});
        const ItemPointer c1 = itemWith(testContainerKind, "C1", c0->ID, {{1, 0x3F}, {2, 0x10}});
        // From here on alice acts with her ordinary rights. The cache is emptied so that the
        // action meets items loaded under this login and with B's changed permission_id, not the
        // objects made above.
        logIn(1);
        resetItemCache(nullptr);

        // Rows 0 and 2 leave out user 2 between them. The result is "nothing" even though a job
        // has run, so it takes the entries in the table to show what happened.
        EXPECT_EQ(perform(loadItem(top->ID), {0, 2}, c.button), ActionResult::nothing);
        EXPECT_TRUE(dialogShown);
        EXPECT_EQ(started.caption, "Apply Permissions in progress...");
        EXPECT_EQ(started.label.rfind("Perm Apply Down \\", 0), 0u) << started.label;
        EXPECT_EQ(started.entries, "1:-1,10:3") << "rows 1 and 3, in their order";
        EXPECT_EQ(started.mode, c.mode);
        EXPECT_EQ(user.seen, std::vector<std::string>{"question: Stop Apply Permissions [Stop]"});
        std::vector<std::string> after;
        for (const ItemPointer& item : {top, a, a1, b, b1, c0, c1})
            after.push_back(aclOf(item->ID));
        EXPECT_EQ(after, c.after);
    }
}

// The tests of the dialog and of the offer run on SQLite alone, those of the action on both
// engines. A derived fixture does not take over the tests of its base, so ApplyDownAction does not
// run them again.
INSTANTIATE_TEST_SUITE_P(SQLite, PermApplyDown, ::testing::Values(Engine::sqlite), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, ApplyDownAction, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
