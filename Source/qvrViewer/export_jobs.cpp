/*
 * Runs an export on a worker: perform builds an ExportDataSet from the job's ExportSource, has it
 * written as CSV or XML, and then hands the file over for opening. The CSV job alone passes a
 * progress callback; through it exportProgress is asked after a row, and its answer decides
 * whether writing goes on. The row count lives in statics that the calls share under a mutex.
 */
#include "Source/qvrViewer/export_jobs.h"

#include <mutex>
#include <string>
#include <utility>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "frond/open_file.h"

using qor::STRING;

bool exportProgress(ExportDataSet& dataSet, TStatusForm& window)
{
    // Kept for the program's life: the data set of the last call and its count.
    static std::mutex mutex;
    static std::uint64_t lastDataSet = 0;
    static std::uint64_t count = 0;
    std::uint64_t shown = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (dataSet.serial() != lastDataSet) {
            lastDataSet = dataSet.serial();
            count = 0;
        }
        // Copied under the lock, so that setStatus gets this call's own number and runs with the
        // mutex already free.
        shown = ++count;
    }
    return window.setStatus("Export", STRING(std::to_string(shown).c_str()));
}

EXPORT_CSV_THREAD::EXPORT_CSV_THREAD(ExportSource source, STRING fileName, TStatusForm& window)
    : source(std::move(source)), fileName(std::move(fileName)), window(window)
{
}

void EXPORT_CSV_THREAD::perform()
{
    {
        // The inner block ends the data set, and the rows it holds, before the file is opened; an
        // exception from the writing skips the opening.
        ExportDataSet dataSet(source.databaseName, source.statement, source.values);
        exportDataSetCsv(dataSet, fileName, true, [this](ExportDataSet& rows) { return exportProgress(rows, window); });
    }
    openWithDefaultApplication(fileName);
}

EXPORT_XML_THREAD::EXPORT_XML_THREAD(ExportSource source, STRING fileName, STRING tableName, STRING recordName)
    : source(std::move(source)), fileName(std::move(fileName)), tableName(std::move(tableName)),
      recordName(std::move(recordName))
{
}

void EXPORT_XML_THREAD::perform()
{
    {
        ExportDataSet dataSet(source.databaseName, source.statement, source.values);
        exportDataSetXml(dataSet, fileName, tableName, recordName);
    }
    openWithDefaultApplication(fileName);
}
