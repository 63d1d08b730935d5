/*
 * Adds a translation to a multi-language document. The action lists the existing translations, the
 * dialog gives back a row and a name, and makeTranslation does the copying. The row number is the
 * sole link between dialog and action, so the names must stay in the order of the translations.
 * The dialog object is reused, which is why it is refilled before it is shown.
 */
#include "Source/Ledra/client/web/make_language_action.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/web/translations.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"

namespace {

ACTION_MAKE_LANGUAGE action;

} // namespace

bool ACTION_MAKE_LANGUAGE::acceptItem(THE_ITEM& item)
{
    // canCreate knows the kinds only; the new child needs the right to add one.
    return dynamic_cast<THE_LANGUAGE_DOC*>(&item) && ACTION_BASE::acceptItem(item) &&
           (item.permissions & ItemPermission::addItems) != 0 && item.canCreate(ItemKind::translation);
}

const char* ACTION_MAKE_LANGUAGE::getLabel() const { return "Make Language..."; }

uint8_t ACTION_MAKE_LANGUAGE::perform(ItemPointer item)
{
    // Kept until the copy is made, because the chosen row indexes this vector and "from" refers
    // into it.
    const std::vector<qor::SharedObjectPointer<THE_FILE>> translations = translationsOf(*item);
    QStringList names;
    for (const auto& file : translations)
        names << qor::vcl::toQString(file->getDisplayName());
    TMakeLanguageForm& form = makeLanguageForm();
    form.setTranslations(names);
    // A document without translations leaves the combo box at index -1; the test keeps that from
    // becoming a subscript below.
    if (frond::showModal(form) != frond::mrOk || form.ComboSource->currentIndex() < 0)
        return ActionResult::nothing;
    THE_FILE& from = *translations[static_cast<std::size_t>(form.ComboSource->currentIndex())];
    makeTranslation(*item, from, qor::vcl::fromQString(form.EditName->text()));
    return ActionResult::reload;
}

TMakeLanguageForm::TMakeLanguageForm(QWidget* parent)
    : QDialog(parent), LabelName(new QLabel(QStringLiteral("Name:"), this)), EditName(new QLineEdit(this)),
      LabelSource(new QLabel(QStringLiteral("Start from:"), this)), ComboSource(new QComboBox(this)),
      ButtonOK(new QPushButton(QStringLiteral("OK"), this)), ButtonCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Make Language"));
    EditName->setPlaceholderText(QStringLiteral("_fr"));
    ButtonOK->setDefault(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(LabelName, 0, 0);
    layout->addWidget(EditName, 0, 1);
    layout->addWidget(LabelSource, 1, 0);
    layout->addWidget(ComboSource, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
    // Name and source are both conditions of OK, so a change of either runs the same test.
    connect(EditName, &QLineEdit::textChanged, this, [this] { EditNameChange(); });
    connect(ComboSource, &QComboBox::currentIndexChanged, this, [this] { EditNameChange(); });
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TMakeLanguageForm::setTranslations(const QStringList& names)
{
    ComboSource->clear();
    ComboSource->addItems(names);
    EditName->clear();
    // Called outright because clearing a line that is already empty sends no textChanged, and
    // because filling the combo box ran the test while the former name still stood.
    EditNameChange();
}

void TMakeLanguageForm::EditNameChange()
{
    ButtonOK->setEnabled(!EditName->text().isEmpty() && ComboSource->currentIndex() >= 0);
}

TMakeLanguageForm& makeLanguageForm() { return madeOnFirstUse<TMakeLanguageForm>(); }
