// The login, password and change-password forms, offscreen: their controls, what they
// reset when shown, and the hooks they serve as.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/forms/change_password_form.h"
#include "Source/Ledra/forms/login_form.h"
#include "Source/Ledra/forms/password_form.h"
#include "frond/modal_dialogs.h"
#include "tests/support/scripted_user.h"

namespace {

using qor_test::ScriptedUser;

// Gives the texts of the labels at any depth below the form, sorted, so a test compares which
// labels there are and not the order they were created in. Button captions are not among them.
std::vector<std::string> labelsOf(const QWidget& form)
{
    std::vector<std::string> labels;
    for (const QLabel* label : form.findChildren<QLabel*>())
        labels.push_back(label->text().toStdString());
    std::sort(labels.begin(), labels.end());
    return labels;
}

// Once the dialog shows, does what the user does.
void whenShown(QWidget& form, std::function<void()> user)
{
    // The timer fires only once an event loop runs, so whenShown has to come before the call that
    // opens the dialog and blocks. The function is copied because whenShown has returned by then.
    // What the tests' lambdas capture by reference still lives, since the dialog call returns in
    // the same scope.
    QTimer::singleShot(0, &form, [&form, user] {
        EXPECT_TRUE(form.isVisible());
        user();
    });
}

TEST(LoginForm, AsksForNameAndPasswordAndHandsThemOver)
{
    TLoginForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Login");
    EXPECT_EQ(labelsOf(form), (std::vector<std::string>{"Password", "Username"}));
    EXPECT_EQ(form.EditPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.ButtonOK->isDefault());
    // Takes the current hook before useAsLoginDialog replaces it. Being declared after the form,
    // it is destroyed first, so the hook no longer leads to the form when the form goes.
    const frond::LoginDialogInstaller restored{frond::services::loginDialog().get()}; // comes back at the end
    useAsLoginDialog(form);

    // The password starts with a value of its own, so that the checks after Cancel tell
    // credentials left alone from credentials emptied or overwritten.
    frond::Credentials typed{QString(), QStringLiteral("before")};
    whenShown(form, [&] {
        EXPECT_EQ(form.windowTitle().toStdString(), "Login to Ledra Manager");
        // focusWidget is asked of the form because it answers even while the form is not the
        // active window, which matters offscreen.
        EXPECT_EQ(form.focusWidget(), form.EditUserName);
        QTest::keyClicks(form.EditUserName, QStringLiteral("anna"));
        QTest::keyClicks(form.EditPassword, QStringLiteral("secret"));
        form.ButtonCancel->click();
    });
    EXPECT_EQ(frond::loginDialog(QStringLiteral("Login to Ledra Manager"), typed), frond::mrCancel);
    EXPECT_EQ(typed.userName.toStdString(), "");
    EXPECT_EQ(typed.password.toStdString(), "before");

    // The user name stays, the password is gone; Enter is OK.
    typed = {};
    // The credentials passed in are empty here, so "anna" can come only from the form's own field,
    // left from the cancelled round. An empty user name does not overwrite it.
    whenShown(form, [&] {
        EXPECT_EQ(form.EditUserName->text().toStdString(), "anna");
        EXPECT_EQ(form.EditPassword->text().toStdString(), "");
        QTest::keyClicks(form.EditPassword, QStringLiteral("secret"));
        QTest::keyClick(form.EditPassword, Qt::Key_Return);
    });
    EXPECT_EQ(frond::loginDialog(QStringLiteral("Login to Ledra Manager"), typed), frond::mrOk);
    EXPECT_EQ(typed.userName.toStdString(), "anna");
    EXPECT_EQ(typed.password.toStdString(), "secret");
    // The field is emptied only after its text was handed over: typed holds "secret" while the
    // edit holds nothing.
    EXPECT_EQ(form.EditPassword->text().toStdString(), "");

    // Escape is Cancel; the password typed is gone again.
    whenShown(form, [&] {
        // typed still carries "secret" from the accepted round, yet the field starts empty. The
        // remembered login further down, whose third value is true, does get its password shown.
        EXPECT_EQ(form.EditPassword->text().toStdString(), "");
        QTest::keyClicks(form.EditPassword, QStringLiteral("other"));
        QTest::keyClick(form.EditPassword, Qt::Key_Escape);
    });
    EXPECT_EQ(frond::loginDialog(QStringLiteral("Login to Ledra Manager"), typed), frond::mrCancel);
    // "secret" is the result of the round before; "other" never reaches the caller.
    EXPECT_EQ(typed.password.toStdString(), "secret");
    EXPECT_EQ(form.EditPassword->text().toStdString(), "");

    // An offered login (a remembered one) fills both fields; its password is gone after.
    frond::Credentials remembered{QStringLiteral("bert"), QStringLiteral("kept"), true};
    whenShown(form, [&] {
        EXPECT_EQ(form.EditUserName->text().toStdString(), "bert");
        EXPECT_EQ(form.EditPassword->text().toStdString(), "kept");
        form.ButtonOK->click();
    });
    EXPECT_EQ(frond::loginDialog(QStringLiteral("Login to main"), remembered), frond::mrOk);
    EXPECT_EQ(remembered.password.toStdString(), "kept");
    EXPECT_EQ(form.EditPassword->text().toStdString(), "");

    // A given name replaces the one typed last.
    typed = {QStringLiteral("ledra_admin"), QString()};
    // The field holds "bert" from the round before, so this shows that a name that is not empty
    // wins over the kept one.
    whenShown(form, [&] {
        EXPECT_EQ(form.EditUserName->text().toStdString(), "ledra_admin");
        form.ButtonCancel->click();
    });
    EXPECT_EQ(frond::loginDialog(QStringLiteral("Login to PGALIAS"), typed), frond::mrCancel);
}

TEST(PasswordForm, StartsEmptyEveryTime)
{
    TPasswordForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Password");
    EXPECT_EQ(labelsOf(form), std::vector<std::string>{"Password"});
    EXPECT_EQ(form.EditPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.ButtonOK->isDefault());
    // Declared after the form for the same reason as in the login test: the earlier hook is back
    // before the form is destroyed.
    const frond::PasswordDialogInstaller restored{frond::services::passwordDialog().get()}; // comes back at the end
    useAsPasswordDialog(form);
    // The second round is the one that proves the reset: it must find an empty field although
    // "first" was typed and accepted before.
    for (const char* text : {"first", "second"}) {
        QString password;
        whenShown(form, [&] {
            EXPECT_EQ(form.EditPassword->text().toStdString(), "");
            EXPECT_EQ(form.focusWidget(), form.EditPassword);
            QTest::keyClicks(form.EditPassword, QString::fromLatin1(text));
            form.ButtonOK->click();
        });
        EXPECT_EQ(frond::passwordDialog(password), frond::mrOk);
        EXPECT_EQ(password.toStdString(), text);
    }
}

TEST(ChangePasswordForm, DifferentNewPasswordsKeepTheDialogOpen)
{
    TChangePasswordForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Change Password");
    EXPECT_EQ(labelsOf(form), (std::vector<std::string>{"New Password", "Old Password", "Re-Type"}));
    for (QLineEdit* edit : {form.EditOldPassword, form.EditNewPassword, form.EditNewPassword2})
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // Records the message box in seen and answers it. Without it the box opened by the first OK
    // would wait for a click inside the modal dialog.
    ScriptedUser user;
    form.EditOldPassword->setText(QStringLiteral("stale"));
    whenShown(form, [&] {
        EXPECT_EQ(form.EditOldPassword->text().toStdString(), "") << "emptied when shown";
        EXPECT_EQ(form.focusWidget(), form.EditOldPassword);
        // The old password stays empty in this round, and the second OK still closes the dialog:
        // only the two new entries have to agree.
        QTest::keyClicks(form.EditNewPassword, QStringLiteral("one"));
        QTest::keyClicks(form.EditNewPassword2, QStringLiteral("two"));
        form.ButtonOK->click();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(user.seen, std::vector<std::string>{"box: Passwords differ [Error]"});
        form.EditNewPassword2->setText(QStringLiteral("one"));
        // With "one" in both fields OK ends the dialog. If it did not, showModal below would not
        // return.
        form.ButtonOK->click();
    });
    EXPECT_EQ(frond::showModal(form), frond::mrOk);
    // Still the single box from the first OK; the accepted one showed none.
    EXPECT_EQ(user.seen.size(), 1u);
}

} // namespace
