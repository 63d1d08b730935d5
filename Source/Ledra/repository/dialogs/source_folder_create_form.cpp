/*
 * Adds a release row of three number boxes to the sync folder's create dialog. releasePart
 * prepares each box and yields its inner text field, FormShow sets the boxes back to 0, and
 * getRelease reads them in the order major, minor, patch.
 */
#include "Source/Ledra/repository/dialogs/source_folder_create_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// The up-down's range when nothing sets it: 0 to 100.
constexpr int upDownMaximum = 100;

// An up-down starting at 0, its text read-only; the text it shows its position in.
QLineEdit* releasePart(QSpinBox* upDown)
{
    // A QSpinBox would otherwise stop at 99.
    upDown->setRange(0, upDownMaximum);
    upDown->setWrapping(false);
    upDown->setValue(0);
    auto* text = upDown->findChild<QLineEdit*>();
    text->setReadOnly(true);
    return text;
}

} // namespace

// Members are initialised in the order the header declares them, so the up-downs must stay
// declared before the texts taken from them.
TSourceFolderCreateForm::TSourceFolderCreateForm(QWidget* parent)
    : TSyncFolderCreateForm(parent), Label3(new QLabel(QStringLiteral("Release"))), UpDownMajor(new QSpinBox),
      UpDownMinor(new QSpinBox), UpDownPatch(new QSpinBox), EditMajor(releasePart(UpDownMajor)),
      EditMinor(releasePart(UpDownMinor)), EditPatch(releasePart(UpDownPatch))
{
    auto* release = new QHBoxLayout;
    for (QSpinBox* upDown : {UpDownMajor, UpDownMinor, UpDownPatch})
        release->addWidget(upDown);
    fields()->addRow(Label3, release);
}

void TSourceFolderCreateForm::FormShow()
{
    TSyncFolderCreateForm::FormShow();
    for (QSpinBox* upDown : {UpDownMajor, UpDownMinor, UpDownPatch})
        upDown->setValue(0);
}

ReleaseNumbers TSourceFolderCreateForm::getRelease() const
{
    return {UpDownMajor->value(), UpDownMinor->value(), UpDownPatch->value()};
}
