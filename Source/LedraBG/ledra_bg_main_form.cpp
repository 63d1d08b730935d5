/*
 * Carries the background program from start-up to exit status. FormShow runs from the message
 * loop, prepares the database, storage root, proxy and session in that order, and then stays
 * inside runWorker until the worker has ended. Meanwhile a nested event loop serves the tray icon,
 * the progress window and stop requests. stopWorker merely asks the worker to end; the exit status
 * is set once runWorker has returned to FormShow.
 */
#include "Source/LedraBG/ledra_bg_main_form.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/session/proxy_settings.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/startup_message.h"
#include "frond/startup_window.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

using qor::STRING;

namespace {

// How often the nested loop looks whether the worker has ended.
constexpr int workerPollMilliseconds = 50;

// The text goes in as an argument, so a percent sign in it is not read as a format.
void showStep(const char* text) { frond::showStartupMessage("%s", text); }

void showError(const QString& text, const char* caption)
{
    frond::messageBox({text, QString::fromUtf8(caption), frond::buttonOk, frond::BoxIcon::error});
}

} // namespace

TLedraBgMainForm::TLedraBgMainForm(TStatusForm& statusWindow, BackgroundJobs jobs, BackgroundTime time)
    : statusWindow(statusWindow), jobs(std::move(jobs)), time(std::move(time))
{
    setObjectName(QStringLiteral("LedraBgMainForm"));
    setWindowTitle(QString::fromUtf8(caption));
    resize(775, 421);
    // The layout, the status bar and the timer are children of this window, and Qt deletes them
    // with it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    layout->addWidget(StatusBar);
    ReminderTimer = new QTimer(this);
    ReminderTimer->setObjectName(QStringLiteral("ReminderTimer"));
    ReminderTimer->setInterval(reminderInterval);
}

TLedraBgMainForm::~TLedraBgMainForm()
{
    // A worker still running (the loop ended otherwise) is asked to stop; its job
    // holds it until it has ended.
    if (worker)
        worker->stopThread();
}

