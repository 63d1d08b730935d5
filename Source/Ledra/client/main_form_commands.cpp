/*
 * Builds the main window's menu bar from a table and carries out its commands, and also runs the
 * reminder timer, the queued start-up and the orderly end of the program. A chosen entry goes
 * through guarded to its handler, which mostly shows a form, opens a root item through
 * itemWindow() or hands a job to the progress window. The menu table's order matters, because the
 * menus are afterwards picked by position. The end goes in steps: endProgram asks the job to stop,
 * and a timer then closes modal windows, waits for the job and exits.
 */
#include "Source/Ledra/client/main_form_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <exception>

#include "Source/Ledra/client/about_form.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/decryption_password.h"
#include "Source/Ledra/client/open_lists/open_files_form.h"
#include "Source/Ledra/client/open_lists/open_tasks_form.h"
#include "Source/Ledra/client/open_lists/open_tests_form.h"
#include "Source/Ledra/client/maintenance_jobs.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/remote_windows.h"
#include "Source/Ledra/client/reports.h"
#include "Source/Ledra/client/remote/remote_server_form.h"
#include "Source/Ledra/client/remote/remote_user_form.h"
#include "Source/Ledra/forms/change_password_form.h"
#include "Source/Ledra/forms/local_dirs_form.h"
#include "Source/Ledra/forms/mime_types_form.h"
#include "Source/Ledra/forms/user_dialog.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/client/search/categories_form.h"
#include "Source/Ledra/search/index_file.h"
#include "Source/Ledra/client/search/index_form.h"
#include "Source/Ledra/client/search/search_form.h"
#include "Source/Ledra/client/tasks/task_table_forms.h"
#include "frond/application.h"
#include "frond/exception_box.h"
#include "frond/startup_window.h"
#include "frond/dialogs.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/login.h"
#include "qor/vcl/qt_text.h"

using Handler = void (LedraMainFormCommands::*)();

namespace {

// The menu bar as the window is designed: menu, caption ("-" a separator) and handler.
// An entry without handler is disabled.
struct MenuEntry {
    // Neighbouring rows with the same title share one menu.
    const char* menu;
    // Null makes the menu without adding an entry to it.
    const char* caption;
    Handler handler;
};

using C = LedraMainFormCommands;
// Rows of one menu must stay together, and the six menus in this order, because buildMenuBar picks
// them by position.
const MenuEntry menuTable[] = {
    {"&File", "&Login...", &C::FileLoginClick},
    {"&File", "-", nullptr},
    {"&File", "&User and Groups...", &C::FileUserClick},
    {"&File", "&Remote Users...", &C::RemoteUsersClick},
    {"&File", "-", nullptr},
    {"&File", "Reminder", &C::Reminder1Click},
    {"&File", "-", nullptr},
    {"&File", "Open &Files", &C::OpenFilesClick},
    {"&File", "&Open Tests", &C::MenuOpenTestsClick},
    {"&File", "Open &Tasks", &C::OpenTasksClick},
    {"&File", "Local &Directories", &C::LocalDirectories1Click},
    {"&File", "-", nullptr},
    {"&File", "&Search...", &C::MenuSearchClick},
    {"&File", "&Index Search...", &C::IdexSearch1Click},
    {"&File", "-", nullptr},
    {"&File", "&Exit", &C::FileExitClick},
    {"&Personal", "&Personal Folder", &C::PersonalFolderClick},
    {"&Personal", "&Bookmarks", &C::BookmarksClick},
    {"&Personal", "&Trash", &C::TrashClick},
    {"&Personal", "Template &Folder", &C::PersonalTemplateFolderClick},
    {"&Personal", "-", nullptr},
    {"&Personal", "&Change Password", &C::ChangePasswordClick},
    {"&Personal", "Change &Decryption Password", &C::ChangeDecryptionPasswordClick},
    {"&Company", "&Workspace", &C::WorkspaceClick},
    {"&Company", "&XSLT Folder", &C::XSLTFolderClick},
    {"&Company", "&Template Folder", &C::PublicTemplateFolderClick},
    {"&Company", "&Archive", &C::Archive1Click},
    {"&Administration", "&Configure...", &C::AdminConfigureClick},
    {"&Administration", "-", nullptr},
    {"&Administration", "&Task Types...", &C::AdminTaskTypesClick},
    {"&Administration", "Task &Status...", &C::AdminTaskStatusClick},
    {"&Administration", "&Mime Types...", &C::AdminMimeTypesClick},
    {"&Administration", "-", nullptr},
    {"&Administration", "Check &Database", &C::AdminCheckDatabaseClick},
    {"&Administration", "Refresh &Exifs", &C::RefreshExifs1Click},
    {"&Administration", "&Refresh Mime Types", &C::RefreshMimeTypes1Click},
    {"&Administration", "Re&index Database", &C::AdminReindexDatabaseClick},
    {"&Administration", "-", nullptr},
    {"&Administration", "C&ategories...", &C::Categories1Click},
    {"&Administration", "Remote Server...", &C::RemoteServerClick},
    {"&Reports", nullptr, nullptr}, // filled by buildReportsMenu
    {"&Help", "&About...", &C::About1Click},
};

// Makes the window's close run FormClose once the start-up has run.
class CloseWatcher : public QObject {
public:
    // The window is the watcher's parent, so the watcher is deleted with it.
    CloseWatcher(QObject* window, std::function<void()> onClose) : QObject(window), onClose(std::move(onClose)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            onClose();
        // Lets the event go on: onClose runs before the window's own closeEvent and cannot hold
        // the close back.
        return false;
    }

private:
    std::function<void()> onClose;
};

// The reminders' window, null while none is installed.
QWidget* installedReminderWindow()
{
    const std::function<QWidget*()> reminderWindow = services::reminderWindow().get();
    // Calling an empty std::function throws, so it is tested first.
    return reminderWindow ? reminderWindow() : nullptr;
}

} // namespace


