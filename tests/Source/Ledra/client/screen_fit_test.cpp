// Every form the program makes opens whole on a screen of 1280 x 800 (the offscreen
// platform's screen, set by the test's configuration): inside the screen, no bigger
// than it and at least the size its layout asks for; and the main window keeps its
// size, its place and its maximised state from one start to the next, but not a place
// that lies on no screen now.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "Source/Ledra/client/about_form.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/crypto/crypto_keys_form.h"
#include "Source/Ledra/client/files/purge_versions_form.h"
#include "Source/Ledra/client/files/task_files_form.h"
#include "Source/Ledra/client/files/versions_form.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/client/main_window_place.h"
#include "Source/Ledra/client/open_lists/open_files_form.h"
#include "Source/Ledra/client/open_lists/open_tasks_form.h"
#include "Source/Ledra/client/open_lists/open_tests_form.h"
#include "Source/Ledra/client/permissions/perm_apply_down_form.h"
#include "Source/Ledra/client/permissions/permissions_form.h"
#include "Source/Ledra/client/remote/remote_folder_create_form.h"
#include "Source/Ledra/client/remote/remote_server_form.h"
#include "Source/Ledra/client/remote/remote_user_form.h"
#include "Source/Ledra/client/search/attributes_form.h"
#include "Source/Ledra/client/search/categories_form.h"
#include "Source/Ledra/client/search/exif_form.h"
#include "Source/Ledra/client/search/image_browser_form.h"
#include "Source/Ledra/client/search/index_form.h"
#include "Source/Ledra/client/search/search_form.h"
#include "Source/Ledra/client/tasks/task_form.h"
#include "Source/Ledra/client/tasks/task_table_forms.h"
#include "Source/Ledra/client/tasks/test_prepare_form.h"
#include "Source/Ledra/client/tasks/test_step_exec_form.h"
#include "Source/Ledra/client/tasks/test_step_form.h"
#include "Source/Ledra/client/tree/item_path_list_form.h"
#include "Source/Ledra/client/tree/multi_action_form.h"
#include "Source/Ledra/client/tree/project_history_form.h"
#include "Source/Ledra/client/tree/sync_local_form.h"
#include "Source/Ledra/forms/change_order_form.h"
#include "Source/Ledra/forms/change_password_form.h"
#include "Source/Ledra/forms/check_in_form.h"
#include "Source/Ledra/forms/check_out_form.h"
#include "Source/Ledra/forms/config_form.h"
#include "Source/Ledra/forms/copy_move_link_form.h"
#include "Source/Ledra/forms/diff_form.h"
#include "Source/Ledra/forms/file_create_form.h"
#include "Source/Ledra/forms/general_form.h"
#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/forms/local_dirs_form.h"
#include "Source/Ledra/forms/login_form.h"
#include "Source/Ledra/forms/mime_types_form.h"
#include "Source/Ledra/forms/password_form.h"
#include "Source/Ledra/forms/release_form.h"
#include "Source/Ledra/forms/reminder_files_form.h"
#include "Source/Ledra/forms/source_folder_create_form.h"
#include "Source/Ledra/forms/sync_folder_create_form.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/forms/user_dialog.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "frond/directory_selector.h"
#include "frond/screen_fit.h"
#include "qor/vcl/registry.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;

// SetUp compares the primary screen with this rectangle, and the numbers in the tests below are
// chosen for it.
const QRect screenOfTheRun(0, 0, 1280, 800);

// The fitting object is a member, so it exists before SetUp runs and until TearDown has ended. The
// windows a test makes in its own body are therefore shown and destroyed within its life.
class ScreenFit : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip in the base class only returns from the base SetUp, so this one has to ask for it
        // and leave too.
        if (IsSkipped())
            return;
        // On a screen of another size the results would mean nothing. A fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), screenOfTheRun)
            << "the offscreen platform runs without the test's screen";
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the client forms go first, while what ItemRows set up still
        // stands.
        releaseClientForms();
        ItemRows::TearDown();
    }

    // As the program's application fits its windows.
    const frond::ScreenFitting fitting;
};

