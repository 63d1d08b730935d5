/*
 * Asks how many versions to keep and lets OK be pressed while the count is above 0. Each change of
 * the text runs EditNumVersionsChange, which reads the field through versionCount. versionCount
 * relies on acceptDigitsOnly having limited the field first; the versions window uses the same
 * pair for its own count.
 */
#include "Source/Ledra/client/files/purge_versions_form.h"

#include "Source/Ledra/client/core/client_forms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

constexpr int editWidth = 60;
// More digits than any count of versions; a longer text cannot overflow the reading.
constexpr int maxDigits = 9;

} // namespace

// At most nine digits arrive here, so the largest count is 999999999, which fits an int; "007"
// reads as 7 and "0" as 0, which leaves OK disabled.
int versionCount(const QLineEdit& edit) { return edit.text().isEmpty() ? 0 : edit.text().toInt(); }

void acceptDigitsOnly(QLineEdit& edit)
{
    edit.setMaxLength(maxDigits);
    // The edit is the validator's parent and deletes it along with itself.
    edit.setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &edit));
}

TPurgeVersionsForm::TPurgeVersionsForm(QWidget* parent)
    : QDialog(parent), Label1(new QLabel(QStringLiteral("# Versions To Keep:"), this)),
      EditNumVersions(new QLineEdit(QStringLiteral("1"), this)), ButtonOK(new QPushButton(QStringLiteral("OK"), this)),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Purge Versions"));
    acceptDigitsOnly(*EditNumVersions);
    EditNumVersions->setFixedWidth(editWidth);
    ButtonOK->setDefault(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(EditNumVersions, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(EditNumVersions, &QLineEdit::textChanged, this, [this] { EditNumVersionsChange(); });
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPurgeVersionsForm::EditNumVersionsChange() { ButtonOK->setEnabled(versionCount(*EditNumVersions) > 0); }

TPurgeVersionsForm& purgeVersionsForm()
{
    return madeOnFirstUse<TPurgeVersionsForm>();
}
