// The directory selector offscreen on a temporary tree, as selectDirectory shows it
// where the standard dialogs answer: where it starts, what OK returns, and making a
// directory with "New", also where that fails.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frond/directory_selector.h"
#include "frond/modal_dialogs.h"
#include "tests/qor/support.h"
#include "tests/support/scripted_user.h"

namespace {

using frond::TDirectorySelector;

// Drives a real directory selector from inside its own modal loop. The fixture builds a small
// temporary tree; select queues a script on a zero timer and calls selectDirectory, which blocks
// while the script clicks buttons and checks widgets. The outcome comes back two ways: the return
// value, true for OK, and the fixture's chosen string, which starts with a marker so that an
// untouched result shows. The last test shows one selector object twice through showModal instead,
// because it needs state carried from one showing to the next.
std::string text(const QString& shown) { return shown.toStdString(); }

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no specified order, so sorting is what lets a test
    // compare the result with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// gtest builds a new fixture for each test, so the tree, the marker in chosen and the recorded
// boxes start fresh; inside one test they carry over between calls of select.
class DirectorySelector : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes work and kept in one call. kept is the one directory below the start, which the
        // tree and listing checks count on.
        std::filesystem::create_directories(tree / "work/kept");
        start = tree / "work";
    }

    // selectDirectory from the start folder, the script working in the selector while
    // it is shown modally. Whether it ended with OK; the chosen folder in chosen.
    bool select(const std::string& from, const std::function<void(TDirectorySelector&)>& script)
    {
        bool scripted = false;
        // Must be queued before selectDirectory, which does not return until the dialog has
        // closed. The timer fires once the modal event loop runs, and the locals it captures by
        // reference are still alive then.
        QTimer::singleShot(0, [&] {
            // The cast gives null both when no modal widget is active and when it is of another
            // type. The ASSERT then leaves just this lambda, with scripted still false.
            auto* selector = dynamic_cast<TDirectorySelector*>(QApplication::activeModalWidget());
            ASSERT_NE(selector, nullptr) << "no directory selector shown";
            scripted = true;
            script(*selector);
            // An ASSERT in a script returns from the script alone, so control still comes here.
            // Without the reject the modal loop would go on waiting and the test would hang.
            if (selector->isVisible()) // a script that fails leaves it open
                selector->reject();
        });
        const bool ok = frond::selectDirectory(nullptr, QString::fromStdString(from), chosen);
        // Fails a selectDirectory that returned without the script having run, where ok alone
        // would say nothing about the dialog.
        EXPECT_TRUE(scripted);
        return ok;
    }

    // The directory the tree has current, from the names of its items.
    static std::string treeDirectory(const TDirectorySelector& selector)
    {
        std::string path;
        // Climbs from the current item and puts each name in front: "/work", then "/x/work", then
        // "/tmp/x/work". The loop stops at the item without a parent, so the top item's own text
        // is left out. With no current item the path is empty.
        for (const QTreeWidgetItem* item = selector.DirectoryListBox->currentItem(); item && item->parent();
             item = item->parent())
            path = "/" + text(item->text(0)) + path;
        return path;
    }

    // "New", the name typed, OK.
    static void makeDirectory(TDirectorySelector& selector, const char* name)
    {
        // The order matters: the click shows the name field, and OK acts on the name only while
        // that field is shown. Otherwise it would close the dialog.
        selector.ButtonMkdir->click();
        selector.EditMkdir->setText(QString::fromUtf8(name));
        selector.ButtonOK->click();
    }

    // Members are built in this order and destroyed in reverse, so the standard dialogs are in
    // place before user takes over the exception box and outlast it.
    const frond::StandardDialogs standard;
    qor_test::ScriptedUser user; // answers the exception box in place of the standard one
    qor_test::TempFolder tree;
    std::string start;
    // A marker no folder path here equals, so that a cancelled selection can be told from one that
    // wrote a result.
    QString chosen = QStringLiteral("kept");
};

TEST_F(DirectorySelector, StartsInTheFieldsDirectoryAndOkReturnsIt)
{
    // The trailing slash must not reach the label, the tree or the result: both forms are expected
    // to give start without it.
    for (const std::string& from : {start, start + "/"}) {
        SCOPED_TRACE(from);
        std::string shown, inTree, caption;
        EXPECT_TRUE(select(from, [&](TDirectorySelector& selector) {
            caption = text(selector.windowTitle());
            shown = text(selector.LabelDirectory->text());
            inTree = treeDirectory(selector);
            // isHidden tells whether the field itself was hidden, whereas isVisible would also
            // depend on its parents being shown.
            EXPECT_TRUE(selector.EditMkdir->isHidden());
            selector.ButtonOK->click();
        }));
        EXPECT_EQ(caption, "Directory Selector");
        EXPECT_EQ(shown, start);
        EXPECT_EQ(inTree, start);
        EXPECT_EQ(text(chosen), start);
    }
}

TEST_F(DirectorySelector, ChoosingAnotherDirectoryInTheTreeMakesItTheResult)
{
    EXPECT_TRUE(select(start, [&](TDirectorySelector& selector) {
        QTreeWidgetItem* work = selector.DirectoryListBox->currentItem();
        // Also guards the child(0) below. If it fails, select rejects the dialog and the outer
        // EXPECT_TRUE reports that too.
        ASSERT_TRUE(work && work->childCount() == 1) << "the start's directories listed";
        // Changing the current item by code is enough: the label is expected to follow at once,
        // before the event loop runs again.
        selector.DirectoryListBox->setCurrentItem(work->child(0));
        EXPECT_EQ(text(selector.LabelDirectory->text()), start + "/kept");
        selector.ButtonOK->click();
    }));
    EXPECT_EQ(text(chosen), start + "/kept");
}

