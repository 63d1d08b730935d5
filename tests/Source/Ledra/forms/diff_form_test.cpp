// The diff window offscreen: how a difference text becomes lines, where a jump to the
// next or previous change lands, and the window shown without blocking for a file
// whose differences a test gives.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>

#include <string>
#include <vector>

#include "Source/Ledra/forms/diff_form.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "tests/support/scripted_user.h"

namespace {

std::string text(const QString& shown) { return shown.toStdString(); }

// A line feed ends a line instead of separating two, so a closing one adds no empty line: "a\nb\n"
// gives two lines, "\n" one empty line and an empty text none. A carriage return stays part of its
// line.
TEST(DiffLines, ATextIsCutAtLineFeedsOnly)
{
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a\r", "b"}},
        {"a\rb", {"a\rb"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // Names the failing row in the output, since all rows share one check.
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines;
        for (const QString& line : diffLines(QString::fromLatin1(c.text)))
            lines.push_back(text(line));
        EXPECT_EQ(lines, c.lines);
    }
}

// The directions as changeJumpTarget takes them: forward is positive, backward negative.
constexpr int next = 1;
constexpr int previous = -1;

// A marked line begins with "+>" or "-<" in its first column. A jump goes to the start of such a
// line strictly after or before the caret: from 4, itself a marked start, next gives 12 and
// previous 0. Without a hit, next goes to the last character and previous to 0.
TEST(ChangeJump, LandsOnTheNearestMarkedLineThatWay)
{
    // Lines start at 0, 4, 8, 12 and 16; the text is 19 characters long.
    const char* marked = "  a\n+>b\n  c\n-<d\n  e";
    // The last character lies one before the end: in the text of 19 characters it is at 18. A
    // caret already at 19 stays there, so a jump forward does not move it back. In an empty text
    // both directions give 0.
    const struct {
        const char* name;
        const char* text;
        int caret;
        int direction;
        int expected;
    } cases[] = {
        {"next from the start", marked, 0, next, 4},
        {"next on a marked line goes on to the following one", marked, 4, next, 12},
        {"next within a line", marked, 1, next, 4},
        {"next after the last marked line: the last character", marked, 12, next, 18},
        {"next at the end stays there", marked, 19, next, 19},
        {"previous from a marked line", marked, 12, previous, 4},
        {"previous within a marked line: its start", marked, 14, previous, 12},
        {"previous before the first marked line: the start", marked, 4, previous, 0},
        {"previous from the very end", marked, 19, previous, 12},
        {"a marker after a blank is passed over", " +>x\n-<y", 0, next, 5},
        {"a marker inside a line is passed over", "a+>x\n  y", 0, next, 7},
        {"a last line \"-<}\" from the start", "  ab\n-<}", 0, next, 5},
        {"a last line \"-<}\" from the end", "  ab\n-<}", 8, previous, 5},
        {"a last line \"+>\" from the start", "  ab\n+>", 0, next, 5},
        {"no marked line: next", "  a\n  b", 0, next, 6},
        {"no marked line: previous", "  a\n  b", 6, previous, 0},
        {"empty: next", "", 0, next, 0},
        {"empty: previous", "", 0, previous, 0},
        {"one character: next", "x", 0, next, 0},
        {"only a marker: next", "+>", 0, next, 1},
        {"only a marker: previous", "+>", 2, previous, 0},
        {"two lines of markers", "+>\n-<", 0, next, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changeJumpTarget(QString::fromLatin1(c.text), c.caret, c.direction), c.expected);
    }
}

// A file whose differences the test gives, noting the versions it is asked for.
class ScriptedFile : public THE_FILE_BASE {
public:
    // In the initializer the outer name is the member and the inner one the parameter. NAME is set
    // in the body because it is not a member of this class but of a base.
    ScriptedFile(const char* name, const char* differences)
        : THE_FILE_BASE(nullptr, 1, 0), differences(differences)
    {
        NAME = name;
    }

    qor::STRING diffVersions(int32_t version, int32_t otherVersion) override
    {
        // Noted before the failure is raised, so a call that throws is recorded as well.
        asked.push_back(std::to_string(version) + "," + std::to_string(otherVersion));
        if (fails)
            throw ItemError("No local Path");
        return differences;
    }
    // The remaining overrides answer with empty or false and touch neither a file nor a database.
    qor::STRING getFileName() override { return {}; }
    qor::STRING writeVersionToFile(int32_t, bool, const qor::STRING&) override { return {}; }
    bool canAddVersion() override { return false; }
    void addVersion(const qor::STRING&, const qor::STRING&) override {}
    bool compareWithLocalFile(const qor::STRING&, qor::DateTime*, qor::DateTime*) override { return false; }
    bool canReserve() override { return false; }
    bool isReservedByMe(bool) override { return false; }
    void checkIn(bool, const qor::STRING&, const qor::STRING&, bool) override {}

    qor::STRING differences;
    // Set by a test after construction; from then on diffVersions throws instead of giving its
    // text.
    bool fails = false;
    // One entry per call, in call order, such as "3,2" for version 3 against version 2.
    std::vector<std::string> asked;
};

using ScriptedFilePointer = qor::SharedObjectPointer<ScriptedFile>;

// The new object goes straight into the counted pointer. The tests pass the file on by reference,
// so they keep this pointer for as long as they use it.
ScriptedFilePointer scriptedFile(const char* name, const char* differences)
{
    return ScriptedFilePointer(new ScriptedFile(name, differences));
}

// Fixture with one diff window per test. The scripted user is declared first, so it is there
// before the window is built and outlives it, and it records the message boxes.
class DiffWindow : public ::testing::Test {
protected:
    int caret() const { return form.MemoDiff->textCursor().position(); }

    qor_test::ScriptedUser user;
    TDiffForm form;
};

TEST_F(DiffWindow, HasAReadOnlyFixedPitchMemoBelowItsButtonBar)
{
    EXPECT_EQ(form.Panel1->height(), 41);
    EXPECT_TRUE(form.Panel1->isAncestorOf(form.SpeedButtonPrev));
    EXPECT_TRUE(form.Panel1->isAncestorOf(form.SpeedButtonNext));
    EXPECT_TRUE(form.MemoDiff->isReadOnly());
    // QFontInfo describes the font really in use, while the QFont itself would tell just what was
    // asked for.
    EXPECT_TRUE(QFontInfo(form.MemoDiff->font()).fixedPitch());
    // Without wrapping, each line of the differences stays one row, however long it is.
    EXPECT_EQ(form.MemoDiff->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form.MemoDiff->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form.MemoDiff->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(form.isWindow());
}

TEST_F(DiffWindow, ShowsTheLinesCaptionedWithTheDisplayNameWithoutBlocking)
{
    const ScriptedFilePointer file = scriptedFile("stored", "  same\n-<old\n+>new\n");
    // With both names set, the caption takes OLD_NAME: "Shown", not "stored". The test after this
    // one leaves OLD_NAME unset and gets NAME.
    file->OLD_NAME = "Shown";
    form.showDiff(*file, 3, 2);
    EXPECT_EQ(file->asked, std::vector<std::string>{"3,2"});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(text(form.windowTitle()), "Changes of Shown");
    // The line feed that closes the text leaves no empty last line in the memo.
    EXPECT_EQ(text(form.MemoDiff->toPlainText()), "  same\n-<old\n+>new");
    EXPECT_EQ(caret(), 0);
    // Returned while the window shows, and blocking no other window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The check before this one finds no modal dialog running; this one makes sure that the window
    // itself is not set to block others.
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
    EXPECT_TRUE(user.seen.empty());

    form.SpeedButtonNext->click();
    // "  same" and its line feed take 7 characters, so the first marked line starts at 7. "-<old"
    // with its line feed takes 6 more, which puts the second at 13.
    EXPECT_EQ(caret(), 7);
    form.SpeedButtonNext->click();
    EXPECT_EQ(caret(), 13);
    form.SpeedButtonPrev->click();
    EXPECT_EQ(caret(), 7);
}

TEST_F(DiffWindow, ANewShowingReplacesTextAndCaptionOpenOrNot)
{
    const ScriptedFilePointer first = scriptedFile("first", "+>one\n");
    const ScriptedFilePointer second = scriptedFile("second", "-<two\n  three");
    form.showDiff(*first, 0, -1);
    // Moves the caret off the start, so that finding it at 0 after the next showing proves a
    // reset.
    form.MemoDiff->moveCursor(QTextCursor::End);

    form.showDiff(*second, 0, -1);
    EXPECT_EQ(text(form.windowTitle()), "Changes of second");
    EXPECT_EQ(text(form.MemoDiff->toPlainText()), "-<two\n  three");
    EXPECT_EQ(caret(), 0) << "the caret goes back to the start";

    // A closed window can be used again: the next showing opens it with the new text and caption.
    form.close();
    form.showDiff(*first, 0, -1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(text(form.windowTitle()), "Changes of first");
    EXPECT_EQ(text(form.MemoDiff->toPlainText()), "+>one");
}

// No differences, or none to be had: the window stays as it was, shown or not.
TEST_F(DiffWindow, NoDifferencesShowTheBoxAndLeaveTheWindowAsItWas)
{
    const ScriptedFilePointer shown = scriptedFile("shown", "+>kept\n");
    const ScriptedFilePointer equal = scriptedFile("equal", "");
    const ScriptedFilePointer failing = scriptedFile("failing", "+>never\n");
    // The text given to this file must not turn up in the window, as its diffVersions throws
    // before returning it.
    failing->fails = true;
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        // Each round first brings the window to the same known content, then leaves it open or
        // closes it.
        form.showDiff(*shown, 0, -1);
        if (!open)
            form.close();
        // Drops what earlier steps and rounds recorded, so the checks count just the box of the
        // equal file.
        user.seen.clear();
        user.forms.clear();

        form.showDiff(*equal, 0, -1);
        // An empty difference text gives one box with an OK button and the error icon, and
        // showDiff returns normally.
        EXPECT_EQ(user.seen, std::vector<std::string>{"box: There are no changes. [Ledra]"});
        ASSERT_EQ(user.forms.size(), 1u);
        EXPECT_EQ(user.forms[0], std::make_pair(frond::buttonOk, frond::BoxIcon::error));
        // The error of the file passes through showDiff to its caller.
        EXPECT_THROW(form.showDiff(*failing, 0, -1), ItemError);

        // Neither call opens a closed window or closes an open one, and the caption and text of
        // the file shown before are kept.
        EXPECT_EQ(form.isVisible(), open);
        EXPECT_EQ(text(form.windowTitle()), "Changes of shown");
        EXPECT_EQ(text(form.MemoDiff->toPlainText()), "+>kept");
    }
}

} // namespace
