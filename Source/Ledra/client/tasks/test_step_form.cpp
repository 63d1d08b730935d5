/*
 * Edits a test step in one of two modes, told apart by the inherited fields: an item without a
 * parent is updated, a parent without an item means a new step. FormShow fills the controls from
 * the step, or empties them, and selects a user. The assigned user travels through assignedToTag:
 * loaded on show, overwritten from the list on close, and read by getTestStepValues. Derived
 * dialogs extend exec and FormShow and rely on the order kept here.
 */
#include "Source/Ledra/client/tasks/test_step_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>

#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/user_combo.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/tasks/test_folder.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace {

constexpr const char* updateCaption = "Update Test Step";

} // namespace

TTestStepForm::TTestStepForm(QWidget* parent)
    : TItemCreateForm(parent), Label2(new QLabel(QStringLiteral("Expected"))), MemoExpected(new QPlainTextEdit),
      Label9(new QLabel(QStringLiteral("Assigned To"))), ComboBoxAssignedTo(new QComboBox)
{
    setWindowTitle(QStringLiteral("Test Step"));
    ComboBoxAssignedTo->setEditable(false);
    EditName->setMinimumWidth(523);
    MemoDescription->setMinimumSize(523, 97);
    MemoExpected->setMinimumSize(526, 137);
    ComboBoxAssignedTo->setMinimumWidth(145);
    QFormLayout* rows = fields();
    rows->addRow(Label2, MemoExpected);
    rows->addRow(Label9, ComboBoxAssignedTo);
    resize(632, 460);
}

TTestStepForm::~TTestStepForm() = default;

// Returns the step in update mode and null when creating, so callers must test the result; any
// other combination of item and parent throws.
THE_TEST_STEP* TTestStepForm::editedStep() const
{
    auto* step = dynamic_cast<THE_TEST_STEP*>(theItem.get());
    if (step && !theParent)
        return step;
    if (!theItem && theParent)
        return nullptr;
    throw ItemError(refusalText(Refusal::internalError));
}

int32_t TTestStepForm::selectedUser() const
{
    // The list holds the user cache's entries in its order (fillUserCombo); an index the
    // cache does not hold any more counts as none, since the close may not fail.
    const int index = ComboBoxAssignedTo->currentIndex();
    // The sign is tested before the cast, as -1 would become a huge unsigned number. With 5 cached
    // users, index 4 gives an id, while 5 and -1 give 0.
    return index >= 0 && static_cast<uint32_t>(index) < qor::vcl::userCache.size() ? qor::vcl::getUserIdAt(index) : 0;
}

int TTestStepForm::exec()
{
    editedStep(); // a wrong mode fails before anything shows
    return TItemCreateForm::exec();
}

void TTestStepForm::FormShow()
{
    TItemCreateForm::FormShow();
    if (const THE_TEST_STEP* step = editedStep()) {
        setWindowTitle(QString::fromLatin1(updateCaption));
        MemoExpected->setPlainText(toQString(step->EXPECTED_RESULT));
        assignedToTag = step->ASSIGNED_TO;
    } else {
        MemoExpected->clear();
        assignedToTag = 0;
    }
    // A step with nobody assigned, like a new one, opens with the logged-in user selected, and
    // closing then takes that user into the tag.
    const int32_t wanted = assignedToTag != 0 ? assignedToTag : qor::vcl::currentUser.id;
    qor::vcl::fillUserCombo(*ComboBoxAssignedTo, TLedraDataModule::databaseName, wanted);
}

bool TTestStepForm::FormCloseQuery()
{
    // getTestStepValues reads the tag and not the list, so the tag has to be brought up to date
    // before the values are taken.
    assignedToTag = selectedUser();
    return true;
}

void TTestStepForm::FormClose()
{
    // Taken again here, before the base closes, so that the tag is also right when the close did
    // not go through FormCloseQuery.
    assignedToTag = selectedUser();
    TItemCreateForm::FormClose();
}

TestStepEditorValues TTestStepForm::getTestStepValues() const
{
    TestStepEditorValues values;
    values.name = getName();
    values.description = getDescription();
    values.expectedResult = fromQString(MemoExpected->toPlainText());
    values.assignedTo = assignedToTag;
    return values;
}

bool TTestStepForm::editTestStep(THE_TEST_STEP& step)
{
    theItem = ItemPointer(&step);
    // Together with the item set above, a null parent selects update mode; a parent left from
    // creating a step would make editedStep throw.
    theParent = nullptr;
    Tag = nullptr;
    onConfirm = nullptr;
    return frond::showModal(*this) == frond::mrOk;
}

void TTestStepForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow is virtual, so a derived dialog's version runs here, with the base versions called
    // from inside it.
    showingFailure([this] { FormShow(); });
}
