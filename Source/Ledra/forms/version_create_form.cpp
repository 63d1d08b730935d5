/*
 * Builds the form's widgets and rows and wires its two actions: OK accepts without looking at the
 * texts, while Browse runs the file chooser and puts a chosen path into the path edit.
 */
#include "Source/Ledra/forms/version_create_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"

TVersionCreateForm::TVersionCreateForm(QWidget* parent)
    : QDialog(parent), LabelFile(new QLabel(QStringLiteral("File"))),
      LabelDescription(new QLabel(QStringLiteral("Description"))), EditFilePath(new QLineEdit),
      ButtonBrowseFile(new QPushButton(QStringLiteral("Browse..."))), MemoDescription(new QPlainTextEdit),
      ButtonOK(new QPushButton(QStringLiteral("OK"))), ButtonCancel(new QPushButton(QStringLiteral("Cancel"))),
      rows(new QFormLayout)
{
    setWindowTitle(QStringLiteral("Create Version"));
    auto* file = new QHBoxLayout;
    file->addWidget(EditFilePath);
    file->addWidget(ButtonBrowseFile);
    // rows is a member, not a local, so that a derived form can append to it once this constructor
    // has run; its rows then follow File and Description.
    rows->addRow(LabelFile, file);
    rows->addRow(LabelDescription, MemoDescription);
    // Only OK on the form is the default button: Browse and the edits never end it.
    ButtonBrowseFile->setAutoDefault(false);
    layOutFieldsAndButtons(*this, rows, ButtonOK, ButtonCancel);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    // Exceptions must not pass from a slot into Qt's event loop, so the chooser runs inside
    // showingFailure.
    connect(ButtonBrowseFile, &QPushButton::clicked, this, [this] { showingFailure([this] { ButtonBrowseFileClick(); }); });
}

TVersionCreateForm::~TVersionCreateForm() = default;

void TVersionCreateForm::ButtonBrowseFileClick()
{
    QString chosen;
    if (OpenDialog.execute(this, chosen))
        EditFilePath->setText(chosen);
}

void TVersionCreateForm::showEvent(QShowEvent* event)
{
    centreOnMainWindow(*this);
    QDialog::showEvent(event);
}
