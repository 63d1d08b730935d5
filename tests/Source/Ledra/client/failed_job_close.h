#pragma once
// What the tests of failing jobs share: the progress window closed, as the user closes
// it, once it shows the failure's text.

#include <QLabel>
#include <QTimer>

#include <string>

#include <gtest/gtest.h>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/progress/status_thread.h"
#include "tests/qor/support.h"

namespace qor_test {

// Closes the progress window, once, when its label starts with the text, which the job
// leaves there when it fails, and the job's thread has ended: the label shows a moment
// before that, and until then the window refuses to close. Should that not come within
// 20 seconds, the test fails.
inline void closeWhenLabelStartsWith(TStatusForm& progress, const std::string& start)
{
    auto* poll = new QTimer(&progress);
    const auto started = Clock::now();
    QObject::connect(poll, &QTimer::timeout, [&progress, poll, start, started] {
        const bool shown = progress.StatusLabel->text().toStdString().rfind(start, 0) == 0;
        const qor::SharedObjectPointer<StatusThread> job = progress.job();
        const bool ended = !job || !job->isRunning();
        if (!(shown && ended) && msSince(started) < 20000)
            return;
        EXPECT_TRUE(shown) << "the label never showed " << start;
        EXPECT_TRUE(ended) << "the job's thread never ended";
        poll->stop();
        poll->deleteLater();
        progress.close();
    });
    poll->start(5);
}

} // namespace qor_test