// Runs while the derived window is still being built, so it uses only the QMainWindow part. The
// timers have the window as parent and as context, so they and their slots end with it.
LedraMainFormCommands::LedraMainFormCommands(QMainWindow& window)
    : MainMenu(new QMenuBar), File1(nullptr), Personal1(nullptr), Company1(nullptr), Administration1(nullptr),
      Reports1(nullptr), Help1(nullptr), ReminderTimer(new QTimer(&window)), window(window),
      exitWhenIdle(new QTimer(&window))
{
    buildMenuBar();
    // The window takes over the menu bar, which had no parent until here.
    window.setMenuBar(MainMenu);
    // Only the interval is set here; the timer is not started.
    ReminderTimer->setInterval(reminderInterval);
    QObject::connect(ReminderTimer, &QTimer::timeout, &window, [this] { guarded(&C::ReminderTimerTimer); });
    exitWhenIdle->setInterval(100);
    QObject::connect(exitWhenIdle, &QTimer::timeout, &window, [this] {
        // Each modal loop ends first, the one on top at a time: the exit inside one
        // would leave its window's code running on a closed session, and a job that
        // waits for its box would never end.
        if (frond::endTopModal())
            return;
        // The job was asked to stop and may need time; each tick looks again until it no longer
        // runs.
        const TStatusForm* progress = services::progressWindow().get();
        if (progress && progress->job() && progress->job()->isRunning())
            return;
        // Stopped first, so that a tick during the exit cannot start the exit again.
        exitWhenIdle->stop();
        guarded(&C::FileExitClick);
    });
    window.installEventFilter(new CloseWatcher(&window, [this] {
        if (startedUp)
            guarded(&C::FormClose);
    }));
}

// Queued, so FormShow runs from the event loop and not inside the caller; the call is dropped if
// the window is destroyed first. It does not use guarded, because a failure here has to end the
// program and not just be shown.
void LedraMainFormCommands::queueStartUp()
{
    QMetaObject::invokeMethod(
        &window,
        [this] {
            // A start-up that failed leaves no usable window: once its box is answered,
            // the program ends as it does without a user.
            try {
                FormShow();
            } catch (...) {
                // Closed before the box, so that only the failure is left on the screen to answer.
                frond::closeStartupWindow();
                frond::showFailure(std::current_exception());
                frond::terminateApplication(exitWithoutSession);
            }
        },
        Qt::QueuedConnection);
}

// Deletes nothing itself: the menu bar and both timers are the window's children.
LedraMainFormCommands::~LedraMainFormCommands() = default;

void LedraMainFormCommands::buildMenuBar()
{
    QMenu* menu = nullptr;
    for (const MenuEntry& entry : menuTable) {
        // A new menu begins where the title differs from the row before. "&File" rows fill one
        // menu until the first "&Personal" row opens the next.
        if (!menu || menu->title() != QLatin1String(entry.menu))
            menu = MainMenu->addMenu(QString::fromLatin1(entry.menu));
        // The menu exists from here on, so buildReportsMenu has one to fill.
        if (!entry.caption)
            continue;
        if (QLatin1String(entry.caption) == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(entry.caption));
        action->setEnabled(entry.handler != nullptr);
        // The handler is copied into the slot, because entry ends with the loop.
        if (entry.handler)
            QObject::connect(action, &QAction::triggered, &window, [this, handler = entry.handler] { guarded(handler); });
    }
    const QList<QAction*> menus = MainMenu->actions();
    // Positions follow the first row of each menu in menuTable: 0 is "&File", 5 is "&Help". A menu
    // put in between moves those after it.
    File1 = menus[0]->menu();
    Personal1 = menus[1]->menu();
    Company1 = menus[2]->menu();
    Administration1 = menus[3]->menu();
    Reports1 = menus[4]->menu();
    Help1 = menus[5]->menu();
}

