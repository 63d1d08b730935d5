#pragma once
// The main window's menu bar, its reminder timer and its start-up: the client's global
// commands and the work done when the main window is first shown. TLedraMainForm
// derives from this class, so the handlers are the window's own; the items are shown
// through the installed item window (item_window.h).
//
// The menu bar holds every command of the client, from one table; a
// command without a handler is shown disabled. Every handler is
// guarded: its failure goes to the application's exception box.

#include <functional>

#include "Source/Ledra/client/core/session_volumes.h"
#include "Source/Ledra/repository/items/item.h"

class QAction;
class StatusThread;
class QMainWindow;
class QMenu;
class QMenuBar;
class QTimer;
class QWidget;

namespace qor::vcl {
class UserOrGroup;
}

class LedraMainFormCommands {
public:
    static constexpr const char* initXsltVolume = "Init. XSLT Volume";
    static constexpr int reminderInterval = 10000;       // the reminder window hidden
    static constexpr int activeReminderInterval = 600000; // the reminder window active
    // Exit statuses of the program.
    static constexpr int exitNormally = 0;
    static constexpr int exitWithoutSession = 1; // no database or no user

    // Puts the menu bar and the timer on the window.
    explicit LedraMainFormCommands(QMainWindow& window);
    virtual ~LedraMainFormCommands();
    LedraMainFormCommands(const LedraMainFormCommands&) = delete;
    LedraMainFormCommands& operator=(const LedraMainFormCommands&) = delete;

    QMenuBar* MainMenu;
    QMenu* File1;
    QMenu* Personal1;
    QMenu* Company1;
    QMenu* Administration1;
    QMenu* Reports1;
    QMenu* Help1;
    QTimer* ReminderTimer; // disabled until the start-up's end

    // ---- Start-up ----
    // Queues FormShow: the program calls it once it has shown the window, so that the
    // start-up runs when the message loop runs, not inside the show event. A failure
    // that leaves FormShow is shown in the exception box, and then the program ends
    // with exitWithoutSession.
    void queueStartUp();
    // Opens (on a first start makes) the database, reads the storage folder and the
    // proxy, logs in and shows the company volume; see the source for its steps.
    void FormShow();
    // The login and the roots; the logged-in user, or null (or a record of id 0) when
    // nobody logged in.
    qor::vcl::UserOrGroup* startUp();
    // The Configure dialog; writes only for a user with System Administration, or at
    // start-up before anybody logged in.
    void AdminConfigureClick();
    // Closes the database connection, after the client's forms that hold queries on it
    // have gone (releaseClientForms); the window's close runs it once FormShow ran.
    void FormClose();

    // ---- The menus ----
    void FileLoginClick();
    void FileUserClick();
    // The users of a remote server, modal.
    void RemoteUsersClick();
    // The reminders' window (client_services.h) as a list window.
    void Reminder1Click();
    // The lists of the open files, tests and tasks (client_forms.h) as list windows.
    void OpenFilesClick();
    void MenuOpenTestsClick();
    void OpenTasksClick();
    // The local directories' list in front of the main window.
    void LocalDirectories1Click();
    // The keyword search as a list window.
    void MenuSearchClick();
    // The search of the full-text index as a list window.
    void IdexSearch1Click();
    void FileExitClick();
    void PersonalFolderClick();
    void BookmarksClick();
    void TrashClick();
    void PersonalTemplateFolderClick();
    void ChangePasswordClick();
    void ChangeDecryptionPasswordClick();
    void WorkspaceClick();
    void XSLTFolderClick();
    void PublicTemplateFolderClick();
    void Archive1Click();
    void AdminMimeTypesClick();
    // The windows of the task types and states, modal.
    void AdminTaskTypesClick();
    void AdminTaskStatusClick();
    // The database check and the two refreshes, each as a job in the progress window.
    void AdminCheckDatabaseClick();
    void RefreshExifs1Click();
    void RefreshMimeTypes1Click();
    // Makes the background program build the full-text index anew (resetIndex).
    void AdminReindexDatabaseClick();
    // The categories and their attribute definitions, modal.
    void Categories1Click();
    // The remote servers, modal; closing it drops every server's connection.
    void RemoteServerClick();
    void About1Click();

    // Fills Reports with one entry per report definition, captioned with its file name.
    void buildReportsMenu();
    // The click of a Reports entry: the report viewer on that file.
    void runReport(QAction* entry);
    // Every tick: the interval follows the reminder window (600000 ms while it is
    // active, 10000 ms while it is hidden, else unchanged); then the reminders' check
    // (client_services.h).
    void ReminderTimerTimer();
    // A non-modal list window: shown, the main window put below without activation,
    // the list window brought to the front with the focus.
    void showListWindow(QWidget& window);

    // ---- The end of the session ----
    // Asks the progress window's job to stop (when one is attached); the session
    // manager's commit request.
    void stopRunningJob();
    // SIGTERM: stopRunningJob; every modal window or box ends as by Escape (a box shown
    // for a job answers as its close box would); then File > Exit once no job runs and
    // no modal window is open.
    void endProgram();

private:
    void buildMenuBar();
    // Runs the job (made with new) in the progress window, when there is one.
    void runJob(StatusThread* job);
    // The same for a job whose end shows nothing else: a box says that it finished or
    // was stopped.
    void runJobAndSayItEnded(StatusThread* job);
    void showVolume(const ItemPointer& root);
    // Runs the handler; its failure goes to the exception box.
    void guarded(void (LedraMainFormCommands::*handler)());

    QMainWindow& window;
    QTimer* exitWhenIdle; // endProgram's wait for the modal loops' and the job's end
    bool startedUp = false;
};
