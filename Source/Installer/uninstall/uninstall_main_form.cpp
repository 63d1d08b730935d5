/*
 * Carries an uninstallation through one window. FormShow loads the record into m_record and ends
 * the program when a test fails; ButtonRemoveClick then works from that same record, asking first,
 * lowering the engine count and handing the result to removeRecordedItems, whose returned paths it
 * lists. The files pointer in m_record leads into the document held beside it, so the two have to
 * stay together between these steps. Every end of the program goes through endProgram, with 1 for
 * a failure and 0 for the cancel button.
 */
#include "Source/Installer/uninstall/uninstall_main_form.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "Source/Installer/installer_texts.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "frond/text.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/process.h"

namespace {

using installer::installerText;
using qor::STRING;

constexpr int failureStatus = 1;

QString textOf(const STRING& text) { return frond::toQString(text); }

} // namespace

// In here the name programFolder means the QString parameter, which hides the STRING member of the
// same name. Nothing is read yet; that waits for FormShow.
TUninstallMainForm::TUninstallMainForm(const QString& programFolder, QWidget* parent)
    : installer::InstallerWindow(parent), programFolder(qor::nameFromSystem(programFolder.toUtf8().toStdString()))
{
    setWindowTitle(QString::fromLatin1(caption));
    resize(480, 320);
    auto* layout = new QVBoxLayout(this);
    MemoStatus = new QPlainTextEdit(this);
    MemoStatus->setReadOnly(true);
    // Tab leaves the read-only field, so the keyboard reaches the buttons.
    MemoStatus->setTabChangesFocus(true);
    layout->addWidget(MemoStatus);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonRemove = new QPushButton(QStringLiteral("Remove"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ButtonRemove);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonRemove, &QPushButton::clicked, this, [this] { ButtonRemoveClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
}

TUninstallMainForm::~TUninstallMainForm() = default;

void TUninstallMainForm::addLine(const STRING& text)
{
    // The table's texts break lines with CR LF; the field takes LF.
    std::string lines = text.getText();
    // Only the CR is erased, and the search goes on from the LF now at that place. "a\r\nb"
    // becomes "a\nb"; a CR without an LF stays.
    for (std::size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at))
        lines.erase(at, 1);
    MemoStatus->appendPlainText(textOf(STRING(lines.c_str())));
}

void TUninstallMainForm::FormShow()
{
    int failed = 0;
    // Failure comes in two ways: an exception when the file cannot be read, a text id when its
    // content fails a test.
    try {
        failed = installer::readUninstallRecord(programFolder + "/setup.xml", m_record);
    } catch (const qor::LibraryException& failure) {
        frond::showExceptionBox(QString::fromUtf8(failure.what()));
        endProgram(failureStatus);
        return;
    }
    if (failed != 0) {
        errorBox(installerText(failed));
        endProgram(failureStatus);
        return;
    }
    m_needBde = m_record.needBde;
    if (m_needBde && !installer::engineKeyWritable()) {
        errorBox(installerText(installer::textNoUninstallPermission));
        endProgram(failureStatus);
        return;
    }
    MemoStatus->clear();
    addLine(installerText(installer::textWillRemove, m_record.app.displayName()));
    ButtonRemove->setFocus();
}

void TUninstallMainForm::ButtonRemoveClick()
{
    const STRING displayName = m_record.app.displayName();
    // Without a files element the first test already returns, so no question is asked.
    if (!m_record.files ||
        frond::messageBox({textOf(installerText(installer::textConfirmRemoval, displayName)),
                           textOf(installerText(installer::textUninstallCaption)), frond::buttonYes | frond::buttonNo,
                           frond::BoxIcon::question}) != frond::mrYes)
        return;
    // The installation folder must not be the current folder while it goes.
    qor::setCurrentDirectory(STRING("/"));
    MemoStatus->clear();
    // Stays 0 when the installation has no engine, and then no engine item is held back.
    int engineCount = 0;
    try {
        if (m_needBde) {
            // Tested again because the key may have changed since FormShow.
            if (!installer::engineKeyWritable()) {
                errorBox(installerText(installer::textNoUninstallPermission));
                endProgram(failureStatus);
                return;
            }
            // The count goes down before any item is removed, since it decides whether the
            // engine's files go. An exception here leaves the recorded items in place.
            engineCount = installer::countEngineDown();
        }
    } catch (const qor::LibraryException& failure) {
        frond::showExceptionBox(QString::fromUtf8(failure.what()));
        endProgram(failureStatus);
        return;
    }
    for (const STRING& path : installer::removeRecordedItems(*m_record.files, engineCount))
        addLine(path);
    frond::messageBox({textOf(installerText(installer::textRemoved, displayName)),
                       textOf(installerText(installer::textUninstallCaption)), frond::buttonOk,
                       frond::BoxIcon::information});
    // A second run would count the engine down once more for the same installation.
    ButtonRemove->setEnabled(false);
    ButtonCancel->setText(textOf(installerText(installer::textClose)));
}

void TUninstallMainForm::ButtonCancelClick() { endProgram(0); }
