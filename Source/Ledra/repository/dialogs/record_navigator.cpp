/*
 * Drives a DataSet from a row of buttons and shows the failures of data-aware controls. Each click
 * runs one DataSet method inside showingFailure and then sets the buttons again; the data set's
 * changed event does the same for changes made elsewhere, such as in a grid.
 */
#include "Source/Ledra/repository/dialogs/record_navigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <functional>

#include "Source/Ledra/repository/dialogs/data_set.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "qor/exceptions.h"

namespace {

QToolButton* makeButton(QHBoxLayout* row, const char* text, const char* hint)
{
    // The texts are read as UTF-8 because two of the buttons carry symbols outside ASCII.
    auto* button = new QToolButton;
    button->setText(QString::fromUtf8(text));
    button->setToolTip(QString::fromUtf8(hint));
    row->addWidget(button);
    return button;
}

} // namespace

RecordNavigator::RecordNavigator(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ButtonFirst = makeButton(row, "|<", "First record");
    ButtonPrior = makeButton(row, "<", "Prior record");
    ButtonNext = makeButton(row, ">", "Next record");
    ButtonLast = makeButton(row, ">|", "Last record");
    ButtonInsert = makeButton(row, "+", "Insert record");
    ButtonDelete = makeButton(row, "-", "Delete record");
    ButtonEdit = makeButton(row, "^", "Edit record");
    ButtonPost = makeButton(row, "\xE2\x9C\x93", "Post edit");
    ButtonCancel = makeButton(row, "x", "Cancel edit");
    ButtonRefresh = makeButton(row, "\xE2\x9F\xB3", "Refresh data");
    row->addStretch();

    const std::pair<QToolButton*, std::function<void(DataSet&)>> actions[] = {
        {ButtonFirst, &DataSet::first},   {ButtonPrior, &DataSet::prior}, {ButtonNext, &DataSet::next},
        {ButtonLast, &DataSet::last},     {ButtonInsert, &DataSet::insert}, {ButtonDelete, &DataSet::remove},
        {ButtonEdit, &DataSet::edit},     {ButtonPost, &DataSet::post},   {ButtonCancel, &DataSet::cancel},
        {ButtonRefresh, &DataSet::refresh},
    };
    for (const auto& [button, action] : actions) {
        // The action is copied into the lambda, since the actions array is gone once the
        // constructor returns.
        connect(button, &QToolButton::clicked, this, [this, action = action] {
            if (!data)
                return;
            showingFailure([&] { action(*data); });
            // Reached after a failed action too, because showingFailure lets no exception through.
            updateButtons();
        });
    }
    updateButtons();
}

void RecordNavigator::setDataSet(DataSet* dataSet)
{
    data = dataSet;
    // The handler captures this navigator, so the data set must not raise changed after the
    // navigator is gone.
    if (data)
        data->changed = [this] { updateButtons(); };
    updateButtons();
}

void RecordNavigator::updateButtons()
{
    // Without a data set, or with an inactive one, open is false and every button ends up
    // disabled.
    const bool open = data && data->state() != DataSet::inactive;
    const bool browsing = open && data->state() == DataSet::browsing;
    const bool changing = open && !browsing;
    const bool writable = open && !data->isReadOnly();
    const int row = open ? data->row() : -1;
    const int rows = open ? data->rowCount() : 0;
    ButtonFirst->setEnabled(browsing && row > 0);
    ButtonPrior->setEnabled(browsing && row > 0);
    // Rows count from 0: on row 2 of 3, 2 + 1 < 3 fails, so Next and Last are off while First and
    // Prior stay on.
    ButtonNext->setEnabled(browsing && row + 1 < rows);
    ButtonLast->setEnabled(browsing && row + 1 < rows);
    // Unlike Delete and Edit, Insert needs no current row, so it works on an empty table.
    ButtonInsert->setEnabled(writable);
    ButtonDelete->setEnabled(writable && browsing && row >= 0);
    ButtonEdit->setEnabled(writable && browsing && row >= 0);
    ButtonPost->setEnabled(writable && changing);
    ButtonCancel->setEnabled(writable && changing);
    ButtonRefresh->setEnabled(open);
}

void showingFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const qor::LibraryException& e) {
        frond::messageBox({QString::fromUtf8(e.what()), QStringLiteral("Error"), frond::buttonOk, frond::BoxIcon::error});
    } catch (...) {
        // The exception must be taken inside the handler; outside it there is no current one.
        frond::showFailure(std::current_exception());
    }
}
