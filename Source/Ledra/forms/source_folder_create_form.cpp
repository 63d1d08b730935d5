/*
 * Extends the sync folder dialog with one row of up-downs, clears them after the inherited
 * FormShow, and reads the release straight from their positions.
 */
#include "Source/Ledra/forms/source_folder_create_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

TSourceFolderCreateForm::TSourceFolderCreateForm(QWidget* parent)
    : TSyncFolderCreateForm(parent), Label3(new QLabel(QStringLiteral("Release")))
{
    fields()->addRow(Label3, upDownRow());
}

void TSourceFolderCreateForm::FormShow()
{
    TSyncFolderCreateForm::FormShow();
    showPositions({});
}

ReleaseNumbers TSourceFolderCreateForm::getRelease() const { return positions(); }
