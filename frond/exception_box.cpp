/*
 * Turns exceptions into message boxes: runGuarded and runEntry catch whatever leaves their
 * callable and pass it to showFailure, which asks exceptionBoxText for the text.
 */
#include "frond/exception_box.h"

#include <QGuiApplication>

#include "frond/dialogs.h"
#include "frond/silent_abort.h"
#include "frond/startup_window.h"

namespace frond {

void showExceptionBox(const QString& text)
{
    messageBox({text, QGuiApplication::applicationDisplayName(), buttonOk, BoxIcon::error});
}

bool exceptionBoxText(const std::exception_ptr& failure, QString& text)
{
    try {
        // Rethrowing lets the handlers below sort the failure by type; the pointer must not be
        // null.
        std::rethrow_exception(failure);
    } catch (const SilentAbort&) {
        // Tested first, or a later handler would give it a text.
        return false;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QString::fromLatin1(unknownErrorText);
    }
    return true;
}

void showFailure(const std::exception_ptr& failure)
{
    QString text;
    if (exceptionBoxText(failure, text))
        showExceptionBox(text);
}

void runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        showFailure(std::current_exception());
    }
}

int runEntry(const std::function<int()>& entry, int failureStatus)
{
    try {
        return entry();
    } catch (...) {
        // Closed first, so it is gone when the box appears.
        closeStartupWindow();
        showFailure(std::current_exception());
        return failureStatus;
    }
}

} // namespace frond
