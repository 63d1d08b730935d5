#pragma once
// "Report...": an item of a report-capable kind turned into a page by one of the
// stylesheets of its kind's XSLT folder (TXsltReportForm), in the job THREAD_REPORT
// under the progress window; the result is opened with the desktop's default
// application. The action's one object registers itself.

#include <QDialog>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/thread_ledra.h"
#include "Source/Ledra/web/xslt_report.h"

class QListWidget;
class QPushButton;

class ACTION_REPORT : public ACTION_BASE_PROPERTIES {
public:
    // A stored item of a report-capable kind whose XSLT folder holds a stylesheet.
    bool acceptItem(THE_ITEM& item) override;
    // "Report...".
    const char* getLabel() const override;
    // The dialog; after OK the job, then its result opened. ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

// "Report": runXsltReport of the item with the stylesheet, on the job's thread and
// its connection; what it wrote in result.
class THREAD_REPORT : public ThreadLedra {
public:
    qor::SharedObjectPointer<THE_FILE> stylesheet;
    ReportResult result;
    void perform() override;
    const char* getTitle() const override { return reportTitle; }
};

// TXsltReportForm, "XSLT Report": the stylesheets by name; OK is enabled exactly
// while one is chosen.
class TXsltReportForm : public QDialog {
public:
    explicit TXsltReportForm(QWidget* parent = nullptr);

    QListWidget* ListStylesheets;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

    // The names listed, none chosen.
    void setStylesheets(const std::vector<qor::SharedObjectPointer<THE_FILE>>& stylesheets);
    // The row chosen, -1 for none.
    int chosen() const;
};

// The client's one dialog, made on first use (core/client_forms.h).
TXsltReportForm& xsltReportForm();
