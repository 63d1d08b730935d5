/*
 * Lists the children of one folder and runs a copy, move or delete over the selected ones as a
 * single job. setItem has to fill the window before it is shown; it builds the list widget and
 * lines together, so a row number indexes both. A click on an action button reaches DoAction,
 * which asks for a target if one is needed, gets the job from newJob, fills its selection and
 * closes the dialog. The caller reads the outcome from exec as mrOk or mrCancel.
 */
#include "Source/Ledra/client/tree/multi_action_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/thread_copying.h"
#include "Source/Ledra/client/tree/thread_moving.h"
#include "Source/Ledra/client/tree/trash_jobs.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "frond/dialogs.h"
#include "qor/vcl/qt_text.h"

namespace {

// The job of the button, its target set for a copy or a move; null for no button.
ThreadLedra* newJob(const TMultiActionForm& form, QPushButton* sender, const ItemPointer& target)
{
    ThreadLedra* job = nullptr;
    if (sender == form.ButtonCopy) {
        auto* copy = new ThreadCopying;
        copy->target = target;
        job = copy;
    } else if (sender == form.ButtonMove) {
        auto* move = new ThreadMoving;
        move->target = target;
        job = move;
    } else if (sender == form.ButtonDelete) {
        job = new ThreadDeletion;
    }
    if (job)
        job->item = form.folder();
    return job;
}

} // namespace

TMultiActionForm::TMultiActionForm(QWidget* parent)
    : QDialog(parent), ListBoxItems(new QListWidget), Panel1(new QWidget),
      ButtonCopy(new QPushButton(QStringLiteral("Copy"))), ButtonMove(new QPushButton(QStringLiteral("Move"))),
      ButtonDelete(new QPushButton(QStringLiteral("Delete"))), Button2(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Actions"));
    ListBoxItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    for (QPushButton* button : {ButtonCopy, ButtonMove, ButtonDelete, Button2}) {
        // A push button inside a QDialog is auto-default unless told otherwise, and Enter pressed
        // in the list would then click one of them.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBoxItems);
    layout->addWidget(Panel1);
    for (QPushButton* button : {ButtonCopy, ButtonMove, ButtonDelete})
        connect(button, &QPushButton::clicked, this, [this, button] { DoAction(button); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(frond::mrCancel); });
    connect(ListBoxItems, &QListWidget::itemSelectionChanged, this, [this] { ListBoxItemsClick(); });
}

TMultiActionForm::~TMultiActionForm() = default;

void TMultiActionForm::setItem(const ItemPointer& folder)
{
    shown = folder;
    ListBoxItems->clear();
    lines.clear();
    if (folder) {
        if (!folder->childrenLoaded)
            folder->loadChildren();
        for (uint32_t i = 0; i < folder->children.size(); ++i) {
            ListBoxItems->addItem(qor::vcl::toQString(folder->children[i]->getDisplayName()));
            // Writing at index size() appends, which keeps the child of row i at lines[i].
            // DoAction relies on this and never looks a child up by its text.
            lines.elementAt(lines.size()) = folder->children[i];
        }
    }
    // A freshly filled list has no selection; ListBoxItemsClick turns the buttons on with the
    // first selected row.
    for (QPushButton* button : {ButtonCopy, ButtonMove, ButtonDelete})
        button->setEnabled(false);
}

void TMultiActionForm::ListBoxItemsClick()
{
    const bool any = !ListBoxItems->selectedItems().isEmpty();
    for (QPushButton* button : {ButtonCopy, ButtonMove, ButtonDelete})
        button->setEnabled(any);
}

void TMultiActionForm::DoAction(QPushButton* sender)
{
    int result = frond::mrCancel;
    ItemPointer target;
    // Delete needs no target and goes straight to the job, while Copy and Move must first come
    // back from the browser with a node.
    bool makeJob = sender == ButtonDelete;
    if (sender == ButtonCopy || sender == ButtonMove) {
        TTargetBrowseForm& browser = targetBrowseForm();
        browser.setStartItem(shown, false, -1);
        result = browser.exec() == QDialog::Accepted ? frond::mrOk : frond::mrCancel;
        if (result == frond::mrOk) {
            if (browser.selectedNode()) {
                target = browser.selectedItem();
                makeJob = true;
            } else {
                result = frond::mrCancel;
            }
        }
    }
    if (makeJob) {
        // makeJob is true for the three action buttons alone, so newJob returns a job here and it
        // is used without a null test.
        const qor::SharedObjectPointer<ThreadLedra> job(newJob(*this, sender, target));
        ItemList& selected = job->selection;
        // Rows are walked by number because selectedItems() promises no list order. With rows 1
        // and 3 of four selected, the job gets lines[1] and then lines[3].
        for (int line = 0; line < ListBoxItems->count(); ++line)
            if (ListBoxItems->item(line)->isSelected() && static_cast<uint32_t>(line) < lines.size())
                selected.elementAt(selected.size()) = lines[static_cast<uint32_t>(line)];
        // Copy and Move arrive with mrOk from the browser. Without this reset an empty selection
        // would report a job that never ran.
        result = frond::mrCancel;
        if (selected.size() != 0) {
            runJob(job.get());
            result = frond::mrOk;
        }
    }
    done(result);
}

TMultiActionForm& multiActionForm()
{
    return madeOnFirstUse<TMultiActionForm>();
}
