/*
 * Adds two check boxes to the inherited version dialog and lets one of them show or hide the
 * inherited rows. "Add Version" goes in at row 0, above those rows, and "Branch" is appended below
 * them.
 */
#include "Source/Ledra/forms/check_in_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TCheckInForm::TCheckInForm(QWidget* parent)
    : TVersionCreateForm(parent), CheckBoxAddVersion(new QCheckBox(QStringLiteral("Add Version"))),
      CheckBoxBranch(new QCheckBox(QStringLiteral("Branch")))
{
    setWindowTitle(QStringLiteral("Check In"));
    // Set before the signal is connected, so the handler doesn't run during construction.
    CheckBoxAddVersion->setChecked(true);
    fields()->insertRow(0, QString(), CheckBoxAddVersion);
    fields()->addRow(QString(), CheckBoxBranch);
    // Toggled, not clicked: a state set by program moves the rows too.
    connect(CheckBoxAddVersion, &QCheckBox::toggled, this, [this] { CheckBoxAddVersionClick(); });
}

void TCheckInForm::CheckBoxAddVersionClick()
{
    const bool shown = CheckBoxAddVersion->isChecked();
    // Hiding leaves the contents alone: path and description are still there when the box is
    // checked again.
    for (QWidget* control : {static_cast<QWidget*>(LabelFile), static_cast<QWidget*>(EditFilePath),
                             static_cast<QWidget*>(ButtonBrowseFile), static_cast<QWidget*>(LabelDescription),
                             static_cast<QWidget*>(MemoDescription)})
        control->setVisible(shown);
}
