#pragma once
// What the tests of failing jobs share: the progress window closed, as the user closes
// it, once it shows the failure's text.

#include <QLabel>
#include <QTimer>

#include <string>

#include <gtest/gtest.h>

#include "Source/Ledra/client/progress/status_form.h"
#include "tests/qor/support.h"

namespace qor_test {

// Closes the progress window once its label starts with the text, which the job
// leaves there when it fails; should it not within 20 seconds, the test fails. The
// label shows before the job's thread has ended, and until then the window refuses
// to close, so the close is asked again at every tick until the window has gone.
inline void closeWhenLabelStartsWith(TStatusForm& progress, const std::string& start)
{
    auto* poll = new QTimer(&progress);
    const auto started = Clock::now();
    QObject::connect(poll, &QTimer::timeout, [&progress, poll, start, started] {
        const bool shown = progress.StatusLabel->text().toStdString().rfind(start, 0) == 0;
        const bool late = msSince(started) >= 20000;
        if (!shown && !late)
            return;
        if (shown && progress.isVisible() && !late) {
            progress.close();
            return;
        }
        EXPECT_TRUE(shown) << "the label never showed " << start;
        EXPECT_FALSE(progress.isVisible()) << "the window never closed";
        poll->stop();
        poll->deleteLater();
        progress.close();
    });
    poll->start(5);
}

} // namespace qor_test
