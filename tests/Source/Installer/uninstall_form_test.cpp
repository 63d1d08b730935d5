// The uninstaller's window offscreen over a record of the test, with HOME and the XDG
// folders in a temporary folder: the record's tests, the engine key's permission, the
// question, and the removal with what stays, what goes and what the memo lists.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Source/Installer/database_installation.h"
#include "Source/Installer/uninstall/uninstall_main_form.h"
#include "qor/vcl/registry.h"
#include "tests/Source/Installer/installer_support.h"
#include "tests/support/scripted_user.h"

namespace {

using installer_test::GroupInstallation;
using qor::STRING;
namespace fs = std::filesystem;

// An installation of "Ledra" 2.0 in folder/inst, its database in folder/data and the
// engine's files in folder/engine, recorded as the installer records them.
class UninstallForm : public GroupInstallation {
protected:
    // A removal leaves the whole process in the folder /, so the working folder from before is
    // remembered here. The destructor goes back to it, and the table of removals does so after
    // each case; otherwise relative paths in later tests would resolve from /.
    UninstallForm() : installation(folder / "inst") { keptFolder = fs::current_path(); }
    ~UninstallForm() override { fs::current_path(keptFolder); }

    // The record written beside the program; withBde: with a bde element (the first
    // call describes the application, later ones record the items anew).
    void recorded(bool withBde)
    {
        // The application and bde elements are added once, because they stay in setup when
        // record.startAnew() drops the items. A later call therefore ignores withBde and appends
        // items to whatever the record holds.
        if (!described) {
            described = true;
            auto* application = new qor::xml::Any("application");
            application->setStringAttribute(STRING("title"), STRING("Ledra"));
            application->setStringAttribute(STRING("version"), STRING("2.0"));
            setup->addObject(application, true);
            if (withBde)
                setup->addObject(new qor::xml::Any("bde"), true);
            record.startAnew(); // uninstall stays the last child
        }
        // The installation folder is created but not recorded. The removal thus has no item for
        // it, and setup.xml in it can still be checked afterwards.
        fs::create_directories(installation);
        // The last argument is the item's source, which decides what becomes of it: PROGRAM and .
        // go, DATA stays, and BDE goes when the engine's count reaches 0. A folder is recorded
        // before its contents, because the removal walks backwards and has to meet the contents
        // first.
        made("inst/bin", true, "PROGRAM");
        made("inst/bin/Ledra", false, "PROGRAM");
        made("inst/setup.log", false, "PROGRAM");
        made("data", true, "DATA");
        made("data/ledra.db", false, "DATA");
        made("engine", true, "BDE");
        made("engine/libengine.so", false, "BDE");
        made("inst/Uninstall", false, ".");
        // Written last, so that the file holds all the items above.
        record.write(STRING((installation + "/setup.xml").c_str()));
    }

    // Null leaves UseCount out while the key itself exists with its DLLPATH, which is a different
    // state from a missing key.
    void useCount(const char* count)
    {
        qor::vcl::Registry engine(qor::vcl::RegistryScope::machine);
        // The flag true creates the key when it is missing. A failure here ends this helper, not
        // the test that called it.
        ASSERT_TRUE(engine.openKey(STRING(installer::engineKey), true));
        engine.writeString(STRING("DLLPATH"), STRING((folder / "engine").c_str()));
        if (count)
            engine.writeString(STRING("UseCount"), STRING(count));
    }

    // Tells three states apart: "no key" when the key is gone, nullopt when the key is there
    // without the value, and otherwise the value's text. Opening with false matters, as the
    // question must not create the key.
    std::optional<std::string> engineValue(const char* name) const
    {
        qor::vcl::Registry engine(qor::vcl::RegistryScope::machine);
        if (!engine.openKey(STRING(installer::engineKey), false))
            return std::string("no key");
        const std::optional<STRING> value = engine.readString(STRING(name));
        return value ? std::optional<std::string>(value->getText()) : std::nullopt;
    }

