#pragma once
// SIGTERM as a call on the GUI thread. The signal handler does nothing but write one
// byte to a pipe; a notifier of the GUI thread reads it and makes the call, where the
// program may do anything.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignal : public QObject {
public:
    // Installs the handler of SIGTERM; onSignal runs on the calling (GUI) thread for
    // every signal that arrived. One object at a time. std::system_error when the
    // pipe or the handler cannot be had.
    explicit TerminationSignal(std::function<void()> onSignal);
    // Puts the default action back and closes the pipe.
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

private:
    void readSignals();

    std::function<void()> onSignal;
    int pipeEnds[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
};
