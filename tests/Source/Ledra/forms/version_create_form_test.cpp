// The version dialog offscreen: its controls, Browse through the open-file chooser
// with the settings its caller gave, and OK and Cancel; where it and the target browse
// dialog open; and what a failing handler of a form shows (showingFailure).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "frond/modal_dialogs.h"
#include "frond/silent_abort.h"
#include "qor/exceptions.h"
#include "tests/support/scripted_chooser.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }

TEST(VersionCreateForm, BrowseStartsWhereTheCallerSaysAndOnlyAChoiceChangesThePath)
{
    TVersionCreateForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Create Version");
    EXPECT_EQ(form.LabelFile->text().toStdString(), "File");
    EXPECT_EQ(form.LabelDescription->text().toStdString(), "Description");
    EXPECT_EQ(form.ButtonBrowseFile->text().toStdString(), "Browse...");
    EXPECT_EQ(form.ButtonOK->text().toStdString(), "OK");
    EXPECT_TRUE(form.ButtonOK->isDefault());
    EXPECT_EQ(form.ButtonCancel->text().toStdString(), "Cancel");

    // Answers for the open-file dialog and records the folder and file name each call was given.
    // Its answer is empty at first, which stands for Cancel.
    ScriptedOpenFileChooser chooser;
    form.OpenDialog.InitialDir = QStringLiteral("/work/local/");
    form.OpenDialog.FileName = QStringLiteral("/work/local/Offer.doc");
    form.EditFilePath->setText(QStringLiteral("/work/local/Offer.doc"));
    form.ButtonBrowseFile->click(); // Cancel
    EXPECT_EQ(text(form.EditFilePath), "/work/local/Offer.doc");
    chooser.answer = "/elsewhere/Offer v2.doc";
    form.ButtonBrowseFile->click();
    EXPECT_EQ(text(form.EditFilePath), "/elsewhere/Offer v2.doc");
    // A third click only to record what is proposed after a choice. The chosen file replaces the
    // proposal, while the start folder stays the caller's "/work/local/" although the file lies
    // elsewhere.
    form.ButtonBrowseFile->click();
    EXPECT_EQ(chooser.starts, (std::vector<std::string>{"/work/local/", "/work/local/", "/work/local/"}));
    EXPECT_EQ(chooser.proposals, (std::vector<std::string>{"/work/local/Offer.doc", "/work/local/Offer.doc",
                                                           "/elsewhere/Offer v2.doc"}))
        << "a chosen file is the next proposal";

    for (QPushButton* button : {form.ButtonOK, form.ButtonCancel}) {
        // showModal returns only when the dialog ends, so the typing and the click are queued
        // first and run inside its event loop. The captured references stay valid, as the timer
        // fires before showModal returns.
        QTimer::singleShot(0, &form, [&] {
            form.MemoDescription->setPlainText(QStringLiteral("typed"));
            button->click();
        });
        EXPECT_EQ(frond::showModal(form), button == form.ButtonOK ? frond::mrOk : frond::mrCancel);
        // The same form is shown twice, so its text outlives both OK and Cancel; a caller that
        // reuses the form has to empty it.
        EXPECT_EQ(form.MemoDescription->toPlainText().toStdString(), "typed") << "the dialog clears nothing";
    }
}

TEST(VersionCreateForm, TheDialogsOpenCentredOnTheMainWindow)
{
    QMainWindow main;
    main.setGeometry(40, 60, 900, 700);
    main.show();
    // Neither dialog is given the main window as a parent, so each has to find it when it is
    // shown.
    TVersionCreateForm version;
    TTargetBrowseForm target;
    // The casts give the list one element type, as the two forms are different classes.
    for (QDialog* form : {static_cast<QDialog*>(&version), static_cast<QDialog*>(&target)}) {
        SCOPED_TRACE(form->windowTitle().toStdString());
        for (const QPoint mainAt : {QPoint(40, 60), QPoint(200, 100)}) { // again after the main window moved
            main.move(mainAt);
            QPoint centre;
            // The place is measured inside the modal loop, while the dialog is on the screen;
            // reject then ends the loop so that showModal returns.
            QTimer::singleShot(0, form, [&] {
                centre = form->frameGeometry().center();
                form->reject();
            });
            frond::showModal(*form);
            // QRect's centre is rounded to whole pixels: a width of 900 from x = 40 spans 40 to
            // 939 and gives 489, not 489.5. One pixel in x and y together is therefore allowed.
            EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 1);
        }
    }
}

// No failure of a handler goes on into Qt's event loop: the library's are shown in an
// error box, every other one in the application's exception box, the silent abort
// nowhere.
TEST(ShowingFailure, EveryFailureOfAHandlerEndsInABox)
{
    // The exception box takes its title from this name, so the expected texts below depend on it.
    QApplication::setApplicationDisplayName(QStringLiteral("Ledra Manager"));
    // Each expected entry reads "box: text [title]"; an empty list means that no box may appear.
    // The title tells the two kinds of box apart, "Error" for the library's failures and the
    // application's name for the others.
    const struct {
        const char* name;
        std::function<void()> handler;
        std::vector<std::string> shown;
    } cases[] = {
        {"no failure", [] {}, {}},
        {"a library failure", [] { throw qor::BadKeyError(); }, {"box: Bad Key [Error]"}},
        {"another std::exception", [] { throw std::runtime_error("Disk full"); }, {"box: Disk full [Ledra Manager]"}},
        {"anything else", [] { throw 42; }, {"box: Unkown Error [Ledra Manager]"}},
        {"the silent abort", [] { throw frond::SilentAbort("Canceled"); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new one for each case, so that seen holds the boxes of this handler alone.
        ScriptedUser user;
        EXPECT_NO_THROW(showingFailure(c.handler));
        EXPECT_EQ(user.seen, c.shown);
    }
}

} // namespace
