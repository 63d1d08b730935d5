/*
 * Turns an item into a report with a stylesheet the user picks. The action collects the
 * stylesheets, the dialog returns a row, and the job runs the transformation and leaves a path in
 * its result, which the action then opens. The row is valid only for the vector that filled the
 * list, so both are used within one call of perform.
 */
#include "Source/Ledra/client/web/xslt_report_action.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "frond/modal_dialogs.h"
#include "frond/open_file.h"
#include "qor/vcl/qt_text.h"

namespace {

ACTION_REPORT action;

} // namespace

bool ACTION_REPORT::acceptItem(THE_ITEM& item)
{
    // The stylesheets are looked up last, for items that have passed the other tests. The factory
    // test must come first, as the kind is read through it.
    return item.factory && isReportKind(item.factory->getItemType()) && ACTION_BASE::acceptItem(item) &&
           !reportStylesheets(item).empty();
}

const char* ACTION_REPORT::getLabel() const { return "Report..."; }

uint8_t ACTION_REPORT::perform(ItemPointer item)
{
    const std::vector<qor::SharedObjectPointer<THE_FILE>> stylesheets = reportStylesheets(*item);
    TXsltReportForm& form = xsltReportForm();
    form.setStylesheets(stylesheets);
    if (frond::showModal(form) != frond::mrOk || form.chosen() < 0)
        return ActionResult::nothing;
    const qor::SharedObjectPointer<THREAD_REPORT> job(new THREAD_REPORT);
    job->item = item;
    // The dialog is read here, before the job starts; the job works from its own item and
    // stylesheet.
    job->stylesheet = stylesheets[static_cast<std::size_t>(form.chosen())];
    // A job that did not succeed, or that wrote no file, leaves nothing to open.
    if (!runJob(job.get()) || job->result.path.isEmpty())
        return ActionResult::nothing;
    // XML results go to the XML editor, other results to the desktop's application for the file.
    if (job->result.isXml)
        openInXmlEditor(job->result.path);
    else
        openWithDefaultApplication(job->result.path);
    return ActionResult::nothing;
}

void THREAD_REPORT::perform()
{
    if (item && stylesheet)
        result = runXsltReport(*item, *stylesheet, statusSink());
}

TXsltReportForm::TXsltReportForm(QWidget* parent)
    : QDialog(parent), ListStylesheets(new QListWidget(this)), ButtonOK(new QPushButton(QStringLiteral("OK"), this)),
      ButtonCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("XSLT Report"));
    ButtonOK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListStylesheets);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    // Choosing the row that already is the current one (the list makes its first row
    // current when it takes the keyboard) changes the selection only.
    const auto follow = [this] { ButtonOK->setEnabled(chosen() >= 0); };
    connect(ListStylesheets, &QListWidget::currentRowChanged, this, follow);
    connect(ListStylesheets, &QListWidget::itemSelectionChanged, this, follow);
    // A double-click accepts without passing through the OK button and its enabled state, so
    // perform tests chosen() once more.
    connect(ListStylesheets, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TXsltReportForm::setStylesheets(const std::vector<qor::SharedObjectPointer<THE_FILE>>& stylesheets)
{
    ListStylesheets->clear();
    for (const auto& file : stylesheets)
        ListStylesheets->addItem(qor::vcl::toQString(reportStylesheetName(*file)));
    ListStylesheets->setCurrentRow(-1);
    // Set directly, because going from no current row to no current row raises no signal that
    // would do it.
    ButtonOK->setEnabled(false);
}

// A row counts when it is both current and selected. If the list has made row 0 current on taking
// the keyboard but nothing is selected, the answer is -1, not 0.
int TXsltReportForm::chosen() const
{
    return ListStylesheets->currentItem() && ListStylesheets->currentItem()->isSelected() ? ListStylesheets->currentRow()
                                                                                           : -1;
}

TXsltReportForm& xsltReportForm() { return madeOnFirstUse<TXsltReportForm>(); }
