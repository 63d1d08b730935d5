/*
 * Builds a small dialog that shows a machine name and takes a directory, typed or picked. The
 * constructor creates, lays out and connects the widgets, but nothing here fills the fields or
 * stores the result: the caller sets the texts before showing the dialog and reads EditLocalPath
 * after OK. The accessor hands out one reused instance, so old texts stay until they are
 * overwritten.
 */
#include "Source/Ledra/client/tree/sync_local_form.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/folder_field.h"
#include "Source/Ledra/forms/form_layout.h"
#include "frond/application.h"

namespace {

// The path field's width, in characters of the dialog's font.
constexpr int pathColumns = 48;

} // namespace

TSyncLocalForm::TSyncLocalForm(QWidget* parent)
    : QDialog(parent), Label1(new QLabel(QStringLiteral("Machine:"))), LabelMachine(new QLabel),
      Label2(new QLabel(QStringLiteral("Local Path:"))), EditLocalPath(new QLineEdit), SpeedButton(new QToolButton),
      ButtonOK(new QPushButton(QStringLiteral("OK"))), ButtonCancel(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Local Path"));
    SpeedButton->setText(QStringLiteral("..."));
    // A minimum, so the layout may still widen the field. With an average character of 7 pixels it
    // is 7 * 48 = 336 pixels.
    EditLocalPath->setMinimumWidth(QFontMetrics(EditLocalPath->font()).averageCharWidth() * pathColumns);
    auto* fields = new QFormLayout;
    fields->addRow(Label1, LabelMachine);
    fields->addRow(Label2, folderRow(EditLocalPath, SpeedButton));
    layOutFieldsAndButtons(*this, fields, ButtonOK, ButtonCancel);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(SpeedButton, &QToolButton::clicked, this, [this] { SpeedButtonClick(); });
}

void TSyncLocalForm::SpeedButtonClick() { chooseFolder(this, EditLocalPath); }

void TSyncLocalForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    frond::centreOnActiveWindow(*this);
}

TSyncLocalForm& syncLocalForm()
{
    return madeOnFirstUse<TSyncLocalForm>();
}
