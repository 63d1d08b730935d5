#include "frond/exception_box.h"

#include <QGuiApplication>

#include "frond/dialogs.h"
#include "frond/silent_abort.h"

namespace frond {

void showExceptionBox(const QString& text)
{
    messageBox({text, QGuiApplication::applicationDisplayName(), buttonOk, BoxIcon::error});
}

bool exceptionBoxText(const std::exception_ptr& failure, QString& text)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QString::fromLatin1(unknownErrorText);
    }
    return true;
}

void runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        QString text;
        if (exceptionBoxText(std::current_exception(), text))
            showExceptionBox(text);
    }
}

} // namespace frond