    // With shown false, FormShow is called directly and no window appears, which is enough where
    // the record is refused. Otherwise the window is shown and pending events are handled before
    // the test looks at it.
    std::unique_ptr<TUninstallMainForm> openForm(bool shown = true)
    {
        auto form = std::make_unique<TUninstallMainForm>(QString::fromStdString(installation));
        if (shown) {
            form->show();
            QCoreApplication::processEvents();
        } else {
            form->FormShow();
        }
        return form;
    }

    std::string memo(const TUninstallMainForm& form) const { return form.MemoStatus->toPlainText().toStdString(); }

    std::string installation;
    bool described = false;
    fs::path keptFolder;
    // Stands for the person at the dialogs: seen collects each box or question as text with its
    // title in brackets, and answerYes is the reply to a question.
    qor_test::ScriptedUser user;
};

TEST_F(UninstallForm, ARecordThatFailsItsTestShowsItsTextAndRemovesNothing)
{
    // Each record gets one element further than the one before it, so each case reaches the next
    // test in turn. The last one has an uninstall element and fails only for want of files in it.
    struct Case {
        const char* content;
        const char* box;
    } cases[] = {
        {"no xml", "Failed to read setup.xml"},
        {"<other/>", "Wrong format (missing setup) of setup.xml"},
        {"<setup/>", "Wrong format (missing application) of setup.xml"},
        {"<setup><application/></setup>", "Wrong format (missing uninstall) of setup.xml"},
        {"<setup><application/><uninstall/></setup>", "Wrong format (missing files) of setup.xml"},
    };
    // The program file is there although no record names it, so that each case can show that a
    // refused record removes nothing.
    put("inst/bin/Ledra", "program");
    for (const Case& c : cases) {
        put("inst/setup.xml", c.content);
        user.seen.clear();
        std::unique_ptr<TUninstallMainForm> form = openForm(false);
        // Comparing the whole list also shows that no question and no second box follows the
        // error.
        EXPECT_EQ(user.seen, std::vector<std::string>{std::string("box: ") + c.box + " [Error]"}) << c.content;
        // The status 1 stands for a refused start; it is 0 after a removal is closed, and unset
        // while the form has not ended.
        EXPECT_EQ(form->endStatus, std::optional<int>(1));
        EXPECT_TRUE(fs::is_regular_file(installation + "/bin/Ledra"));
    }
}

// As an ordinary user, for whom a read-only folder is read-only.
TEST_F(UninstallForm, WithTheEngineAReadOnlyMachineScopeGivesText102)
{
    // The bde element is what makes the record need the engine, and with it write access to the
    // machine scope.
    recorded(true);
    fs::create_directories(folder / ".config/qor");
    // Permission bits do not hold root back. Under root the tree is therefore handed to nobody
    // first, since an ordinary user may change the mode of a folder only as its owner.
    if (qor_test::runAsRoot())
        qor_test::commandOutput("chown -R nobody '" + folder.root + "'");
    qor_test::asOrdinaryUser([&] {
        // Mode 0500 lets the owner list and enter the folder but create nothing in it, so
        // machine.conf cannot be written there.
        ASSERT_EQ(::chmod((folder / ".config/qor").c_str(), 0500), 0);
        std::unique_ptr<TUninstallMainForm> form = openForm(false);
        EXPECT_EQ(user.seen, std::vector<std::string>{"box: You do not have permissions, to uninstall. [Error]"});
        EXPECT_EQ(form->endStatus, std::optional<int>(1));
        EXPECT_TRUE(fs::is_regular_file(installation + "/bin/Ledra"));
        // Without write permission on the folder an ordinary user could not delete what is in it.
        ASSERT_EQ(::chmod((folder / ".config/qor").c_str(), 0700), 0);
    });
}

TEST_F(UninstallForm, TheMemoNamesTheApplicationAndNoChangesNothing)
{
    recorded(true);
    // A count of 1 would fall to 0 and take the key with it, so finding "1" afterwards shows that
    // nothing is counted down before the question is answered.
    useCount("1");
    std::unique_ptr<TUninstallMainForm> form = openForm();
    EXPECT_EQ(form->windowTitle().toStdString(), "Application Deinstaller");
    EXPECT_EQ(memo(*form), "This will remove\nLedra 2.0\nfrom Your hard disk.");
    // A line break inside one block also reads as a newline in the plain text; the block count
    // shows that these are three separate blocks.
    EXPECT_EQ(form->MemoStatus->document()->blockCount(), 3);
    // Set before the click, because the question is asked and answered while click() runs.
    user.answerYes = false;
    form->ButtonRemove->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{
                             "question: This will remove Ledra 2.0 from Your hard disk. Do You want to continue? "
                             "[Uninstall]"});
    EXPECT_TRUE(fs::is_regular_file(installation + "/bin/Ledra"));
    EXPECT_EQ(engineValue("UseCount"), std::optional<std::string>("1"));
    // After a No the form is as before: Remove can be pressed again and no end status is set.
    EXPECT_TRUE(form->ButtonRemove->isEnabled());
    EXPECT_EQ(form->endStatus, std::nullopt);
}

