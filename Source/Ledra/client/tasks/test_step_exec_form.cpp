/*
 * Turns the test step editor into the dialog of a test run: the inherited fields become read-only,
 * and a field for the actual result and a Failed button are added. executeStep sets the step as
 * the edited item, runs the form modally and translates the dialog's result into a TestStepAnswer.
 * The typed text stays in the control, where getActualResult reads it after the close.
 */
#include "Source/Ledra/client/tasks/test_step_exec_form.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "qor/vcl/qt_text.h"

using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace {

constexpr const char* executeCaption = "Execute Test Step";

// The row of the dialog's layout that holds the button.
QBoxLayout* buttonRow(QWidget& dialog, QWidget* button)
{
    QLayout* whole = dialog.layout();
    // For an entry that is a widget or a spacer layout() is null, and qobject_cast passes null
    // through, so such entries are skipped.
    for (int i = 0; i < whole->count(); ++i)
        if (auto* row = qobject_cast<QBoxLayout*>(whole->itemAt(i)->layout()); row && row->indexOf(button) >= 0)
            return row;
    return nullptr;
}

} // namespace

TTestStepExecForm::TTestStepExecForm(QWidget* parent)
    : TTestStepForm(parent), Actual(new QLabel(QStringLiteral("Actual"))), MemoActualResult(new QPlainTextEdit),
      ButtonFailed(new QPushButton(QStringLiteral("Failed")))
{
    setWindowTitle(QStringLiteral("Test Step Execution"));
    EditName->setReadOnly(true);
    MemoDescription->setReadOnly(true);
    MemoExpected->setReadOnly(true);
    MemoActualResult->setMinimumSize(526, 137);

    // The actual result below the expected one, above the user.
    QFormLayout* rows = fields();
    int userRow = 0;
    QFormLayout::ItemRole role;
    rows->getWidgetPosition(ComboBoxAssignedTo, &userRow, &role);
    // Inserting at the user's row pushes that row down: with the user in row 3, the actual result
    // takes 3 and the user moves to 4.
    rows->insertRow(userRow, Actual, MemoActualResult);

    // OK and Failed at the left, Cancel at the right: the shared row's leading stretch
    // moves between them.
    if (QBoxLayout* buttons = buttonRow(*this, ButtonOk)) {
        // takeAt hands the item over to the caller, hence the delete. The row goes from stretch,
        // OK, Cancel to OK, Failed, stretch, Cancel; index 0 must be the stretch.
        delete buttons->takeAt(0);
        buttons->insertWidget(buttons->indexOf(ButtonOk) + 1, ButtonFailed);
        buttons->insertStretch(buttons->indexOf(ButtonFailed) + 1);
    }
    connect(ButtonFailed, &QPushButton::clicked, this, [this] { done(TestStepAnswer::failed); });
    resize(636, 598);
}

TTestStepExecForm::~TTestStepExecForm() = default;

THE_TEST_EXEC_STEP* TTestStepExecForm::executedStep() const
{
    auto* step = dynamic_cast<THE_TEST_EXEC_STEP*>(theItem.get());
    // A parent marks the editor's mode for creating a step, which has no meaning in a run.
    if (!step || theParent)
        throw ItemError(refusalText(Refusal::internalError));
    return step;
}

int TTestStepExecForm::exec()
{
    executedStep(); // a wrong mode fails before anything shows
    return TTestStepForm::exec();
}

void TTestStepExecForm::FormShow()
{
    // The base goes first, since it sets the update caption and fills the user list; the lines
    // below then replace the one and lock the other.
    TTestStepForm::FormShow();
    setWindowTitle(QString::fromLatin1(executeCaption));
    const THE_TEST_EXEC_STEP* step = executedStep();
    ComboBoxAssignedTo->setEnabled(false);
    MemoActualResult->setPlainText(toQString(step->ACTUAL_RESULT));
    if (MemoActualResult->isEnabled())
        MemoActualResult->setFocus();
}

int TTestStepExecForm::executeStep(THE_TEST_EXEC_STEP& step)
{
    theItem = ItemPointer(&step);
    // The form is reused from step to step; a parent left set would make executedStep throw.
    theParent = nullptr;
    Tag = nullptr;
    onConfirm = nullptr;
    const int result = exec();
    if (result == QDialog::Accepted)
        return TestStepAnswer::ok;
    // Closing the window or pressing Escape gives Rejected, which ends up as cancel like any other
    // unexpected code.
    return result == TestStepAnswer::failed ? TestStepAnswer::failed : TestStepAnswer::cancel;
}

qor::STRING TTestStepExecForm::getActualResult() const { return fromQString(MemoActualResult->toPlainText()); }
