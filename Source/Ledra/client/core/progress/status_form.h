#pragma once
// TStatusForm: the progress window. A starter runs one job at a time through startJob:
// the job works on its own thread while the window is shown modally, reports through
// the status calls, and can be asked to stop with Stop; the window closes when the
// job's work has returned. A job that fails leaves its text in the window, which stays
// open until the user closes it.
//
// Only the GUI thread touches the widgets. The status calls run on any thread: from
// another thread they hand the text to the window's board (status_board.h) and return
// the stop flag at once; on the GUI thread they also show the text, and without a job
// they serve the waiting events so that a long step there keeps the program alive.

#include <QDialog>

#include <memory>
#include <thread>

#include "qor/shared_object.h"
#include "qor/string.h"
#include "Source/Ledra/client/core/progress/status_thread.h"

class QCloseEvent;
class QEvent;
class QEventLoop;
class QFrame;
class QLabel;
class QPushButton;
class QShowEvent;
class StatusBoard;

class TStatusForm : public QDialog {
public:
    explicit TStatusForm(QWidget* parent = nullptr);
    // Releases a job still attached; a job still running reports to nothing from then on.
    ~TStatusForm() override;

    // The status text: fills the window, word-wrapped.
    QLabel* StatusLabel;
    // The bottom panel with Stop and the idle label.
    QFrame* Panel1;
    QPushButton* BitBtnStop;
    QLabel* IdleLabel;

    // Ask "Stop <title>" before stopping a job; every starter sets it.
    bool askBeforeStop = false;
    // Minimising the window hides it and minimises the application's other windows
    // (the background program's worker); every starter of the client clears it.
    bool minimizeWithApplication = false;

    // ---- The status calls: any thread, with or without a job; no exception leaves ----
    // Each returns the attached job's stop flag, false without a job.

    // Shows title + " " + text.
    bool setStatus(const qor::STRING& title, const qor::STRING& text);
    // Saves the current status text (the window's own copy) when it is not empty, then
    // setStatus.
    bool pushStatus(const qor::STRING& title, const qor::STRING& text);
    // Shows the last saved text again when there is one and it is not empty.
    bool popStatus();
    // Shows text in the idle label ("Wait for system idle" while a job waits for the
    // user to be idle, then empty).
    bool setIdleText(const qor::STRING& text);
    // The attached job's stop flag alone, false without a job.
    bool isStopRequested() const;

    // ---- The GUI thread ----

    // Runs the job (made with new; usage count 0) under the window: caption and status
    // "<title> in progress...", the job attached (stack emptied, askBeforeStop set to
    // askBeforeStopping, not minimising with the application), the job started, the window shown modally
    // until it closes. Returns whether the job's work returned (false after a failure,
    // whose text the user has read in the window). Never waits for the worker itself.
    // AllocError when the system's threads run out; the job is not attached then.
    bool startJob(StatusThread* job, bool askBeforeStopping = true);

    // Attaches the job without showing the window (a program that runs its worker
    // unseen): a counted reference replacing any previous one, the stack emptied; the
    // job reports its end to this window. The caller sets the two flags and starts it.
    void attachJob(StatusThread* job);
    // The attached job, none when no job is attached.
    qor::SharedObjectPointer<StatusThread> job() const;

    // ---- Handlers ----

    // On show: with a job, CheckThread and Stop enabled; without, Stop disabled.
    void FormShow();
    // On activation: drops finished threads, releases the job once its work returned
    // and no thread runs, and ends the modal loop when no job is attached or its work
    // returned. A job that failed stays attached: its text stays in view.
    void CheckThread();
    // Whether the window may close: no job attached, or the job no longer runs, or its
    // work returned.
    bool FormCloseQuery();
    // Stop: closes the window when no job runs unfinished; otherwise asks (when
    // askBeforeStop) "Stop <title>" and on Yes asks the job to stop. The window closes
    // when the job has ended.
    void BitBtnStopClick();
    // On closing: empties the stack, drops finished threads and releases the job.
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // Escape acts as the close box.
    void reject() override;

private:
    // Shows the window modally until it is closed (the job's end, Stop, the close box).
    void showModal();
    bool onGuiThread() const;
    // Shows what the board holds for the widgets (GUI thread).
    void showPendingTexts();
    // The job's end, on the GUI thread: closes the window if that job is still attached.
    void closeAfterJob(const qor::SharedObjectPointer<StatusThread>& ended);
    // Ends the modal loop with the result (the loop then asks FormCloseQuery).
    void setModalResult(int result);
    // Closes the window as the close box does: shown modally, the modal loop ends
    // when FormCloseQuery allows it; otherwise, when it allows it, FormClose and hide.
    void closeForm();
    // After a status call: the GUI thread shows the texts at once and, without a job,
    // serves the waiting events.
    void afterStatusCall();

    std::shared_ptr<StatusBoard> board;
    const std::thread::id guiThread; // where the window was made
    bool inModalLoop = false;
    int modalResult = 0;
    QEventLoop* modalLoop = nullptr;
};