void TLedraBgMainForm::queueStartUp()
{
    // With this as the context object, the call is dropped if the window is destroyed before the
    // loop gets to it.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

// Each way out calls terminateApplication: the program does not quit when its last window closes,
// so a plain return would leave it running with nothing to do. The database comes first because
// the storage root and the proxy settings are read from its configuration.
void TLedraBgMainForm::FormShow()
{
    try {
        showStep(session_steps::connectingToDatabase);
        TLedraDataModule& data = ledraDataModule();
        TConfigDataModule& config = configDataModule();
        const STRING failure = config.openDatabase(data.theDatabase, config_entry::repositoryVersion);
        // An empty text means that the database is open; otherwise it holds the reason shown to
        // the user.
        if (!failure.isEmpty()) {
            showError(QString::fromUtf8(session_steps::unableToConnect) + qor::vcl::toQString(failure), session_steps::errorCaption);
            frond::terminateApplication(exitWithFailure);
            return;
        }
        showStep(session_steps::creatingSession);
        const STRING externalStorage = config.getString(config_entry::externalStorage, "");
        if (externalStorage.isEmpty()) {
            showError(QString::fromUtf8(storageUnknown), session_steps::errorCaption);
            frond::terminateApplication(exitWithFailure);
            return;
        }
        // A folder that does not exist leaves the root empty, without a message.
        setStorageRoot(externalStorage);
        loadProxySettings(config);
        const qor::vcl::UserOrGroup* user = startUp();
        // A user with id 0 counts as nobody logged in, just as in startUp.
        if (!user || user->id == 0) {
            frond::terminateApplication(exitWithFailure);
            return;
        }
        frond::closeStartupWindow();
        // Blocks until the worker has ended, so this is where a normal run gets its exit status.
        frond::terminateApplication(runWorker() ? exitNormally : exitWithFailure);
    } catch (const std::exception& failure) {
        // Nothing would be left to end the program: the failure is shown and it ends.
        frond::closeStartupWindow();
        showError(QString::fromUtf8(failure.what()), session_steps::errorCaption);
        frond::terminateApplication(exitWithFailure);
    }
}

qor::vcl::UserOrGroup* TLedraBgMainForm::startUp()
{
    TLedraDataModule& data = ledraDataModule();
    qor::vcl::UserOrGroup* user = data.login();
    // The volumes are loaded for a real user; the caller makes the same test on the returned
    // pointer and ends the program.
    if (!user || user->id == 0)
        return user;
    loadSessionVolumes(showStep);
    return user;
}

bool TLedraBgMainForm::runWorker()
{
    // Without a notification area the window stays in view, or nothing would reach it.
    const bool withTray = QSystemTrayIcon::isSystemTrayAvailable();
    if (withTray) {
        tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        tray->setToolTip(QString::fromUtf8(trayTip));
        QObject::connect(tray, &QSystemTrayIcon::activated, this,
                         [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(reason); });
        tray->show();
    }
    hideApplication();

    // This reference keeps the worker object alive after its thread has ended, so that its error
    // text can still be read below.
    worker = qor::SharedObjectPointer<ThreadBackground>(new ThreadBackground(jobs, time));
    const QString running = QString::fromUtf8(worker->getTitle()) + QString::fromUtf8(inProgress);
    statusWindow.setWindowTitle(running);
    statusWindow.StatusLabel->setText(running);
    // Attached before the thread starts, because the worker's stop test reads the flag of the
    // attached job from its first pass on.
    statusWindow.attachJob(worker.get());
    statusWindow.askBeforeStop = true;
    // With an icon the window may disappear when minimised, since a click brings it back.
    statusWindow.minimizeWithApplication = withTray;
    if (!withTray)
        showStatusWindow();
    worker->startThread();

    // The events are served while the worker works; the loop ends with its job.
    QEventLoop untilEnded;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &untilEnded, [this, &untilEnded] {
        // The worker's state is polled from this thread, so its end is noticed within about 50
        // milliseconds while events go on being handled.
        if (!worker->isRunning())
            untilEnded.quit();
    });
    poll.start(workerPollMilliseconds);
    // A worker that has already ended needs no nested loop.
    if (worker->isRunning())
        untilEnded.exec();
    poll.stop();
    // The job's end closes the progress window; that comes first, the error after it.
    QCoreApplication::processEvents();

    // Taken away before any error box, so a click on the icon cannot interfere with it; the
    // pointer is cleared because trayIcon hands it out.
    delete tray;
    tray = nullptr;
    // Copied before the reference is dropped, as the worker may be destroyed with it. From then on
    // stopWorker finds no worker and ends the program directly.
    const STRING error = worker->errorText();
    worker = nullptr;
    if (error.isEmpty())
        return true;
    showStatusWindow();
    showError(qor::vcl::toQString(error), workerErrorCaption);
    return false;
}

void TLedraBgMainForm::hideApplication()
{
    // The icon's own window bypasses the window manager; it stays.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &statusWindow && window->isVisible() && window->isWindow() &&
            !(window->windowFlags() & Qt::BypassWindowManagerHint))
            window->hide();
}

void TLedraBgMainForm::showStatusWindow()
{
    statusWindow.showNormal();
    statusWindow.raise();
    statusWindow.activateWindow();
}

void TLedraBgMainForm::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Other activations, such as a middle click, are ignored.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
        showStatusWindow();
}

// May come at any point of the run. With a worker it returns at once, and the loop in runWorker
// sees the thread end. Before the worker exists, or after it is released, there is nothing to wait
// for, so the message loop is ended with status 0.
void TLedraBgMainForm::stopWorker()
{
    if (worker)
        worker->stopThread();
    else
        frond::terminateApplication(exitNormally);
}

// Called by main after the message loop has returned; main calls releaseClientForms again later,
// so a second call must do no harm.
void TLedraBgMainForm::FormClose() { releaseClientForms(); }
