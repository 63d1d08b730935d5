/*
 * Lets the user choose a web folder's menu place and title and writes them back. Data makes a
 * round trip through WebLayout: readWebLayout supplies it, setChoice spreads it over the controls,
 * choice() collects it again and writeWebLayout stores it. setChoice and choice() must therefore
 * map the menu places in the same way.
 */
#include "Source/Ledra/client/web/web_wizard_action.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"

namespace {

ACTION_WEB_WIZARD action;

} // namespace

bool ACTION_WEB_WIZARD::acceptItem(THE_ITEM& item)
{
    // The kind is tested first, so the remaining tests run for web folders alone.
    return dynamic_cast<THE_WEB_FOLDER*>(&item) && ACTION_BASE::acceptItem(item) &&
           (item.permissions & ItemPermission::modify) != 0;
}

const char* ACTION_WEB_WIZARD::getLabel() const { return "Web Wizard..."; }

uint8_t ACTION_WEB_WIZARD::perform(ItemPointer item)
{
    TWebWizardForm& form = webWizardForm();
    // The dialog object is shared between calls; presetting it here also wipes what a cancelled
    // showing left in it.
    form.setChoice(readWebLayout(*item));
    if (frond::showModal(form) != frond::mrOk)
        return ActionResult::nothing;
    writeWebLayout(*item, form.choice());
    return ActionResult::reload;
}

TWebWizardForm::TWebWizardForm(QWidget* parent)
    : QDialog(parent), RadioLeft(new QRadioButton(QStringLiteral("Menu on the left"), this)),
      RadioTop(new QRadioButton(QStringLiteral("Menu on top"), this)),
      RadioNone(new QRadioButton(QStringLiteral("No menu"), this)),
      LabelTitle(new QLabel(QStringLiteral("Title:"), this)), EditTitle(new QLineEdit(this)),
      ButtonFinish(new QPushButton(QStringLiteral("Finish"), this)),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Web Wizard"));
    ButtonFinish->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    auto* places = new QGroupBox(QStringLiteral("Menu"), this);
    auto* placesLayout = new QVBoxLayout(places);
    // The layout makes the group box the parent of all three buttons. Radio buttons with the same
    // parent exclude each other, and setChoice relies on that when it checks one without
    // unchecking the others.
    for (QRadioButton* radio : {RadioLeft, RadioTop, RadioNone})
        placesLayout->addWidget(radio);
    layout->addWidget(places);
    auto* title = new QHBoxLayout;
    title->addWidget(LabelTitle);
    title->addWidget(EditTitle);
    layout->addLayout(title);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonFinish);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonFinish, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A layout that is neither top nor none falls to the left button, and choice() ends in the same
// default. A folder with webMenuNone checks RadioNone and gives webMenuNone back.
void TWebWizardForm::setChoice(const WebLayout& choice)
{
    (choice.layout == webMenuTop ? RadioTop : choice.layout == webMenuNone ? RadioNone : RadioLeft)->setChecked(true);
    EditTitle->setText(qor::vcl::toQString(choice.title));
}

WebLayout TWebWizardForm::choice() const
{
    WebLayout choice;
    choice.layout = RadioTop->isChecked() ? webMenuTop : RadioNone->isChecked() ? webMenuNone : webMenuLeft;
    choice.title = qor::vcl::fromQString(EditTitle->text());
    return choice;
}

TWebWizardForm& webWizardForm() { return madeOnFirstUse<TWebWizardForm>(); }