// The way to the handlers without arguments, from the menu, the timers and the close. runReport
// takes an argument, so its slot calls runGuarded itself.
void LedraMainFormCommands::guarded(Handler handler)
{
    frond::runGuarded([this, handler] { (this->*handler)(); });
}

// Does nothing without a root or an item window. The step is recorded, so Back leads to the item
// shown before; a root that is already shown stays as it is.
void LedraMainFormCommands::showVolume(const ItemPointer& root)
{
    if (root && itemWindow())
        itemWindow()->showItem(root.get(), -1, true);
}

void LedraMainFormCommands::FileLoginClick()
{
    qor::vcl::UserOrGroup* user = startUp();
    // No user and a user with id 0 both count as no session, and the program ends instead of
    // keeping the window open without one.
    if (!user || user->id == 0)
        frond::terminateApplication(exitWithoutSession);
}

void LedraMainFormCommands::FileUserClick() { userDialog().showModal(TLedraDataModule::databaseName); }

void LedraMainFormCommands::Reminder1Click()
{
    // Without an installed reminder window the command does nothing.
    if (QWidget* reminders = installedReminderWindow())
        showListWindow(*reminders);
}

void LedraMainFormCommands::OpenFilesClick() { showListWindow(openFilesForm()); }
void LedraMainFormCommands::MenuOpenTestsClick() { showListWindow(openTestsForm()); }
void LedraMainFormCommands::OpenTasksClick() { showListWindow(openTasksForm()); }
void LedraMainFormCommands::LocalDirectories1Click() { showListWindow(localDirsForm()); }
void LedraMainFormCommands::MenuSearchClick() { showListWindow(searchForm()); }
void LedraMainFormCommands::IdexSearch1Click() { showListWindow(indexForm()); }

void LedraMainFormCommands::FileExitClick()
{
    // The close comes first, so that FormClose (once started up) and then the window's closeEvent
    // run before the program ends. The result of close is not used: the program ends either way.
    window.close();
    frond::terminateApplication(exitNormally);
}

void LedraMainFormCommands::PersonalFolderClick() { showVolume(getPersonalRoot(ItemKind::personalFolder)); }
void LedraMainFormCommands::BookmarksClick() { showVolume(getPersonalRoot(ItemKind::bookmarkFolder)); }
void LedraMainFormCommands::TrashClick() { showVolume(getPersonalRoot(ItemKind::personalTrash)); }
void LedraMainFormCommands::PersonalTemplateFolderClick() { showVolume(getPersonalRoot(ItemKind::personalTemplateFolder)); }
void LedraMainFormCommands::WorkspaceClick() { showVolume(getCompanyVolume()); }
void LedraMainFormCommands::XSLTFolderClick() { showVolume(getVolumeRoot(ItemKind::xsltFolder)); }
void LedraMainFormCommands::PublicTemplateFolderClick() { showVolume(getVolumeRoot(ItemKind::publicTemplateFolder)); }
void LedraMainFormCommands::Archive1Click() { showVolume(getArchiveVolume()); }

void LedraMainFormCommands::ChangePasswordClick()
{
    // ChangeDecryptionPasswordClick uses this form as well. Its edits are read after it has
    // closed, and only when it was confirmed.
    TChangePasswordForm& form = changePasswordForm();
    if (frond::showModal(form) != frond::mrOk)
        return;
    qor::vcl::changePassword(TLedraDataModule::databaseName, qor::vcl::fromQString(form.EditOldPassword->text()),
                             qor::vcl::fromQString(form.EditNewPassword->text()));
}

void LedraMainFormCommands::ChangeDecryptionPasswordClick()
{
    TChangePasswordForm& form = changePasswordForm();
    if (frond::showModal(form) != frond::mrOk)
        return;
    // Takes the same two edits as ChangePasswordClick, but leaves the database login alone.
    changeDecryptionPassword(qor::vcl::fromQString(form.EditOldPassword->text()),
                             qor::vcl::fromQString(form.EditNewPassword->text()));
}

void LedraMainFormCommands::AdminMimeTypesClick() { frond::showModal(mimeTypesForm()); }

void LedraMainFormCommands::AdminTaskTypesClick() { frond::showModal(taskTypesForm()); }

void LedraMainFormCommands::AdminTaskStatusClick() { frond::showModal(taskStatusForm()); }

// The bare pointer is taken over by runJob. This check ends without a message box, unlike the two
// refresh jobs below.
void LedraMainFormCommands::AdminCheckDatabaseClick() { runJob(new THREAD_CHECK_DB); }
void LedraMainFormCommands::RefreshExifs1Click() { runJobAndSayItEnded(new THREAD_REFRESH_EXIFS); }
void LedraMainFormCommands::RefreshMimeTypes1Click() { runJobAndSayItEnded(new THREAD_REFRESH_MIME_TYPES); }