// What does not fit of the window shown: empty when it is whole on the screen.
std::string misfit(const QWidget& window)
{
    // The available area leaves out what the window system keeps for itself, such as a task bar,
    // so it can be smaller than the screen.
    const QRect available = window.screen()->availableGeometry();
    // The larger of size hint and minimum in each direction, then cut to the available area, so
    // that a form is not asked to exceed the screen. With 1280 x 800 available, a hint of 1400 x
    // 600 and a minimum of 500 x 650 give 1400 x 650, cut to 1280 x 650.
    const QSize needed = window.sizeHint().expandedTo(window.minimumSize()).boundedTo(available.size());
    std::string found;
    // The frame includes the title bar and borders where the platform draws them, so these have to
    // be on the screen too. The size check further down uses the window without its frame, as
    // layouts do.
    const QRect frame = window.frameGeometry();
    const auto text = [](const QRect& r) {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
               std::to_string(r.y());
    };
    // A frame that touches the screen's edge still counts as inside, so a window filling the
    // available area passes.
    if (!available.contains(frame))
        found += "frame " + text(frame) + " outside " + text(available) + "; ";
    // Both faults can be reported for one window, as this check runs whether or not the frame was
    // inside.
    if (window.width() < needed.width() || window.height() < needed.height())
        found += "size " + text(window.geometry()) + " below its layout's " + std::to_string(needed.width()) + "x" +
                 std::to_string(needed.height()) + "; ";
    return found;
}

