#pragma once
// TLedraBgMainForm: the background program's main window, never shown. Its start-up
// (FormShow, queued once the message loop runs) opens the database, sets the storage
// root and the proxy, logs in and loads what the jobs need, then runs the worker
// (background_worker.h) under the progress window, which stays hidden: an icon in the
// notification area brings it up. Without a notification area the progress window
// is shown at once and minimising it keeps it, so that the program stays reachable.
//
// Exit status: 0 after a stop; 1 when the start-up ends with its database or storage
// message or without a user, or the worker ends with an error.

#include <QSystemTrayIcon>
#include <QWidget>

#include "Source/Ledra/client/core/session_volumes.h"
#include "Source/LedraBG/background_worker.h"
#include "qor/shared_object.h"

class QStatusBar;
class QTimer;
class TStatusForm;

namespace qor::vcl {
class UserOrGroup;
}

class TLedraBgMainForm : public QWidget {
public:
    static constexpr const char* caption = "Ledra Manager BG";
    static constexpr const char* storageUnknown = "External Storage unknown.\n";
    static constexpr const char* workerErrorCaption = "Ledra";
    static constexpr const char* trayTip = "Ledra Background Process";
    static constexpr const char* inProgress = " in progress...";
    static constexpr int reminderInterval = 10000;
    static constexpr int exitNormally = 0;
    static constexpr int exitWithFailure = 1;

    // The worker gets the jobs and the time; the progress window carries it.
    TLedraBgMainForm(TStatusForm& statusWindow, BackgroundJobs jobs = programJobs(), BackgroundTime time = {});
    ~TLedraBgMainForm() override;

    QStatusBar* StatusBar;
    // Made disabled; nothing in this program starts it.
    QTimer* ReminderTimer;

    // Runs FormShow once the message loop runs.
    void queueStartUp();
    // The whole run: the start-up, the worker, the end of the loop with its status.
    void FormShow();
    // The login and the loading; the user, or none when the login gave nobody.
    qor::vcl::UserOrGroup* startUp();
    // The icon, the worker under the hidden progress window, a nested loop until the
    // worker's job has ended, the icon taken away, an error shown. Whether the worker
    // ended without an error.
    bool runWorker();
    // The application's windows hidden but the icon (the progress window minimised).
    void hideApplication();
    // The progress window brought up normal and focused.
    void showStatusWindow();
    // The icon's activation: a click or the context request brings up the window.
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    // SIGTERM and the session's end: the worker is asked to stop.
    void stopWorker();
    // Closes the data module's connection.
    void FormClose();

    // The icon while the worker runs, else none.
    QSystemTrayIcon* trayIcon() const { return tray; }

private:
    TStatusForm& statusWindow;
    BackgroundJobs jobs;
    BackgroundTime time;
    QSystemTrayIcon* tray = nullptr;
    qor::SharedObjectPointer<ThreadBackground> worker;
};
