// The memo's text from a text of any line ends, and the copy's progress in its status
// window.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <sstream>
#include <string>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/ledraDb/control_text.h"
#include "Source/ledraDb/db_logger.h"

namespace {

// The memo's line count is one more than the line feeds in its text, since a final line feed opens
// another, empty block: "a\nb\nc\n" has three and counts 4.
struct Lines {
    const char* text;
    const char* memo;
    int lineCount;
};

TEST(SetControlText, SplitsAtLineFeedsAndDropsTheCarriageReturnsAroundThem)
{
    const Lines cases[] = {
        {"a\r\nb\n\rc\n", "a\nb\nc\n", 4},
        {"one line", "one line", 1},
        {"", "", 1},
        {"\r\r\n\r", "\n", 2}, // one at the start and one at the end
    };
    QPlainTextEdit memo;
    // Text is there beforehand, and the one memo serves every case, so a setControlText that
    // appended would fail.
    memo.setPlainText(QStringLiteral("before"));
    for (const Lines& lines : cases) {
        SCOPED_TRACE(lines.text);
        qor::vcl::setControlText(memo, lines.text);
        EXPECT_EQ(memo.toPlainText().toStdString(), lines.memo);
        EXPECT_EQ(memo.blockCount(), lines.lineCount);
    }
}

TEST(DBlogger, ShowsTheTableAndBothCountsWithoutAWayToStop)
{
    std::ostringstream log;
    DBlogger logger(log);
    // The status window exists from construction but stays hidden until the first showProgress.
    EXPECT_FALSE(logger.statusForm->isVisible());
    logger.tableName = "ITEM_TREE";
    logger.tableCount = 1000;
    logger.totalCount = 1250;
    logger.showProgress();
    EXPECT_TRUE(logger.statusForm->isVisible());
    EXPECT_EQ(logger.statusForm->StatusLabel->text().toStdString(), "Copy ITEM_TREE (1000 Total:1250)");
    EXPECT_FALSE(logger.statusForm->BitBtnStop->isEnabled());
    // Progress goes to the window alone; the stream given to the logger stays empty.
    EXPECT_EQ(log.str(), "");
}

} // namespace