// Goes through a table of factories. Each form is made, shown, measured and destroyed before the
// next is made, so one form's size or place cannot hide another's fault. A new form of the program
// needs its own row here to be covered.
TEST_P(ScreenFit, EveryFormOpensWholeOnTheScreen)
{
    // Declared before the table because two of the factories hold a reference to it, and it has to
    // outlive the forms they make.
    RemoteServerList servers;
    const struct {
        const char* name;
        // std::function gives lambdas with different captures one type, and the return type lets
        // each form be held and destroyed as a plain QWidget.
        std::function<std::unique_ptr<QWidget>()> make;
    } forms[] = {
        {"TConfigForm", [] { return std::make_unique<TConfigForm>(); }},
        {"TUserDialog", [this] {
             auto dialog = std::make_unique<TUserDialog>();
             // This dialog takes a second step after its construction, with the fixture's database
             // name, which is why the factory captures this.
             dialog->bindDataSets(databaseName);
             return dialog;
         }},
        {"TMimeTypesForm", [] { return std::make_unique<TMimeTypesForm>(); }},
        {"TChangePasswordForm", [] { return std::make_unique<TChangePasswordForm>(); }},
        {"TVersionCreateForm", [] { return std::make_unique<TVersionCreateForm>(); }},
        {"TCheckInForm", [] { return std::make_unique<TCheckInForm>(); }},
        {"TCheckOutForm", [] { return std::make_unique<TCheckOutForm>(); }},
        {"TTargetBrowseForm", [] { return std::make_unique<TTargetBrowseForm>(); }},
        {"TDiffForm", [] { return std::make_unique<TDiffForm>(); }},
        {"TGeneralForm", [] { return std::make_unique<TGeneralForm>(); }},
        {"TCopyMoveLinkForm", [] { return std::make_unique<TCopyMoveLinkForm>(targetBrowseForm()); }},
        {"TChangeOrderForm", [] { return std::make_unique<TChangeOrderForm>(); }},
        {"TLocalDirsForm", [] { return std::make_unique<TLocalDirsForm>(); }},
        {"TReminderFilesForm", [] { return std::make_unique<TReminderFilesForm>(); }},
        {"TLoginForm", [] { return std::make_unique<TLoginForm>(); }},
        {"TPasswordForm", [] { return std::make_unique<TPasswordForm>(); }},
        {"TItemCreateForm", [] { return std::make_unique<TItemCreateForm>(); }},
        {"TFileCreateForm", [] { return std::make_unique<TFileCreateForm>(); }},
        {"TSyncFolderCreateForm", [] { return std::make_unique<TSyncFolderCreateForm>(); }},
        {"TSourceFolderCreateForm", [] { return std::make_unique<TSourceFolderCreateForm>(); }},
        {"TReleaseForm", [] { return std::make_unique<TReleaseForm>(); }},
        {"TDirectorySelector", [] { return std::make_unique<frond::TDirectorySelector>(); }},
        {"TAboutProgramForm", [] { return std::make_unique<TAboutProgramForm>(); }},
        {"TStatusForm", [] { return std::make_unique<TStatusForm>(); }},
        {"TOpenFilesForm", [] { return std::make_unique<TOpenFilesForm>(); }},
        {"TOpenTasksForm", [] { return std::make_unique<TOpenTasksForm>(); }},
        {"TOpenTestsForm", [] { return std::make_unique<TOpenTestsForm>(); }},
        {"TSearchForm", [] { return std::make_unique<TSearchForm>(); }},
        {"TIndexForm", [] { return std::make_unique<TIndexForm>(configDataModule()); }},
        {"TImageBrowserForm", [] { return std::make_unique<TImageBrowserForm>(); }},
        {"TCategoriesForm", [] { return std::make_unique<TCategoriesForm>(); }},
        {"TAttributesForm", [] { return std::make_unique<TAttributesForm>(); }},
        {"TExifForm", [] { return std::make_unique<TExifForm>(); }},
        {"TTaskTypesForm", [] { return std::make_unique<TTaskTypesForm>(); }},
        {"TTaskStatusForm", [] { return std::make_unique<TTaskStatusForm>(); }},
        {"TTaskForm", [] { return std::make_unique<TTaskForm>(); }},
        {"TTestStepForm", [] { return std::make_unique<TTestStepForm>(); }},
        {"TTestStepExecForm", [] { return std::make_unique<TTestStepExecForm>(); }},
        {"TTestPrepareForm", [] { return std::make_unique<TTestPrepareForm>(targetBrowseForm()); }},
        {"TVersionsForm", [] { return std::make_unique<TVersionsForm>(); }},
        {"TPurgeVersionsForm", [] { return std::make_unique<TPurgeVersionsForm>(); }},
        {"TTaskFilesForm", [] { return std::make_unique<TTaskFilesForm>(); }},
        {"TPermissionsForm", [] { return std::make_unique<TPermissionsForm>(); }},
        {"TPermApplyDownForm", [] { return std::make_unique<TPermApplyDownForm>(); }},
        {"TProjectHistoryForm", [] { return std::make_unique<TProjectHistoryForm>(); }},
        {"TReferencesForm", [] { return std::make_unique<TReferencesForm>(); }},
        {"TFileLinksForm", [] { return std::make_unique<TFileLinksForm>(); }},
        {"TSyncLocalForm", [] { return std::make_unique<TSyncLocalForm>(); }},
        {"TMultiActionForm", [] { return std::make_unique<TMultiActionForm>(); }},
        {"TCryptoKeysForm", [] { return std::make_unique<TCryptoKeysForm>(); }},
        {"TRemoteServerForm", [&] { return std::make_unique<TRemoteServerForm>(servers); }},
        {"TRemoteUserForm", [&] { return std::make_unique<TRemoteUserForm>(servers); }},
        {"TRemoteFolderCreateForm", [] { return std::make_unique<TRemoteFolderCreateForm>(); }},
        {"TLedraMainForm", [] { return std::make_unique<TLedraMainForm>(); }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        // An exception from one form is recorded as a failure under that form's name, and the loop
        // goes on with the remaining forms. Uncaught, it would end the test at the first form that
        // throws.
        try {
            const std::unique_ptr<QWidget> window = form.make();
            window->show();
            // Showing a window posts events for layout and placing. They have to be handled before
            // the measuring, or the sizes read could be those from before the layout.
            QCoreApplication::processEvents();
            EXPECT_EQ(misfit(*window), "");
            window->hide();
        } catch (const std::exception& failure) {
            ADD_FAILURE() << failure.what();
        }
    }
}

// The window as the program makes it, shown, then closed as the user closes it.
QRect shownAndClosed(const std::function<void(TLedraMainForm&)>& user, bool& maximized)
{
    // A local window, so it is destroyed on return and the caller's next window starts without it.
    // What passes from one to the other is only what the program has stored.
    TLedraMainForm window;
    window.show();
    QCoreApplication::processEvents();
    user(window);
    // Lets the user's move, resize or maximising take effect before the state is read.
    QCoreApplication::processEvents();
    maximized = window.isMaximized();
    // The top left corner is that of the frame, the size that of the window without its frame. For
    // a maximised window the size is the one it would return to, but the corner is still the
    // maximised window's, so the caller does not compare the corner in that case.
    const QRect place(window.pos(), window.isMaximized() ? window.normalGeometry().size() : window.size());
    // Closing runs the window's close event, as a user's closing does. State and place are read
    // before it, while the window is still shown.
    window.close();
    return place;
}

// Each case makes two main windows in turn: the first is changed and closed, the second has to
// come up as the first was left. Both cases set their own geometry, so the second does not rest on
// what the first case stored.
TEST_P(ScreenFit, TheMainWindowKeepsItsSizeAndPlaceFromOneStartToTheNext)
{
    const struct {
        const char* name;
        std::function<void(TLedraMainForm&)> user;
    } cases[] = {
        {"moved and resized", [](TLedraMainForm& w) { w.setGeometry(120, 90, 900, 560); }},
        {"maximised", [](TLedraMainForm& w) {
             // The geometry is set before maximising so that there is a normal size of 800 x 500
             // to keep. Without it the test could not tell a stored normal size from a default
             // one.
             w.setGeometry(200, 150, 800, 500);
             w.showMaximized();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool maximized = false;
        const QRect left = shownAndClosed(c.user, maximized);
        TLedraMainForm next;
        // Asked before the first show, so the constructor has to bring back the maximised state by
        // itself. The same question after the showing makes sure that the state survives it.
        EXPECT_EQ(next.isMaximized() || next.windowState().testFlag(Qt::WindowMaximized), maximized);
        next.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(next.isMaximized(), maximized);
        // The geometry of a maximised window is the whole available area, so its normal geometry
        // has to be read for the size to compare.
        const QRect normal = maximized ? next.normalGeometry() : next.geometry();
        EXPECT_EQ(normal.size(), left.size());
        if (!maximized) {
            // Frame corner against frame corner, as the first window's place was taken from pos()
            // too.
            EXPECT_EQ(next.pos(), left.topLeft());
        }
        next.close();
    }
}

// Writes a place by hand as if an earlier run had stored it, then starts the main window. The size
// is still good and has to be kept; only the place has to be replaced.
TEST_P(ScreenFit, AStoredPlaceOnNoScreenNowIsNotTaken)
{
    {
        // The inner block ends the registry object's life before the window is made and reads the
        // values.
        qor::vcl::Registry registry;
        ASSERT_TRUE(registry.openKey(mainWindowPlaceKey, true));
        // The screen ends at x = 1279, so the window would lie wholly to the right of it, while
        // its top of 100 is within the screen's height.
        registry.writeInteger(mainWindowLeftValue, 2500); // a second screen on the right, gone
        registry.writeInteger(mainWindowTopValue, 100);
        registry.writeInteger(mainWindowWidthValue, 700);
        registry.writeInteger(mainWindowHeightValue, 450);
        registry.writeBool(mainWindowMaximizedValue, false);
    }
    TLedraMainForm window;
    window.show();
    QCoreApplication::processEvents();
    // 700 x 450 fits into 1280 x 800, so the stored size is taken unchanged.
    EXPECT_EQ(window.size(), QSize(700, 450));
    EXPECT_EQ(misfit(window), "");
    // Centred, not pushed to the edge nearest the place it had.
    const QPoint offCentre = window.frameGeometry().center() - window.screen()->availableGeometry().center();
    // Two pixels leave room for rounding and for borders. A window of 700 pushed to the right edge
    // would span 580 to 1279 with its centre at 929, which is 290 away from the screen's 639.
    EXPECT_LE(std::abs(offCentre.x()), 2) << offCentre.x();
    EXPECT_LE(std::abs(offCentre.y()), 2) << offCentre.y();
}

// These tests are about windows, so one database engine is enough.
INSTANTIATE_TEST_SUITE_P(Engines, ScreenFit, ::testing::Values(Engine::sqlite), engineName);

} // namespace
