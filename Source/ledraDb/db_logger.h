#pragma once
// DBlogger: the log of a copy with its progress in a status window of its own. The
// window has no job, so its Stop button stays disabled: a copy cannot be stopped.

#include <memory>
#include <ostream>

#include "qor/vcl/progress_loger.h"

class TStatusForm;

class DBlogger : public qor::vcl::ProgressLoger {
public:
    // The status window is made now, without owner, and not shown yet.
    explicit DBlogger(std::ostream& stream);
    // Closes and frees the status window.
    ~DBlogger() override;

    // Shows the status window when it is hidden, with the title "Copy" and the text
    // tableName " (" tableCount " Total:" totalCount ")"; the waiting events are served.
    void showProgress() override;

    std::unique_ptr<TStatusForm> statusForm;
};
