/*
 * Runs a job's work on its own thread and turns the outcome into a status text for the board.
 * ExecuteThread looks the board up only after perform has ended, so a board attached during the
 * work still hears of the end. A normal return also sets the finished flag, while a failure leaves
 * it unset.
 */
#include "Source/Ledra/client/core/progress/status_thread.h"

#include <exception>

#include "qor/exceptions.h"
#include "qor/vcl/database.h"
#include "Source/Ledra/client/core/progress/status_board.h"

namespace {

constexpr const char* finishTitle = "Finish";
constexpr const char* unknownErrorTitle = "Unkown error";

} // namespace

StatusThread::StatusThread() : qor::Thread(true) {}

StatusThread::~StatusThread() = default;

void StatusThread::ExecuteThread()
{
    qor::STRING failure;
    bool returned = false;
    {
        // Gone before the end is reported: whoever learns of it finds the job's
        // connection closed.
        const qor::vcl::WorkerConnectionGuard connections;
        try {
            perform();
            returned = true;
        } catch (const qor::LibraryException& e) {
            failure = e.getMessage();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = unknownErrorTitle;
        }
    }
    // A failure without a text would leave the user an empty line to read.
    if (!returned && failure.isEmpty())
        failure = unknownErrorTitle;
    const std::shared_ptr<StatusBoard> to = reportBoard();
    if (!returned) {
        if (to)
            to->setStatus(failure, "");
        return;
    }
    if (to)
        to->setStatus(finishTitle, "");
    // Set before jobEnded, because the window's close query may run while this thread is still
    // running and would then refuse to close.
    finished.store(true, std::memory_order_release);
    if (to)
        to->jobEnded(qor::SharedObjectPointer<StatusThread>(this));
}

void StatusThread::reportTo(const std::shared_ptr<StatusBoard>& newBoard)
{
    const std::lock_guard<std::mutex> lock(boardMutex);
    board = newBoard;
}

std::shared_ptr<StatusBoard> StatusThread::reportBoard() const
{
    const std::lock_guard<std::mutex> lock(boardMutex);
    // Null once the board is gone; otherwise the caller's pointer keeps it alive while the end is
    // reported.
    return board.lock();
}
