/*
 * Lets the user pick a tester and a task list, and leaves both in the form for the caller to read
 * after OK. The caller sets assignedToTag, chosenTaskList and the path text before showing the
 * form; the show event then refills the user list and selects the preset user. Browse runs a
 * second modal dialog, held by reference, and replaces the chosen list together with its path.
 */
#include "Source/Ledra/client/tasks/test_prepare_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/forms/user_combo.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/users.h"

namespace {

// The path of a node in the browse tree: "\" and the caption of the node and of each
// ancestor below the top node, from the top down.
QString nodePath(const QTreeWidgetItem* node)
{
    QString path;
    // The top node has no parent, so it ends the loop and is left out: for "Bugs" under "Ann"
    // under the top node the path grows from "\Bugs" to "\Ann\Bugs". A null node, or the top node
    // itself, gives an empty path.
    for (; node && node->parent(); node = node->parent())
        path.prepend(QLatin1Char('\\') + node->text(0));
    return path;
}

} // namespace

TTestPrepareForm::TTestPrepareForm(TTargetBrowseForm& browser, QWidget* parent)
    : QDialog(parent), Label1(new QLabel(QStringLiteral("Assigned To"))), Label2(new QLabel(QStringLiteral("Task List"))),
      ComboBoxAssignedTo(new QComboBox), EditTaskList(new QLineEdit),
      ButtonBrowse(new QPushButton(QStringLiteral("Browse..."))), ButtonOK(new QPushButton(QStringLiteral("OK"))),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel"))), browser(browser)
{
    setWindowTitle(QStringLiteral("Prepare Test"));
    ComboBoxAssignedTo->setEditable(false);
    ComboBoxAssignedTo->setMinimumWidth(161);
    EditTaskList->setReadOnly(true);
    // The rest of the line beside its label and Browse... (329 pixels at the form's width).
    EditTaskList->setMinimumWidth(200);
    ButtonOK->setDefault(true);
    // Only OK on the form is the default button.
    ButtonBrowse->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBoxAssignedTo, 0, 1, Qt::AlignLeft);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(EditTaskList, 1, 1);
    grid->addWidget(ButtonBrowse, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    buttons->addStretch();
    // The controls are created without a parent; once their layouts are added to this one, the
    // dialog becomes their parent and Qt deletes them with it.
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(grid);
    whole->addStretch();
    whole->addLayout(buttons);
    resize(510, 153);

    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Exceptions must not pass through Qt's signal dispatch, so the handler runs inside
    // showingFailure.
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] { showingFailure([this] { ButtonBrowseClick(); }); });
}

TTestPrepareForm::~TTestPrepareForm() = default;

void TTestPrepareForm::FormShow()
{
    // The list is filled anew at each showing, so a selection left from an earlier run does not
    // survive; only the tag decides.
    const int32_t wanted = assignedToTag != 0 ? assignedToTag : qor::vcl::currentUser.id;
    qor::vcl::fillUserCombo(*ComboBoxAssignedTo, TLedraDataModule::databaseName, wanted);
    raise();
    activateWindow();
}

void TTestPrepareForm::ButtonBrowseClick()
{
    // Set before each showing, because the browser belongs to others too and may still hold
    // another start or kind.
    browser.setStartItem(nullptr, false, ItemKind::taskList);
    if (frond::showModal(browser) != frond::mrOk)
        return;
    const QTreeWidgetItem* node = browser.selectedNode();
    if (!node)
        return;
    // Loaded before the path is written: if loadItem throws, the previous list and its path both
    // stay and still match.
    chosenTaskList = loadItem(TTargetBrowseForm::nodeId(node));
    EditTaskList->setText(nodePath(node));
}

void TTestPrepareForm::showEvent(QShowEvent* event)
{
    centreOnMainWindow(*this);
    QDialog::showEvent(event);
    showingFailure([this] { FormShow(); });
}

TTestPrepareForm& testPrepareForm()
{
    // targetBrowseForm() is called inside the lambda, so the browser is not asked for until this
    // dialog is first made.
    return madeOnFirstUse<TTestPrepareForm>([] { return std::make_unique<TTestPrepareForm>(targetBrowseForm()); });
}