void LedraMainFormCommands::AdminReindexDatabaseClick()
{
    // Nothing is indexed here, so the box tells what is still to come and not what is done.
    resetIndex(configDataModule());
    frond::messageBox({QStringLiteral("The full-text index was reset: the background program indexes every stored "
                                      "file again."),
                       QStringLiteral("Ledra"), frond::buttonOk, frond::BoxIcon::information});
}
void LedraMainFormCommands::Categories1Click() { frond::showModal(categoriesForm()); }

void LedraMainFormCommands::RemoteServerClick() { frond::showModal(remoteServerForm()); }

void LedraMainFormCommands::RemoteUsersClick() { remoteUserForm().showModalForServers(); }

void LedraMainFormCommands::runJob(StatusThread* made)
{
    // Wrapped before the progress window is looked up, so the job has an owner even when there is
    // no such window and it is not started.
    const qor::SharedObjectPointer<StatusThread> job(made);
    if (TStatusForm* progress = services::progressWindow().get())
        progress->startJob(job.get());
}

void LedraMainFormCommands::runJobAndSayItEnded(StatusThread* made)
{
    // Held beyond startJob, because the title and the stop flag are read after it returns.
    const qor::SharedObjectPointer<StatusThread> job(made);
    TStatusForm* progress = services::progressWindow().get();
    // A failure's text was read in the progress window already.
    if (!progress || !progress->startJob(job.get()))
        return;
    // A stopped job also gets here, so the text tells the two ends apart: a job titled X gives "X
    // has finished." or "X was stopped."
    const char* end = job->isStopRequested() ? " was stopped." : " has finished.";
    frond::messageBox({qor::vcl::toQString(qor::STRING(job->getTitle()) + end), QStringLiteral("Ledra"), frond::buttonOk,
                       frond::BoxIcon::information});
}

void LedraMainFormCommands::About1Click() { frond::showModal(aboutOpenSSLForm()); }

void LedraMainFormCommands::buildReportsMenu()
{
    // Makes a second call replace the entries instead of adding to them; the old actions belong to
    // the menu and are deleted with their slots.
    Reports1->clear();
    for (const QString& name : reportFileNames(reportFolder(configDataModule()))) {
        // A literal '&' is doubled, so the caption stays the file name.
        QAction* entry = Reports1->addAction(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")));
        // The caption may differ from the file name, so the name is kept here for runReport: for
        // "R&D" the caption is "R&&D" and the data "R&D".
        entry->setData(name);
        QObject::connect(entry, &QAction::triggered, &window,
                         [this, entry] { frond::runGuarded([this, entry] { runReport(entry); }); });
    }
}

void LedraMainFormCommands::runReport(QAction* entry)
{
    // Joined without a separator, so the folder's text has to end in one. The folder is read again
    // on each click, while the name dates from the building of the menu.
    startReportViewer(qor::vcl::toQString(reportFolder(configDataModule())) + entry->data().toString());
}

void LedraMainFormCommands::ReminderTimerTimer()
{
    QWidget* reminders = installedReminderWindow();
    // Three cases: an active reminder window sets activeReminderInterval, a hidden or absent one
    // reminderInterval, and one that is visible but not active leaves the interval as it was. The
    // check below runs in each case.
    if (reminders && reminders->isActiveWindow())
        ReminderTimer->setInterval(activeReminderInterval);
    else if (!reminders || !reminders->isVisible())
        ReminderTimer->setInterval(reminderInterval);
    if (const std::function<void()> checkReminders = services::checkReminders().get())
        checkReminders();
}

// The order counts: the window is shown before it is activated, since a hidden window cannot
// become active, and the main window goes to the back before the list window is raised. The focus
// comes last.
void LedraMainFormCommands::showListWindow(QWidget& listWindow)
{
    listWindow.show();
    window.lower();
    listWindow.raise();
    listWindow.activateWindow();
    listWindow.setFocus();
}

void LedraMainFormCommands::stopRunningJob()
{
    const TStatusForm* progress = services::progressWindow().get();
    if (!progress)
        return;
    // Only asks the job to stop; the exitWhenIdle timer does the waiting. The pointer held here
    // keeps the job during the call.
    if (const qor::SharedObjectPointer<StatusThread> job = progress->job())
        job->stopThread(false);
}

// Returns at once, so it can be called while a modal window is open. With two modal windows and no
// job, the first two ticks, 100 ms apart, end one window each and the third exits. Another call
// meanwhile only starts the interval afresh.
void LedraMainFormCommands::endProgram()
{
    stopRunningJob();
    exitWhenIdle->start();
}
