#pragma once
// The application's exception box and the guard that leads every event handler's
// failure there: no exception crosses Qt's event loop. A std::exception (the base of
// the library's exceptions) shows its text, anything else "Unkown Error", and the
// silent abort shows nothing. The box goes through messageBox (frond/dialogs.h), so
// tests script it.

#include <QString>

#include <exception>
#include <functional>

namespace frond {

// The text of anything that is no std::exception.
constexpr const char* unknownErrorText = "Unkown Error";

// Shows the text in the exception box: captioned with the application's title
// (QGuiApplication::applicationDisplayName), the error icon, one OK button.
void showExceptionBox(const QString& text);

// What the exception box shows for the failure: its text for a std::exception,
// unknownErrorText for anything else; false for the silent abort, which shows nothing.
bool exceptionBoxText(const std::exception_ptr& failure, QString& text);

// Shows the failure in the exception box with exceptionBoxText's text; the silent
// abort nowhere.
void showFailure(const std::exception_ptr& failure);

// Runs the handler; a failure that leaves it is shown in the exception box (or, for the
// silent abort, nowhere) and goes no further.
void runGuarded(const std::function<void()>& handler);

// Runs a program's entry and returns its exit status. A failure that leaves the entry
// closes the start-up window (startup_window.h), is shown as runGuarded shows it, and
// gives failureStatus.
int runEntry(const std::function<int()>& entry, int failureStatus);

} // namespace frond
