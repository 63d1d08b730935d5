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
// leaves there when it fails; should it not within 20 seconds, the test fails.
inline void closeWhenLabelStartsWith(TStatusForm& progress, const std::string& start)
{
    auto* poll = new QTimer(&progress);
    const auto started = Clock::now();
    QObject::connect(poll, &QTimer::timeout, [&progress, poll, start, started] {
        const bool shown = progress.StatusLabel->text().toStdString().rfind(start, 0) == 0;
        if (!shown && msSince(started) < 20000)
            return;
        EXPECT_TRUE(shown) << "the label never showed " << start;
        poll->stop();
        poll->deleteLater();
        progress.close();
    });
    poll->start(5);
}

} // namespace qor_test