// The engine's UseCount before, after, and whether its files stay.
TEST_F(UninstallForm, RemoveTakesTheInstallationOffAndCountsTheEngineDown)
{
    // From "2" one user of the engine is left, so its files stay. From "1" none is left, and key
    // and files go. Without a count nothing is known about other users, so the key stays without a
    // UseCount and the files stay too.
    struct Case {
        const char* before; // null: absent
        std::optional<std::string> after;
        bool engineStays;
    } cases[] = {
        {"2", std::string("1"), true},
        {"1", std::string("no key"), false},
        {nullptr, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "absent");
        // A case leaves setup.xml, the database and perhaps the engine behind. These and
        // machine.conf go first, so that each case starts from what recorded and useCount write.
        fs::remove_all(folder / "inst");
        fs::remove_all(folder / "data");
        fs::remove_all(folder / "engine");
        fs::remove(folder / ".config/qor/machine.conf");
        // Needed because recorded starts the record anew only on its first call; later calls would
        // add the items to those of the previous case.
        record.startAnew();
        recorded(true);
        useCount(c.before);
        fs::remove(installation + "/setup.log"); // deleted by the user beforehand
        user.seen.clear();
        user.answerYes = true;
        std::unique_ptr<TUninstallMainForm> form = openForm();
        form->ButtonRemove->click();
        // The question comes first and the result box second; the size is asserted because the
        // next line reads index 1.
        ASSERT_EQ(user.seen.size(), 2u);
        EXPECT_EQ(user.seen[1], "box: Ledra 2.0 removed from Your hard disk. [Uninstall]");
        // The starting text has been replaced by the paths that could not be removed, here the one
        // log deleted beforehand.
        EXPECT_EQ(memo(*form), installation + "/setup.log");
        EXPECT_EQ(fs::current_path(), fs::path("/"));
        EXPECT_FALSE(fs::exists(installation + "/bin"));
        EXPECT_FALSE(fs::exists(installation + "/Uninstall"));
        EXPECT_TRUE(fs::is_regular_file(installation + "/setup.xml")) << "never recorded";
        EXPECT_TRUE(fs::is_regular_file(folder / "data/ledra.db"));
        EXPECT_EQ(fs::exists(folder / "engine/libengine.so"), c.engineStays);
        EXPECT_EQ(engineValue("UseCount"), c.after);
        EXPECT_FALSE(form->ButtonRemove->isEnabled());
        EXPECT_EQ(form->ButtonCancel->text().toStdString(), "Close");
        // The same button now closes the finished form. The status is 0 even though the memo lists
        // a path.
        form->ButtonCancel->click();
        EXPECT_EQ(form->endStatus, std::optional<int>(0));
        fs::current_path(keptFolder);
    }
}

} // namespace
