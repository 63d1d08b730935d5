#pragma once
// The exports as jobs of the progress window: each runs the report's statement anew on
// its worker's own connection with the values Start bound, writes its file into the
// viewer's private folder and hands the finished file to the desktop's application.
// A file that cannot be written ends the job with the library's error in the window,
// and nothing is opened.

#include <vector>

#include "Source/Ledra/client/core/progress/status_thread.h"
#include "Source/qvrViewer/export_data.h"
#include "qor/string.h"
#include "qor/vcl/models.h"

class TStatusForm;

// The statement an export runs and where.
struct ExportSource {
    qor::STRING databaseName;
    qor::STRING statement;
    std::vector<qor::vcl::NamedValue> values;
};

// The CSV export's progress: counts the rows of the data set (from 1 again for another
// data set), shows "Export" and the count in the window, and answers the window's
// stop request.
bool exportProgress(ExportDataSet& dataSet, TStatusForm& window);

class EXPORT_CSV_THREAD : public StatusThread {
public:
    EXPORT_CSV_THREAD(ExportSource source, qor::STRING fileName, TStatusForm& window);
    // Writes the file, stopping after the row at which Stop was asked, and opens it.
    void perform() override;
    const char* getTitle() const override { return "Export CSV"; }

private:
    ExportSource source;
    qor::STRING fileName;
    TStatusForm& window;
};

class EXPORT_XML_THREAD : public StatusThread {
public:
    EXPORT_XML_THREAD(ExportSource source, qor::STRING fileName, qor::STRING tableName, qor::STRING recordName);
    // Writes the whole document, whatever Stop asks, and opens it.
    void perform() override;
    const char* getTitle() const override { return "Export XML"; }

private:
    ExportSource source;
    qor::STRING fileName;
    qor::STRING tableName;
    qor::STRING recordName;
};
