/*
 * Adds a path row to the item create dialog: the button passes the edit field to chooseFolder and
 * getLocalPath reads that same field, so a typed and a chosen directory reach the caller in the
 * same way.
 */
#include "Source/Ledra/forms/sync_folder_create_form.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "Source/Ledra/forms/folder_field.h"
#include "qor/vcl/qt_text.h"

TSyncFolderCreateForm::TSyncFolderCreateForm(QWidget* parent)
    : TItemCreateForm(parent), Label2(new QLabel(QStringLiteral("Local Path"))), EditLocalPath(new QLineEdit),
      SpeedButton(new QToolButton)
{
    SpeedButton->setText(QStringLiteral("..."));
    fields()->addRow(Label2, folderRow(EditLocalPath, SpeedButton));
    connect(SpeedButton, &QToolButton::clicked, this, [this] { SpeedButtonClick(); });
}

void TSyncFolderCreateForm::SpeedButtonClick() { chooseFolder(this, EditLocalPath); }

qor::STRING TSyncFolderCreateForm::getLocalPath() const { return qor::vcl::fromQString(EditLocalPath->text()); }