TEST_F(DirectorySelector, AFieldNamingNoDirectoryStartsInTheNearestOneAbove)
{
    // Neither missing nor deeper exists, so the selector has to climb two levels before it finds a
    // directory to start in.
    EXPECT_TRUE(select(start + "/missing/deeper", [&](TDirectorySelector& selector) { selector.ButtonOK->click(); }));
    EXPECT_EQ(text(chosen), start);
}

TEST_F(DirectorySelector, CancelLeavesTheFieldAsItWas)
{
    EXPECT_FALSE(select(start, [&](TDirectorySelector& selector) { selector.ButtonCancel->click(); }));
    EXPECT_EQ(text(chosen), "kept");
}

TEST_F(DirectorySelector, NewWithAnEmptyNameOnlyHidesTheField)
{
    EXPECT_TRUE(select(start, [&](TDirectorySelector& selector) {
        selector.ButtonMkdir->click();
        EXPECT_FALSE(selector.EditMkdir->isHidden());
        // With the name field shown, OK is used up on the field; it takes the second one to close
        // the dialog.
        selector.ButtonOK->click();
        EXPECT_TRUE(selector.EditMkdir->isHidden());
        EXPECT_TRUE(selector.isVisible()) << "the first OK only hides the field";
        EXPECT_EQ(text(selector.LabelDirectory->text()), start);
        selector.ButtonOK->click();
    }));
    EXPECT_EQ(text(chosen), start);
    // kept is the directory from SetUp, so a list holding just that name proves that the empty
    // name created nothing.
    EXPECT_EQ(namesIn(start), std::vector<std::string>{"kept"}) << "nothing made";
}

TEST_F(DirectorySelector, NewMakesTheDirectorySelectsItAndASecondOkReturnsIt)
{
    EXPECT_TRUE(select(start, [&](TDirectorySelector& selector) {
        makeDirectory(selector, "sub");
        EXPECT_TRUE(std::filesystem::is_directory(start + "/sub"));
        EXPECT_TRUE(selector.isVisible()) << "it stays open to show the new directory";
        EXPECT_TRUE(selector.EditMkdir->isHidden());
        EXPECT_EQ(text(selector.LabelDirectory->text()), start + "/sub");
        EXPECT_EQ(treeDirectory(selector), start + "/sub");
        selector.ButtonOK->click();
    }));
    EXPECT_EQ(text(chosen), start + "/sub");
}

// The failure is shown and the name stays to be corrected: a name that exists, and a
// current directory that went while the dialog was open.
TEST_F(DirectorySelector, ADirectoryThatCannotBeMadeIsShownAndTheNameStays)
{
    const struct {
        const char* name;
        const char* typed;
        bool removeCurrent;
        // The errno value expected from the failed creation. Its strerror text is looked for in
        // the box, so the check does not hang on one wording.
        int reason;
    } cases[] = {
        {"an existing name", "kept", false, EEXIST},
        {"the current directory removed", "sub", true, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // user lives for the whole test, so without this the count of boxes below would include
        // those of the case before.
        user.seen.clear();
        EXPECT_TRUE(select(start, [&](TDirectorySelector& selector) {
            // This case has to come last: it deletes the start folder, which SetUp makes once per
            // test, not once per case.
            if (c.removeCurrent)
                std::filesystem::remove_all(start);
            makeDirectory(selector, c.typed);
            EXPECT_TRUE(selector.isVisible());
            EXPECT_FALSE(selector.EditMkdir->isHidden());
            EXPECT_EQ(text(selector.EditMkdir->text()), c.typed);
            EXPECT_EQ(text(selector.LabelDirectory->text()), start);
            // Gets out of the failed state: the cleared name lets the first OK hide the field, and
            // the second closes the dialog with start as the result, even where that folder is
            // gone.
            selector.EditMkdir->clear();
            selector.ButtonOK->click(); // an empty name hides the field
            selector.ButtonOK->click();
        }));
        // An ASSERT, since the next line indexes the first box.
        ASSERT_EQ(user.seen.size(), 1u);
        const std::string& box = user.seen[0];
        EXPECT_NE(box.find("box: Directory Creation Failed"), std::string::npos) << box;
        EXPECT_NE(box.find(start + "/" + c.typed), std::string::npos) << box;
        EXPECT_NE(box.find(std::strerror(c.reason)), std::string::npos) << box;
        EXPECT_EQ(user.forms[0].second, frond::BoxIcon::error);
    }
}

// A dialog shown again starts without the name field of its last showing.
TEST_F(DirectorySelector, EachShowingHidesAndEmptiesTheNameField)
{
    TDirectorySelector selector;
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        // Both start with the opposite of what is expected, so a timer that did not run would fail
        // the checks below.
        bool hidden = false;
        QString typed = QStringLiteral("left");
        QTimer::singleShot(0, [&] {
            hidden = selector.EditMkdir->isHidden();
            typed = selector.EditMkdir->text();
            // Leaves the field shown and filled at Cancel, which gives the second showing
            // something to reset. The first showing checks a newly built selector.
            selector.ButtonMkdir->click();
            selector.EditMkdir->setText(QStringLiteral("typed"));
            selector.ButtonCancel->click();
        });
        EXPECT_EQ(frond::showModal(selector), frond::mrCancel);
        EXPECT_TRUE(hidden);
        EXPECT_EQ(text(typed), "");
    }
}

} // namespace
