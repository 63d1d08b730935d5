/*
 * Provides two button bars, one driving a data set and one moving the current row of a view, and
 * the error handling that data-aware controls share. Neither bar tracks positions itself: after
 * each action or reported change it works out from the data set or the view which buttons are
 * enabled. Actions on the data set run through showingFailure, so the bar is brought up to date
 * after a failure too.
 */
#include "Source/Ledra/forms/record_navigator.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QToolButton>

#include <functional>

#include "Source/Ledra/forms/data_set.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "qor/exceptions.h"

namespace {

// The row already belongs to a widget, so addWidget makes that widget the button's parent and
// owner.
QToolButton* makeButton(QHBoxLayout* row, const char* text, const char* hint)
{
    auto* button = new QToolButton;
    button->setText(QString::fromUtf8(text));
    button->setToolTip(QString::fromUtf8(hint));
    row->addWidget(button);
    return button;
}

// A row of buttons without margins, on the widget.
QHBoxLayout* buttonRow(QWidget* widget)
{
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

// The four buttons that move, in their order, as the bar's members of those names.
template <class Bar>
void addMovingButtons(Bar& bar, QHBoxLayout* row)
{
    // A template, because the two bars share these member names but no base class that declares
    // them. The order of the calls is the order on screen.
    bar.ButtonFirst = makeButton(row, "|<", "First record");
    bar.ButtonPrior = makeButton(row, "<", "Prior record");
    bar.ButtonNext = makeButton(row, ">", "Next record");
    bar.ButtonLast = makeButton(row, ">|", "Last record");
}

} // namespace

RecordNavigator::RecordNavigator(QWidget* parent) : QWidget(parent)
{
    QHBoxLayout* row = buttonRow(this);
    addMovingButtons(*this, row);
    ButtonInsert = makeButton(row, "+", "Insert record");
    ButtonDelete = makeButton(row, "-", "Delete record");
    ButtonEdit = makeButton(row, "^", "Edit record");
    ButtonPost = makeButton(row, "\xE2\x9C\x93", "Post edit");
    ButtonCancel = makeButton(row, "x", "Cancel edit");
    ButtonRefresh = makeButton(row, "\xE2\x9F\xB3", "Refresh data");
    row->addStretch();

    // Built once the buttons exist, since it copies their pointers.
    const std::pair<QToolButton*, std::function<void(DataSet&)>> actions[] = {
        {ButtonFirst, &DataSet::first},   {ButtonPrior, &DataSet::prior}, {ButtonNext, &DataSet::next},
        {ButtonLast, &DataSet::last},     {ButtonInsert, &DataSet::insert}, {ButtonDelete, &DataSet::remove},
        {ButtonEdit, &DataSet::edit},     {ButtonPost, &DataSet::post},   {ButtonCancel, &DataSet::cancel},
        {ButtonRefresh, &DataSet::refresh},
    };
    for (const auto& [button, action] : actions) {
        // The action is copied into the handler, because the array ends with the constructor. The
        // data set is looked up at the click, so it may be set or exchanged later.
        connect(button, &QToolButton::clicked, this, [this, action = action] {
            if (!data)
                return;
            showingFailure([&] { action(*data); });
            // Reached after a failure too, as showingFailure does not pass it on.
            updateButtons();
        });
    }
    updateButtons();
}

void RecordNavigator::setDataSet(DataSet* dataSet)
{
    data = dataSet;
    if (data)
        data->changed = [this] { updateButtons(); };
    updateButtons();
}

void RecordNavigator::updateButtons()
{
    // An open data set is either browsing or has a change pending. When it is closed, row -1 and
    // row count 0 make each comparison below false.
    const bool open = data && data->state() != DataSet::inactive;
    const bool browsing = open && data->state() == DataSet::browsing;
    const bool changing = open && !browsing;
    const bool writable = open && !data->isReadOnly();
    const int row = open ? data->row() : -1;
    const int rows = open ? data->rowCount() : 0;
    ButtonFirst->setEnabled(browsing && row > 0);
    ButtonPrior->setEnabled(browsing && row > 0);
    // On row 2 of 3 rows, 2 + 1 < 3 is false, so Next and Last are off while First and Prior stay
    // on.
    ButtonNext->setEnabled(browsing && row + 1 < rows);
    ButtonLast->setEnabled(browsing && row + 1 < rows);
    // Inserting needs no current row, so this works on an empty table and also while a change is
    // pending.
    ButtonInsert->setEnabled(writable);
    ButtonDelete->setEnabled(writable && browsing && row >= 0);
    ButtonEdit->setEnabled(writable && browsing && row >= 0);
    ButtonPost->setEnabled(writable && changing);
    ButtonCancel->setEnabled(writable && changing);
    ButtonRefresh->setEnabled(open);
}

GridNavigator::GridNavigator(QWidget* parent) : QWidget(parent)
{
    addMovingButtons(*this, buttonRow(this));
    // The handlers below use the view before moveTo checks it. That holds because updateButtons
    // keeps the four buttons disabled until a view is set.
    connect(ButtonFirst, &QToolButton::clicked, this, [this] { moveTo(0); });
    connect(ButtonPrior, &QToolButton::clicked, this, [this] { moveTo(view->currentIndex().row() - 1); });
    connect(ButtonNext, &QToolButton::clicked, this, [this] { moveTo(view->currentIndex().row() + 1); });
    connect(ButtonLast, &QToolButton::clicked, this, [this] { moveTo(view->model()->rowCount() - 1); });
    updateButtons();
}

void GridNavigator::setView(QAbstractItemView* listView)
{
    view = listView;
    // This listens to the selection model of the moment. If the view gets another model, its
    // selection model is replaced and setView must be called again.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { updateButtons(); });
    updateButtons();
}

void GridNavigator::updateButtons()
{
    const int rows = view ? view->model()->rowCount() : 0;
    const int row = view ? view->currentIndex().row() : -1;
    // With rows but no current one, row is -1: First, Next and Last are on, Prior is off, and Next
    // leads to -1 + 1 = 0.
    ButtonFirst->setEnabled(rows > 0 && row != 0);
    ButtonPrior->setEnabled(row > 0);
    ButtonNext->setEnabled(row + 1 < rows);
    ButtonLast->setEnabled(rows > 0 && row != rows - 1);
}

void GridNavigator::moveTo(int row)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    // A row outside the model is ignored, not clamped to the nearest one.
    if (!model || row < 0 || row >= model->rowCount())
        return;
    const int column = view->currentIndex().isValid() ? view->currentIndex().column() : 0;
    view->setCurrentIndex(model->index(row, column));
    // Needed when the row stays the same: the selection model then sends no signal, though the row
    // count may have changed.
    updateButtons();
}

// The caller is not told whether the action failed, so callers read the state again afterwards, as
// with updateButtons.
void showingFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const qor::LibraryException& e) {
        frond::messageBox({QString::fromUtf8(e.what()), QStringLiteral("Error"), frond::buttonOk, frond::BoxIcon::error});
    } catch (...) {
        frond::showFailure(std::current_exception());
    }
}
