#pragma once
// The wait cursor while an object of this class lives: shown over every window of the
// application from its construction, the cursor before it back at its end, also when
// an exception ends the step. Nothing happens before the application exists.

#include <QApplication>
#include <QCursor>

namespace frond {

class WaitCursor {
public:
    WaitCursor() : shown(QApplication::instance() != nullptr)
    {
        if (shown)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (shown)
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown;
};

} // namespace frond
