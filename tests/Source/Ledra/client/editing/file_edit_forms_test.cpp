// The editor windows on local files, offscreen: the plain-text editor keeps every byte
// it did not edit (character set, line ends, a missing final line end, bytes no
// character set defines), Save replaces the file through the safe save, closing a
// changed window asks first, and a save that cannot write shows the library's text.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <string>
#include <sys/stat.h>

#include "Source/Ledra/client/editing/file_edit_forms.h"
#include "frond/dialogs.h"
#include "tests/qor/support.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Replaces the first occurrence of the word in the memo as the user would type it.
void replaceWord(QPlainTextEdit& memo, const QString& word, const QString& by)
{
    // The cursor comes back with the word selected, so the insertion replaces it and marks the
    // document as changed. The search ignores case by default.
    QTextCursor found = memo.document()->find(word);
    // Leaves only this helper when the word is missing; the calling test is marked as failed but
    // goes on.
    ASSERT_FALSE(found.isNull()) << word.toStdString();
    found.insertText(by);
}

std::string everyByte()
{
    std::string bytes;
    // Starts at 1 because a NUL byte makes the editor open the file read-only, which has its own
    // test. The counter is an int so that it can reach 256 and end the loop.
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// Gives each test a fresh folder with one file and a list of the message boxes shown. Later cases
// of a loop write over the same file, so a form must have loaded its content before the next call
// of file().
class TextEditForm : public ::testing::Test {
protected:
    std::string file(const std::string& content)
    {
        writeBytes(folder.root + "/file.txt", content);
        return folder.root + "/file.txt";
    }
    TempFolder folder;
    ScriptedUser user;
};

TEST_F(TextEditForm, AnEditAndSaveChangeTheEditedWordOnly)
{
    // The literals are split after some escapes because a hex escape takes in all hex digits that
    // follow: "\xdf" joined to "e" would be read as the single value dfe.
    const struct {
        const char* name;
        std::string original;
        std::string edited;
    } cases[] = {
        {"Windows-1252, CR LF, no final line end", "Gr\xfc\xdf" "e\r\nan alle\r\n\x80 word \x9f", "Gr\xfc\xdf" "e\r\nan alle\r\n\x80 WORD \x9f"},
        {"UTF-8, line feeds", "Gr\xc3\xbc\xc3\x9f" "e\nword \xe2\x82\xac\n", "Gr\xc3\xbc\xc3\x9f" "e\nWORD \xe2\x82\xac\n"},
        {"every byte 1-255", "word " + everyByte(), "WORD " + everyByte()},
        {"invalid UTF-8 sequences", "word \xc3\x28 \xe2\x82 \xf0\x28\x8c\xbc \xc0\xaf \xed\xa0\x80",
         "WORD \xc3\x28 \xe2\x82 \xf0\x28\x8c\xbc \xc0\xaf \xed\xa0\x80"},
        {"undefined Windows-1252 bytes", "word \x81\x8d\x8f\x90\x9d\r", "WORD \x81\x8d\x8f\x90\x9d\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.original);
        TTextFileEditForm form("file.txt", QString::fromStdString(path), false);
        EXPECT_EQ(form.windowTitle(), "Edit file.txt");
        EXPECT_TRUE(form.saveAction->isEnabled());
        EXPECT_FALSE(form.isModified());
        replaceWord(*form.memo, "word", "WORD");
        EXPECT_TRUE(form.isModified());
        EXPECT_TRUE(form.save());
        EXPECT_FALSE(form.isModified());
        EXPECT_EQ(contentOf(path), c.edited);
        // The save goes through a neighbouring file with this ending, which must be gone once it
        // has replaced the original.
        EXPECT_FALSE(onDisk(path + ".new"));
    }
    // Checked once after the loop: not one of the cases may have raised a box, not even the
    // malformed byte sequences.
    EXPECT_TRUE(user.seen.empty());
}

TEST_F(TextEditForm, SaveReplacesTheFileInOneRename)
{
    const std::string path = file("one word");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    TTextFileEditForm form("file.txt", QString::fromStdString(path), false);
    replaceWord(*form.memo, "word", "WORD");
    ASSERT_TRUE(form.save());
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Writing in place would keep the inode number. The new file exists before the old one is
    // replaced, so it cannot have been given the same number.
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed over the old one";
    EXPECT_EQ(contentOf(path), "one WORD");
}

TEST_F(TextEditForm, AWindowOnAReadOnlyCopyCannotSave)
{
    const std::string path = file("a word");
    TTextFileEditForm form("file.txt", QString::fromStdString(path), true);
    EXPECT_FALSE(form.saveAction->isEnabled());
    EXPECT_TRUE(form.memo->isReadOnly());
    // save() must refuse by itself, since it can be called without going through the disabled
    // action.
    EXPECT_FALSE(form.save());
    EXPECT_EQ(contentOf(path), "a word");
}

TEST_F(TextEditForm, AFileTheWidgetCannotKeepOpensReadOnlySayingWhy)
{
    // The first text needs its length, 6 + 1 + 10 = 17 bytes, or the string would end at the NUL.
    // Qt's text document uses the paragraph separator to end its own blocks, and the sign for CR
    // stands for a stray CR in the memo, so neither could be told apart when saving.
    const struct {
        const char* name;
        std::string original;
    } cases[] = {
        {"a NUL byte", std::string("before\0after word", 17)},
        {"a paragraph separator", "before\xe2\x80\xa9" "after word"},
        {"the sign that shows a stray CR", "before\xe2\x90\x8d" "after word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user.seen.clear();
        const std::string path = file(c.original);
        TTextFileEditForm form("file.txt", QString::fromStdString(path), false);
        EXPECT_TRUE(form.isReadOnly());
        EXPECT_FALSE(form.saveAction->isEnabled());
        EXPECT_EQ(user.seen, std::vector<std::string>{"box: The file holds characters this editor cannot keep (such "
                                                      "as NUL bytes): it is opened read-only. [Warning]"});
        EXPECT_FALSE(form.save());
        // The bytes must be as they were, including the part after the character that cannot be
        // kept.
        EXPECT_EQ(contentOf(path), c.original);
    }
}

TEST_F(TextEditForm, ACharacterWindows1252CannotWriteIsRefusedNotReplaced)
{
    // A lone e9 byte at the end is not valid UTF-8, so the file is taken as Windows-1252. The
    // infinity sign typed below has no code there, and the save must fail as a whole without
    // writing a substitute.
    const std::string path = file("word \xe9");
    TTextFileEditForm form("file.txt", QString::fromStdString(path), false);
    replaceWord(*form.memo, "word", QString::fromUtf8("\xe2\x88\x9e"));
    EXPECT_FALSE(form.save());
    EXPECT_TRUE(form.isModified());
    EXPECT_EQ(contentOf(path), "word \xe9");
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0], "box: The text holds characters that Windows-1252 cannot write. [Error]");
}

TEST_F(TextEditForm, ClosingAChangedWindowAsksFirst)
{
    const struct {
        const char* name;
        int answer;
        bool closed;
        std::string content;
    } cases[] = {
        {"Cancel keeps it", frond::mrCancel, false, "a word"},
        {"No discards", frond::mrNo, true, "a word"},
        {"Yes saves", frond::mrYes, true, "a WORD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("a word");
        std::vector<std::string> asked;
        // Answers the question in place of the user and notes its text, caption and button set, so
        // one comparison also shows that it was asked exactly once.
        const frond::MessageBoxHandlerInstaller boxes{[&](const frond::MessageBoxRequest& request) {
            asked.push_back(request.text.toStdString() + " [" + request.caption.toStdString() + "] " +
                            std::to_string(request.buttons));
            return c.answer;
        }};
        // The pointer turns null when the window is destroyed, which is how the test learns
        // whether closing really ended it.
        QPointer<TTextFileEditForm> form = new TTextFileEditForm("file.txt", QString::fromStdString(path), false);
        form->show();
        replaceWord(*form->memo, "word", "WORD");
        form->close();
        EXPECT_EQ(asked, std::vector<std::string>{"Data changed. Want to save? [Warning] " +
                                                  std::to_string(frond::buttonYes | frond::buttonNo |
                                                                 frond::buttonCancel)});
        // Closing only schedules the deletion. No event loop runs here, so the pending delete
        // events are delivered by hand before the pointer is looked at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form.isNull(), c.closed);
        EXPECT_EQ(contentOf(path), c.content);
        // After Cancel the window still exists and is freed here; in the other cases the pointer
        // is null and the delete does nothing.
        delete form.data();
    }
}

TEST_F(TextEditForm, AnUnchangedWindowClosesWithoutAQuestion)
{
    const std::string path = file("a word");
    QPointer<TTextFileEditForm> form = new TTextFileEditForm("file.txt", QString::fromStdString(path), false);
    form->show();
    form->close();
    // As above, the scheduled deletion has to be delivered before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(user.seen.empty());
}

TEST_F(TextEditForm, ASaveIntoAReadOnlyFolderShowsTheFailureAndStaysModified)
{
    const std::string path = file("a word");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The file itself stays writable, but the safe save must create a new file beside it, which a
    // folder without write permission forbids. The mode is set after the file is written, as the
    // folder would otherwise refuse that too.
    ASSERT_EQ(::chmod(folder.root.c_str(), 0555), 0);
    // Permission bits do not hold back root, so the save must run as an ordinary user for the
    // failure to occur at all.
    asOrdinaryUser([&] {
        ScriptedUser child;
        TTextFileEditForm form("file.txt", QString::fromStdString(path), false);
        replaceWord(*form.memo, "word", "WORD");
        EXPECT_FALSE(form.save());
        EXPECT_TRUE(form.isModified());
        ASSERT_EQ(child.seen.size(), 1u);
        // Only the start is compared, as the message goes on after the path with text the test
        // does not fix.
        EXPECT_EQ(child.seen[0].rfind("box: File Open For Write Failed: " + path, 0), 0u) << child.seen[0];
        EXPECT_NE(child.seen[0].find("[Error]"), std::string::npos);
    });
    ::chmod(folder.root.c_str(), 0755);
    EXPECT_EQ(contentOf(path), "a word");
}

} // namespace
