/*
 * Carries SIGTERM out of the handler through a pipe into the Qt event loop, which calls
 * readSignals and with it the callback. The atomic signalPipe is the link from handler to object:
 * it is set before the handler is installed and withdrawn after the default action is back, so
 * that an installed handler has a pipe to write to.
 */
#include "Source/Ledra/client/core/termination_signal.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include "qor/detail/os.h"

namespace {

// The pipe's write end for the handler; -1 while no object is installed.
std::atomic<int> signalPipe{-1};

extern "C" void onTerminationSignal(int)
{
    // write may change errno under the code that the signal interrupted.
    const int savedErrno = errno;
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const char byte = 'T';
        [[maybe_unused]] const ssize_t written = qor::os::write(fd, &byte, 1); // a full pipe has signals pending already
    }
    errno = savedErrno;
}

} // namespace

TerminationSignal::TerminationSignal(std::function<void()> onSignal) : onSignal(std::move(onSignal))
{
    if (qor::os::makePipe(pipeEnds) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    signalPipe.store(pipeEnds[1]);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0) {
        // close may overwrite errno, so the reason is saved first.
        const int failure = errno;
        signalPipe.store(-1);
        qor::os::close(pipeEnds[0]);
        qor::os::close(pipeEnds[1]);
        throw std::system_error(failure, std::generic_category(), "sigaction");
    }
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { readSignals(); });
}

TerminationSignal::~TerminationSignal()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    signalPipe.store(-1);
    // The notifier goes before the descriptor it watches is closed.
    delete notifier;
    qor::os::close(pipeEnds[0]);
    qor::os::close(pipeEnds[1]);
}

void TerminationSignal::readSignals()
{
    char bytes[64];
    bool arrived = false;
    // Drains everything pending: three signals before the event loop turns mean three bytes and
    // one call.
    while (qor::os::read(pipeEnds[0], bytes, sizeof bytes) > 0)
        arrived = true;
    if (arrived && onSignal)
        onSignal();
}
