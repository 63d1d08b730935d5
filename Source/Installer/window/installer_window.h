#pragma once
// The one window of an installer program (Setup, Uninstall): centred on the screen and
// set to work (FormShow) when it is first shown; its errors in a box captioned
// "Error"; it ends the program with an exit status, which it keeps for the tests.

#include <QWidget>

#include <optional>

#include "qor/string.h"

class QShowEvent;

namespace installer {

class InstallerWindow : public QWidget {
public:
    // The exit status the window ended the program with; none while it runs.
    std::optional<int> endStatus;

    // What the window does when it is first shown.
    virtual void FormShow() = 0;

protected:
    explicit InstallerWindow(QWidget* parent) : QWidget(parent) {}

    void showEvent(QShowEvent* event) override;
    void errorBox(const qor::STRING& text);
    void endProgram(int exitStatus);

private:
    bool shown = false;
};

} // namespace installer
