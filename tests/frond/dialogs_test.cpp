/*
 * Checks the modal dialog functions in two ways: with scripted hooks that answer in a dialog's
 * place, and with the standard Qt dialogs, which are driven while they are open. An installer is a
 * scoped object, so a hook lasts as long as the variable holding it, and the tests that expect
 * Cancel rely on none being left installed. A standard dialog blocks its caller, so each test
 * queues a timer first that inspects and closes the dialog from inside its event loop. The worker
 * thread tests keep an event loop running on the test's own thread, where the workers' requests
 * are answered, and read the results after joining.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <QDir>
#include <QFileDialog>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "frond/dialogs.h"
#include "frond/modal_dialogs.h"
#include "tests/qor/support.h"

namespace {

using frond::MessageBoxRequest;
using ScriptedBoxes = frond::MessageBoxHandlerInstaller;

// Without an installed hook nobody can answer: each dialog ends as Cancel would, and
// leaves what it would fill as it was.
TEST(Dialogs, WithoutAHookEveryDialogAnswersCancel)
{
    EXPECT_EQ(frond::messageBox({"Text", "Caption", frond::buttonOk, frond::BoxIcon::error}), frond::mrCancel);
    EXPECT_FALSE(frond::askYesNo("Replace it?", "Ledra"));
    // One string goes through all three choosers, so the single check at the end shows that none
    // of them wrote to it.
    QString chosen = QStringLiteral("kept");
    EXPECT_FALSE(frond::selectDirectory(nullptr, QStringLiteral("/tmp"), chosen));
    EXPECT_FALSE(frond::selectOpenFile(nullptr, QStringLiteral("/tmp"), QStringLiteral("/tmp/a.txt"), chosen));
    EXPECT_FALSE(frond::selectSaveFile(nullptr, QStringLiteral("/tmp"), QStringLiteral("a.txt"), chosen));
    EXPECT_EQ(chosen.toStdString(), "kept");
}

// An installer puts back what it replaced, nested ones in their order.
TEST(Dialogs, AnInstallerRestoresTheHookItReplaced)
{
    {
        ScriptedBoxes outer([](const MessageBoxRequest&) { return frond::mrYes; });
        {
            // Leaving this block destroys the inner installer, which puts the outer hook back, so
            // the next call answers mrYes again.
            ScriptedBoxes inner([](const MessageBoxRequest&) { return frond::mrNo; });
            EXPECT_EQ(frond::messageBox({}), frond::mrNo);
        }
        EXPECT_EQ(frond::messageBox({}), frond::mrYes);
        {
            // The scripted hook is installed on top of the standard one, so no real box opens
            // here. Destruction runs in reverse order of declaration: the scripted installer goes
            // first, then the standard one, and the mrYes after the block shows that both steps
            // led back to the outer hook.
            const frond::StandardDialogs standard;
            const ScriptedBoxes scripted([](const MessageBoxRequest&) { return frond::mrOk; });
            EXPECT_EQ(frond::messageBox({}), frond::mrOk);
        }
        EXPECT_EQ(frond::messageBox({}), frond::mrYes);
    }
    // The outermost installer is gone as well, so the call is back to the answer given without a
    // hook.
    EXPECT_EQ(frond::messageBox({}), frond::mrCancel);
    {
        // The answer is built from the start folder, so "/tmp/sub" shows both that the start
        // folder reached the hook and that the hook's text came back to the caller.
        const frond::DirectoryChooserInstaller chooser([](QWidget*, const QString& start, QString& chosen) {
            chosen = start + QStringLiteral("/sub");
            return true;
        });
        QString chosen;
        EXPECT_TRUE(frond::selectDirectory(nullptr, QStringLiteral("/tmp"), chosen));
        EXPECT_EQ(chosen.toStdString(), "/tmp/sub");
    }
    QString chosen;
    EXPECT_FALSE(frond::selectDirectory(nullptr, QStringLiteral("/tmp"), chosen));
}

// Answers askYesNo from a script and compares the request it builds with the arguments it was
// given.
TEST(MessageBox, TheHandlerAnswersInTheBoxsPlace)
{
    MessageBoxRequest seen;
    // Captured by reference, so the later change to mrYes alters the installed handler's answer
    // without installing another one.
    int answer = frond::mrNo;
    ScriptedBoxes boxes([&](const MessageBoxRequest& request) {
        // Stores the request outside the handler, so that it can be examined after the call has
        // returned.
        seen = request;
        return answer;
    });
    EXPECT_FALSE(frond::askYesNo("Stop Import", "Stop", frond::BoxIcon::error));
    EXPECT_EQ(seen.text.toStdString(), "Stop Import");
    EXPECT_EQ(seen.caption.toStdString(), "Stop");
    EXPECT_EQ(seen.buttons, frond::buttonYes | frond::buttonNo);
    EXPECT_EQ(seen.icon, frond::BoxIcon::error);
    answer = frond::mrYes;
    EXPECT_TRUE(frond::askYesNo("Replace it?", "Ledra"));
    // No icon was passed this time, so this is the default; the first call's error icon was
    // replaced when the handler ran again.
    EXPECT_EQ(seen.icon, frond::BoxIcon::question);
}

// Asks from a second thread while this one runs an event loop. The worker waits in messageBox for
// its answer, and the handler notes which thread it runs on.
TEST(MessageBox, AWorkerThreadsQuestionIsAnsweredOnTheGuiThread)
{
    std::atomic<bool> answeredOnGuiThread{false};
    ScriptedBoxes boxes([&](const MessageBoxRequest&) {
        answeredOnGuiThread = QThread::currentThread() == qApp->thread();
        return frond::mrYes;
    });
    // Starts at mrNone, so a worker that never got an answer can't be mistaken for one that got
    // mrYes.
    std::atomic<int> result{frond::mrNone};
    QEventLoop loop;
    std::thread worker([&] {
        result = frond::messageBox({"Go on?", "Ledra", frond::buttonYes | frond::buttonNo, frond::BoxIcon::question});
        // Queued, so that quit runs in the thread that owns the loop, and only once that loop
        // handles events. A direct call made before exec had started would have no effect.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a hang fails below, not forever
    loop.exec();
    // The worker uses the loop and the locals by reference, so it must finish before they go; a
    // std::thread destroyed while still joinable would also end the program.
    worker.join();
    EXPECT_EQ(result, frond::mrYes);
    EXPECT_TRUE(answeredOnGuiThread);
}

// The standard box: each button ends it with its own modal result.
TEST(MessageBox, TheStandardBoxEndsWithTheButtonClicked)
{
    const frond::StandardDialogs standard;
    const struct {
        int buttons;
        QMessageBox::StandardButton click;
        int result;
    } cases[] = {
        {frond::buttonOk, QMessageBox::Ok, frond::mrOk},
        {frond::buttonYes | frond::buttonNo, QMessageBox::Yes, frond::mrYes},
        {frond::buttonYes | frond::buttonNo, QMessageBox::No, frond::mrNo},
        {frond::buttonOk | frond::buttonCancel, QMessageBox::Cancel, frond::mrCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        QString caption;
        int buttonCount = 0;
        // Must be queued before messageBox is called, because that call returns only when the box
        // is closed. The timer fires in the box's own event loop, when the box is the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            buttonCount = static_cast<int>(box->buttons().size());
            // Clicking is what ends the box and lets the blocked messageBox call return, so
            // everything to be recorded is read before it.
            box->button(c.click)->click();
        });
        EXPECT_EQ(frond::messageBox({"Text", "Caption", c.buttons, frond::BoxIcon::warning}), c.result);
        EXPECT_EQ(caption.toStdString(), "Caption");
        // Shows that no extra button is added: buttonOk alone gives 1, and the three combined
        // masks, such as buttonYes | buttonNo, give 2.
        EXPECT_EQ(buttonCount, c.buttons == frond::buttonOk ? 1 : 2);
    }
}

// The standard open-file chooser: it opens in the start folder with the proposed file
// selected, OK gives the chosen file's full path, Cancel nothing, and the working
// directory stays where it was.
TEST(OpenFileChooser, TheStandardDialogStartsInTheFolderWithTheProposalSelected)
{
    const frond::StandardDialogs standard;
    qor_test::TempFolder folder;
    // The file has to exist, since a dialog in ExistingFile mode does not accept a name it can't
    // find.
    qor_test::writeBytes(folder / "offer.doc", "v1");
    const QString start = QString::fromStdString(folder / "");
    const QString startedIn = QDir::currentPath();
    const struct {
        const char* name;
        // Either a full path or a bare name. The bare "offer.doc" is looked up in the start
        // folder, so both forms expect the same selected path.
        QString proposed;
        bool ok;
        std::string selected; // what the dialog shows selected
        bool answered;
    } cases[] = {
        {"OK on the proposed path", QString::fromStdString(folder / "offer.doc"), true, folder / "offer.doc", true},
        {"OK on a proposed name", QStringLiteral("offer.doc"), true, folder / "offer.doc", true},
        {"Cancel", QString::fromStdString(folder / "offer.doc"), false, folder / "offer.doc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string directory;
        std::string selected;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(dialog->windowTitle().toStdString(), "Open");
            directory = dialog->directory().absolutePath().toStdString();
            // Taking the first element of an empty list is not allowed; with nothing selected the
            // string stays empty and the comparison after the call fails.
            if (!dialog->selectedFiles().isEmpty())
                selected = dialog->selectedFiles().constFirst().toStdString();
            QDialog* box = dialog; // QFileDialog hides accept
            c.ok ? box->accept() : box->reject();
        });
        // A marker value: OK must replace it with the full path, while Cancel must leave "kept" in
        // place.
        QString chosen = QStringLiteral("kept");
        EXPECT_EQ(frond::selectOpenFile(nullptr, start, c.proposed, chosen), c.answered);
        EXPECT_EQ(directory, folder.root);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(chosen.toStdString(), c.answered ? c.selected : "kept");
        // A file dialog can change the process's working directory as the user browses, which
        // would alter the meaning of relative paths elsewhere.
        EXPECT_EQ(QDir::currentPath(), startedIn);
    }
}

// The standard save-file chooser: it opens in the start folder with the proposed name
// filled in, OK gives the full path of a file that need not exist, Cancel nothing.
TEST(SaveFileChooser, TheStandardDialogStartsInTheFolderWithTheProposalFilledIn)
{
    const frond::StandardDialogs standard;
    qor_test::TempFolder folder;
    const QString start = QString::fromStdString(folder / "");
    const struct {
        const char* name;
        bool ok;
        bool answered;
    } cases[] = {
        {"OK", true, true},
        {"Cancel", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string directory;
        // Runs inside the open dialog, as in the open-file test. It selects nothing itself, so the
        // path returned on OK comes from the proposed name alone.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog->windowTitle().toStdString(), "Save As");
            directory = dialog->directory().absolutePath().toStdString();
            QDialog* box = dialog;
            c.ok ? box->accept() : box->reject();
        });
        QString chosen = QStringLiteral("kept");
        // The bare proposal is joined to the start folder: "Offer.doc" comes back as the full path
        // in the temporary folder, though no such file exists there.
        EXPECT_EQ(frond::selectSaveFile(nullptr, start, QStringLiteral("Offer.doc"), chosen), c.answered);
        EXPECT_EQ(directory, folder.root);
        EXPECT_EQ(chosen.toStdString(), c.answered ? folder / "Offer.doc" : "kept");
        EXPECT_FALSE(qor_test::onDisk(folder / "Offer.doc")) << "the chooser writes nothing";
    }
}

// With options, for either chooser: the title and the filter entries shown, the
// preselected entry selected, and on OK the entry the user chose; Cancel leaves the
// options as they were.
TEST(FileChoosers, TheStandardDialogsShowTheTitleAndFiltersAndAnswerTheChosenEntry)
{
    const frond::StandardDialogs standard;
    qor_test::TempFolder folder;
    // The open chooser takes an existing file; the save chooser would ask before
    // writing over one.
    qor_test::writeBytes(folder / "opened.wmf", "an existing file");
    const QString start = QString::fromStdString(folder / "");
    const struct {
        const char* name;
        bool ok;
        int picked; // the entry the user selects
        // The index expected in the options afterwards. They start at 1, so OK on entry 0 gives 0,
        // while Cancel after picking entry 0 still gives 1.
        int answered;
    } cases[] = {
        {"OK with the first entry", true, 0, 0},
        {"OK with the preselected one", true, 1, 1},
        {"Cancel", false, 0, 1},
    };
    // Runs the three cases for each chooser, six dialogs in all, with the same expectations for
    // both.
    for (const bool open : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(open ? "open: " : "save: ") + c.name);
            std::string title;
            std::string preselected;
            QStringList filters;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                title = dialog->windowTitle().toStdString();
                filters = dialog->nameFilters();
                // Read before the next line selects another entry, or the preselection would be
                // lost.
                preselected = dialog->selectedNameFilter().toStdString();
                // value() gives an empty string for an index out of range, so a dialog showing too
                // few filters fails the comparisons below and does not crash here.
                dialog->selectNameFilter(filters.value(c.picked));
                // Typed after the entry was chosen, which would change the extension of a
                // name typed before.
                dialog->selectFile(QString::fromLatin1(open ? "opened.wmf" : "chart.wmf"));
                QDialog* box = dialog;
                c.ok ? box->accept() : box->reject();
            });
            // Built anew for each run, because OK writes the chosen index into it. The final 1
            // preselects the second entry, the PDF one.
            frond::FileChooserOptions options{QStringLiteral("Save Chart"),
                                              {QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("PDF (*.pdf)")}, 1};
            QString chosen;
            // The proposal is empty, so the name in the answer can only be the one entered by the
            // timer's selectFile call.
            EXPECT_EQ(open ? frond::selectOpenFile(nullptr, start, QString(), chosen, options)
                           : frond::selectSaveFile(nullptr, start, QString(), chosen, options),
                      c.ok);
            EXPECT_EQ(title, "Save Chart");
            EXPECT_EQ(filters, (QStringList{"Bitmaps (*.bmp)", "PDF (*.pdf)"}));
            EXPECT_EQ(preselected, "PDF (*.pdf)");
            EXPECT_EQ(options.chosenFilter, c.answered);
            if (c.ok) {
                // With the "*.bmp" entry chosen, "chart.wmf" must still come back as "chart.wmf".
                EXPECT_EQ(chosen.toStdString(), folder / (open ? "opened.wmf" : "chart.wmf"))
                    << "the name as entered, no extension added";
            }
        }
    }
}

} // namespace

namespace {

// Both dialogs end as Cancel without a hook, and the prefilled values show that the caller's data
// is not cleared.
TEST(LoginAndPasswordDialogs, WithoutAnInstalledDialogNobodyAnswers)
{
    frond::Credentials typed{QStringLiteral("kept"), QStringLiteral("kept")};
    EXPECT_EQ(frond::loginDialog(QStringLiteral("Login to Ledra Manager"), typed), frond::mrCancel);
    EXPECT_EQ(typed.userName.toStdString(), "kept");
    QString password = QStringLiteral("kept");
    EXPECT_EQ(frond::passwordDialog(password), frond::mrCancel);
    EXPECT_EQ(password.toStdString(), "kept");
}

// A worker's request is answered on the GUI thread, as the boxes are.
TEST(LoginAndPasswordDialogs, AWorkersRequestIsAnsweredOnTheGuiThread)
{
    std::atomic<int> onGuiThread{0};
    const frond::LoginDialogInstaller login([&](const QString& caption, frond::Credentials& typed) {
        // The comparison adds 1 when true, so the final count of 2 needs both handlers to have run
        // on the GUI thread.
        onGuiThread += QThread::currentThread() == qApp->thread();
        // Returns the caption as the user name, which lets the check at the end show that the
        // caption reached the handler.
        typed = {caption, QStringLiteral("pw")};
        return frond::mrOk;
    });
    const frond::PasswordDialogInstaller passwordDialog([&](QString& password) {
        onGuiThread += QThread::currentThread() == qApp->thread();
        password = QStringLiteral("key pw");
        return frond::mrOk;
    });
    // These need no atomics: they are read here only after join, which makes the writes made
    // before it visible.
    frond::Credentials typed;
    QString password;
    int results[2] = {frond::mrNone, frond::mrNone};
    QEventLoop loop;
    std::thread worker([&] {
        // The two requests run one after the other; the password is asked for only once the login
        // call has returned.
        results[0] = frond::loginDialog(QStringLiteral("caption"), typed);
        results[1] = frond::passwordDialog(password);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_EQ(results[0], frond::mrOk);
    EXPECT_EQ(results[1], frond::mrOk);
    EXPECT_EQ(onGuiThread, 2);
    EXPECT_EQ(typed.userName.toStdString(), "caption");
    EXPECT_EQ(typed.password.toStdString(), "pw");
    EXPECT_EQ(password.toStdString(), "key pw");
}

// Covers both outcomes of runOnGuiThread: work that completes, and work that throws. The exception
// is raised on the GUI thread but has to reach the worker that asked for the work.
TEST(GuiThreadWork, AWorkersWorkRunsOnTheGuiThreadAndItsFailureComesBack)
{
    bool ranOnGuiThread = false;
    std::string failure;
    QEventLoop loop;
    std::thread worker([&] {
        frond::runOnGuiThread([&] { ranOnGuiThread = QThread::currentThread() == qApp->thread(); });
        // Caught inside the worker, since an exception leaving a thread's function ends the
        // program. Catching std::runtime_error also checks that the type survives the crossing,
        // not just the message.
        try {
            frond::runOnGuiThread([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_TRUE(ranOnGuiThread);
    // An empty string here would mean that the exception never came back to the worker.
    EXPECT_EQ(failure, "refused");
}

} // namespace
