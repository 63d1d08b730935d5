/*
 * Extends the item create dialog to a release number. The three up-downs hold the number and the
 * name follows from it, except that a stored release shows its display name until an up-down
 * moves. FormShow chooses between new, stored and branch from theItem and branchMode, and
 * FormClose resets branchMode, so it must be set before each branch showing.
 */
#include "Source/Ledra/forms/release_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cstdint>

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/repository_services.h"
#include "qor/vcl/qt_text.h"

TReleaseForm::TReleaseForm(QWidget* parent)
    : TItemCreateForm(parent), Label2(new QLabel(QStringLiteral("Release"))),
      CheckBoxCreateLinks(new QCheckBox(QStringLiteral("Create Links")))
{
    Label1->hide();
    fields()->addRow(Label2, upDownRow());
    fields()->addRow(nullptr, CheckBoxCreateLinks);
    CheckBoxCreateLinks->hide();
    for (QSpinBox* upDown : {UpDownMajor, UpDownMinor, UpDownPatch})
        connect(upDown, &QSpinBox::valueChanged, this, [this] { UpDownClick(); });
}

void TReleaseForm::FormShow()
{
    TItemCreateForm::FormShow();
    {
        // Positions set here are no user's choice: the name stays as shown.
        const QSignalBlocker major(UpDownMajor), minor(UpDownMinor), patch(UpDownPatch);
        // The cast also gives null when there is no item, which leads to the new release below.
        if (const auto* release = dynamic_cast<const THE_RELEASE_FOLDER*>(theItem.get())) {
            EditName->setText(qor::vcl::toQString(release->getDisplayName()));
            ReleaseNumbers numbers{release->majorRelease, release->minorRelease, release->patchRelease};
            // A branch of 1.4.2 is proposed as 1.4.3. The largest patch number stays, as raising
            // it would overflow.
            if (branchMode && numbers.patchRelease < INT32_MAX)
                ++numbers.patchRelease;
            showPositions(numbers);
            // The up-downs' signals are blocked here, so the name has to be set by a direct call.
            if (branchMode)
                UpDownClick();
        } else {
            showPositions({1, 0, 0});
            UpDownClick();
        }
    }
    EditName->setEnabled(false);
    EditName->setReadOnly(true);
    if (branchMode)
        setWindowTitle(QStringLiteral("Create Branch"));
    CheckBoxCreateLinks->setVisible(branchMode);
}

void TReleaseForm::UpDownClick() { EditName->setText(qor::vcl::toQString(releaseText(positions()))); }

void TReleaseForm::FormClose()
{
    TItemCreateForm::FormClose();
    branchMode = false;
}

ReleaseNumbers TReleaseForm::getRelease() const { return positions(); }

TReleaseForm* installedReleaseForm() { return dynamic_cast<TReleaseForm*>(services::releaseCreateForm().get()); }
