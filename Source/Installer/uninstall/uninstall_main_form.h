#pragma once
// The uninstaller's window: the record setup.xml beside the program is read and
// tested when the window is first shown; Remove asks, counts the database engine's
// use down and takes the recorded items off, listing what could not go; afterwards
// only Close is left.

#include <QWidget>

#include <optional>

#include "Source/Installer/uninstallation.h"
#include "qor/string.h"

class QPlainTextEdit;
class QPushButton;
class QShowEvent;

class TUninstallMainForm : public QWidget {
public:
    static constexpr const char* caption = "Application Deinstaller";

    // programFolder: the folder of the running program, where the record lies.
    explicit TUninstallMainForm(const QString& programFolder, QWidget* parent = nullptr);
    ~TUninstallMainForm() override;

    QPlainTextEdit* MemoStatus;
    QPushButton* ButtonRemove;
    QPushButton* ButtonCancel;

    // The exit status the window ended the program with; none while it runs.
    std::optional<int> endStatus;

    void FormShow();
    void ButtonRemoveClick();
    void ButtonCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void errorBox(const qor::STRING& text);
    void endProgram(int exitStatus);
    void addLine(const qor::STRING& text);

    qor::STRING programFolder;
    installer::UninstallRecord m_record;
    bool m_needBde = true;
    bool shown = false;
};
