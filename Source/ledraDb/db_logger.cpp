/*
 * Turns the counters that the base log keeps into a line of text in a status window, which opens
 * with the first progress report and closes with the log.
 */
#include "Source/ledraDb/db_logger.h"

#include "Source/Ledra/client/core/progress/status_form.h"
#include "qor/number_text.h"

DBlogger::DBlogger(std::ostream& stream) : ProgressLoger(stream), statusForm(std::make_unique<TStatusForm>()) {}

DBlogger::~DBlogger() { statusForm->close(); }

void DBlogger::showProgress()
{
    if (!statusForm->isVisible())
        statusForm->show();
    statusForm->setStatus("Copy", tableName + " (" + qor::formatNumber(tableCount) + " Total:" +
                                      qor::formatNumber(totalCount) + ")");
}
