/*
 * Asks for a name and a destination, for an action that the caller names in the caption. The
 * caller runs prepare() first and then shows the dialog. Browse opens the target browser and,
 * after its OK, replaces theTarget and the path on display together. OK only closes the dialog;
 * the action itself is left to the caller.
 */
#include "Source/Ledra/forms/copy_move_link_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>

#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"

namespace {

// The path of a node in the browse tree: "\" and the caption of the node and of each
// ancestor below the top node, from the top down; "<root>" for the top node itself.
QString nodePath(const QTreeWidgetItem* node)
{
    // Climbs from the node and puts each caption in front: for Letters below Docs the path is
    // first "\Letters", then "\Docs\Letters". The top node has no parent, so the loop ends before
    // its caption is added. A null node would give "<root>" as well, so the caller rules it out
    // first.
    QString path;
    for (; node && node->parent(); node = node->parent())
        path.prepend(QLatin1Char('\\') + node->text(0));
    return path.isEmpty() ? QString::fromLatin1(TTargetBrowseForm::rootCaption) : path;
}

} // namespace

// The browser is held by reference and not owned, so it must outlive this dialog.
TCopyMoveLinkForm::TCopyMoveLinkForm(TTargetBrowseForm& browser, QWidget* parent)
    : QDialog(parent), Label1(new QLabel(QStringLiteral("New Name:"))), EditName(new QLineEdit),
      Destination(new QLabel(QStringLiteral("Destination"))), EditTarget(new QLineEdit),
      ButtonBrowse(new QPushButton(QStringLiteral("Browse"))), ButtonOK(new QPushButton(QStringLiteral("OK"))),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel"))), browser(browser)
{
    auto* rows = new QFormLayout;
    rows->addRow(Label1, EditName);
    auto* destination = new QHBoxLayout;
    destination->addWidget(EditTarget);
    destination->addWidget(ButtonBrowse);
    rows->addRow(Destination, destination);
    // Only OK on the form is the default button.
    ButtonBrowse->setAutoDefault(false);
    layOutFieldsAndButtons(*this, rows, ButtonOK, ButtonCancel);
    setMinimumWidth(400);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] { showingFailure([this] { ButtonBrowseClick(); }); });
}

TCopyMoveLinkForm::~TCopyMoveLinkForm() = default;

void TCopyMoveLinkForm::prepare(const ItemPointer& target, const qor::STRING& name, const QString& caption)
{
    theTarget = target;
    EditName->setText(qor::vcl::toQString(name));
    // Without a target the field is emptied, so no path from an earlier use stays on display.
    EditTarget->setText(target ? qor::vcl::toQString(getItemPath(*target)) : QString());
    setWindowTitle(caption);
}

void TCopyMoveLinkForm::ButtonBrowseClick()
{
    // Starts from the present target, so browsing again continues at the last choice.
    browser.setStartItem(theTarget, false, -1);
    if (frond::showModal(browser) != frond::mrOk)
        return;
    const QTreeWidgetItem* node = browser.selectedNode();
    if (!node)
        return;
    // Loaded before the text changes: when loading throws, the old target and its path both stay.
    theTarget = loadItem(TTargetBrowseForm::nodeId(node));
    EditTarget->setText(nodePath(node));
}

void TCopyMoveLinkForm::FormShow()
{
    // A reused dialog would otherwise keep the focus where it last was.
    EditName->setFocus();
    raise();
    activateWindow();
}

void TCopyMoveLinkForm::showEvent(QShowEvent* event)
{
    centreOnMainWindow(*this);
    QDialog::showEvent(event);
    FormShow();
}
