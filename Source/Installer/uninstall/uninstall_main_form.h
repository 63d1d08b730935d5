#pragma once
// The uninstaller's window: the record setup.xml beside the program is read and
// tested when the window is first shown; Remove asks, counts the database engine's
// use down and takes the recorded items off, listing what could not go; afterwards
// only Close is left.

#include "Source/Installer/uninstallation.h"
#include "Source/Installer/window/installer_window.h"
#include "qor/string.h"

class QPlainTextEdit;
class QPushButton;

class TUninstallMainForm : public installer::InstallerWindow {
public:
    static constexpr const char* caption = "Application Deinstaller";

    // programFolder: the folder of the running program, where the record lies.
    explicit TUninstallMainForm(const QString& programFolder, QWidget* parent = nullptr);
    ~TUninstallMainForm() override;

    QPlainTextEdit* MemoStatus;
    QPushButton* ButtonRemove;
    QPushButton* ButtonCancel;

    void FormShow() override;
    void ButtonRemoveClick();
    void ButtonCancelClick();

private:
    void addLine(const qor::STRING& text);

    qor::STRING programFolder;
    installer::UninstallRecord m_record;
    bool m_needBde = true;
};
