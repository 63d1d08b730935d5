#pragma once
// StatusThread: the base of every job that runs on a worker thread under the progress
// window. The thread body is the same for every job: it runs the job's work on a
// database connection of its own, reports the end ("Finish", or the failure's text)
// to the board the job is attached to, and lets the window close only after the work
// returned. A subclass supplies the work and the title.

#include <atomic>
#include <memory>
#include <mutex>

#include "qor/thread.h"

class StatusBoard;

class StatusThread : public qor::Thread {
public:
    // Jobs are made with new by their starter and deleted with their last counted
    // pointer (the starter's, the window's, the thread registry's).
    StatusThread();

    // The thread body: runs perform() holding the database layer's worker guard, so
    // that the job's queries run on a connection of this thread that is closed when the
    // work ends. When perform returns: the status "Finish" with an empty text, then
    // finished, then the board is told that the job has ended (the window closes).
    // When it throws: the status is the exception's text ("Unkown error" for one that
    // is not a std::exception or has no text) with an empty text; the job stays unfinished and the
    // window stays open for the user to read it. Nothing escapes.
    void ExecuteThread() override;
    ~StatusThread() override;

    // The job's work; it reads isStopRequested() (or the status calls' answer) and
    // returns soon after a stop.
    virtual void perform() = 0;
    // The job's title ("Check Database"): a constant text.
    virtual const char* getTitle() const = 0;

    // Whether perform returned (set before the board hears of the end).
    bool isFinished() const { return finished.load(std::memory_order_acquire); }

    // Where the job reports its end: set by StatusBoard::attach, normally before the
    // job starts. Without a board, or once its window has let it go, the end is
    // reported nowhere.
    void reportTo(const std::shared_ptr<StatusBoard>& board);

private:
    std::shared_ptr<StatusBoard> reportBoard() const;

    std::atomic<bool> finished{false};
    mutable std::mutex boardMutex; // the board may be set while the job runs
    // Not a hold: the board holds its attached job, and a hold back would keep both
    // alive for ever.
    std::weak_ptr<StatusBoard> board;
};
