#pragma once
// What the running application offers every window: serving the events that wait for
// the calling thread while a long step keeps that thread busy; the program's file; the
// end of the message loop with an exit status; and the application object that shows
// what a handler throws and answers the dialog hooks with the standard dialogs.

#include <QApplication>
#include <QString>

#include "frond/modal_dialogs.h"
#include "frond/screen_fit.h"

namespace frond {

// Hands every event that waits for the calling thread (posted events, due timers,
// repaints) to its receiver, then returns. A long loop on the GUI thread calls it
// between steps so that its windows repaint and answer. Does nothing before the
// application exists.
void pumpMessages();

// Centres the window over the active window, the one the user worked in when it
// opened, inside the screen; a window that is the active one, or without one, stays
// where it is. Forms call it as they are shown.
void centreOnActiveWindow(QWidget& window);

// The absolute path of the running program's file.
QString programFilePath();

// Ends the message loop with the exit status once it regains control: the handler
// that calls it runs to its end first, and so do dialogs it shows afterwards. A later
// call replaces the status.
void terminateApplication(int exitStatus);

// The program's application object: a failure that escapes an event's handler is
// shown in the exception box (exception_box.h) and the program goes on. While it
// lives, the standard box and directory selector answer (modal_dialogs.h), and every
// window opens whole on its screen (screen_fit.h).
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    StandardDialogs standardDialogs;
    ScreenFitting screenFitting;
};

} // namespace frond
