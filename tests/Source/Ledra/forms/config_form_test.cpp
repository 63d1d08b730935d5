// The Configure dialog, offscreen: its controls, the folder buttons with a scripted
// directory chooser and with the directory selector where none is scripted, and the
// Configure command storing on OK only, and only with the right to.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/forms/config_form.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/proxy_settings.h"
#include "frond/dialogs.h"
#include "frond/directory_selector.h"
#include "frond/modal_dialogs.h"
#include "qor/net/proxy.h"
#include "tests/qor/support.h"
#include "tests/support/repository_databases.h"
#include "tests/support/scripted_chooser.h"
#include "tests/support/service_guards.h"

namespace {

using namespace qor_test;

// The dialog is built but not shown here, so these texts, parents and ranges must hold from the
// constructor on, before any settings are filled in.
TEST(ConfigForm, HasTheControlsOfTheSettings)
{
    // A dialog of this test's own, with no database behind it: what it shows comes from its
    // construction alone.
    TConfigForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Configure");
    std::vector<std::string> labels;
    for (const QLabel* label : form.findChildren<QLabel*>())
        labels.push_back(label->text().toStdString());
    // findChildren follows the order of the object tree, so the texts are sorted to keep the check
    // free of the layout. The expected list is in sorted order too and must name each label: one
    // label more or less fails the test.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"External Storage:", "No Proxy For", "Port", "Proxy Server", "Reports"}));
    EXPECT_EQ(form.GroupBoxNetwork->title().toStdString(), "Network");
    EXPECT_TRUE(form.GroupBoxNetwork->isAncestorOf(form.EditProxyServer));
    EXPECT_TRUE(form.GroupBoxNetwork->isAncestorOf(form.UpDownProxyPort));
    EXPECT_TRUE(form.GroupBoxNetwork->isAncestorOf(form.MemoNoProxy));
    EXPECT_EQ(form.ButtonOk->text().toStdString(), "OK");
    EXPECT_TRUE(form.ButtonOk->isDefault());
    EXPECT_EQ(form.ButtonCancel->text().toStdString(), "Cancel");

    EXPECT_EQ(form.UpDownProxyPort->minimum(), 0);
    EXPECT_EQ(form.UpDownProxyPort->maximum(), 32767);
    // Stops the test on null, since the lines after it read through the pointer. The text of this
    // field follows the value of UpDownProxyPort.
    ASSERT_NE(form.EditProxyPort, nullptr);
    EXPECT_EQ(form.EditProxyPort->text().toStdString(), "0");
    form.UpDownProxyPort->setValue(12345);
    EXPECT_EQ(form.EditProxyPort->text().toStdString(), "12345") << "no thousands separator";
    // A value beyond the maximum is not refused but cut to it: 40000 becomes 32767.
    form.UpDownProxyPort->setValue(40000);
    EXPECT_EQ(form.UpDownProxyPort->value(), 32767);
}

TEST(ConfigForm, TheFolderButtonsTakeTheChosenFolder)
{
    TConfigForm form;
    ScriptedChooser chooser;
    struct Button {
        QToolButton* button;
        QLineEdit* edit;
    };
    for (const Button& b : {Button{form.SpeedButtonExternalStorage, form.EditExternalStorage},
                            Button{form.SpeedButtonReports, form.EditReports}}) {
        // One chooser serves both buttons, so what it noted for the first is dropped; the list
        // checked at the end then holds just the two clicks of this round.
        chooser.starts.clear();
        b.edit->clear();
        chooser.answer = "/srv/chosen";
        b.button->click();
        EXPECT_EQ(b.edit->text().toStdString(), "/srv/chosen");
        chooser.answer = ""; // Cancel
        b.button->click();
        EXPECT_EQ(b.edit->text().toStdString(), "/srv/chosen");
        // The chooser starts at what the field holds when the button is clicked: empty at the
        // first click, the folder chosen before at the second. An empty answer leaves the field as
        // it was.
        EXPECT_EQ(chooser.starts, (std::vector<std::string>{"", "/srv/chosen"}));
    }
}

// Where no test scripts the chooser, the folder buttons show the directory selector.
TEST(ConfigForm, AFolderButtonShowsTheDirectorySelector)
{
    const frond::StandardDialogs standard;
    const qor_test::TempFolder folder;
    TConfigForm form;
    form.EditReports->setText(QString::fromStdString(folder.root));
    std::string shown;
    // Queued before the click because the click does not return until the selector is closed. The
    // timer fires in the selector's own event loop, where it is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* selector = dynamic_cast<frond::TDirectorySelector*>(QApplication::activeModalWidget());
        ASSERT_NE(selector, nullptr) << "no directory selector shown";
        // The texts are copied out before Cancel, so the check after the click needs no access to
        // the selector.
        shown = selector->windowTitle().toStdString() + ": " + selector->LabelDirectory->text().toStdString();
        selector->ButtonCancel->click();
    });
    form.SpeedButtonReports->click();
    // The selector opens at the folder the field already held.
    EXPECT_EQ(shown, "Directory Selector: " + folder.root);
}

// Fixture for the configure command. Each test gets its own settings module, dialog and folder,
// lets run() play the user, then compares what the database holds with stored() and what the
// network code was given with handedOver().
class ConfigureCommand : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        if (IsSkipped())
            return; // no PostgreSQL cluster in this run
        config.setDatabase(database);
        // Puts a known value in place, which handedOver() shows as "before:1 [before]". A test
        // that finds it unchanged knows that the command handed over nothing.
        handOverProxySettings("before", 1, "before");
    }

    // Declared ahead of the settings module and the dialog, these two are constructed before them
    // and destroyed after them.
    const qor_test::ScopedStorageRoot storageRootKept{""};
    const qor::net::ProxySettingsInstaller proxyKept{{}};

    // Runs the command; once the dialog shows, does what the user does and presses the
    // button.
    bool run(bool mayWrite, const std::function<void()>& user, QPushButton* press)
    {
        bool shown = false;
        // Must be queued before configure(), which blocks while the dialog is open. The user's
        // actions come before the press because the press ends the dialog.
        QTimer::singleShot(0, &form, [&] {
            shown = form.isVisible();
            user();
            press->click();
        });
        const bool stored = configure(form, config, mayWrite);
        EXPECT_TRUE(shown) << "the dialog was not shown";
        return stored;
    }

    // What the user types over each field's text.
    void typeEverything(const std::string& storage)
    {
        // Selecting the old text first makes the typed keys replace it. Keys are used rather than
        // setText because setText also changes a read-only field, while keys are ignored there;
        // the test without the right depends on that.
        for (QLineEdit* edit : {form.EditExternalStorage, form.EditReports, form.EditProxyServer})
            edit->selectAll();
        QTest::keyClicks(form.EditExternalStorage, QString::fromStdString(storage));
        QTest::keyClicks(form.EditReports, QStringLiteral("r"));
        QTest::keyClicks(form.EditProxyServer, QStringLiteral("cache.example.org"));
        form.UpDownProxyPort->selectAll();
        QTest::keyClicks(form.UpDownProxyPort, QStringLiteral("3128"));
        // Nothing is selected in the memo, so the keys are added at its caret. The expected texts
        // hold because the memo is empty when this runs.
        QTest::keyClicks(form.MemoNoProxy, QStringLiteral("A.com; b.org,,c"));
    }

    std::string stored()
    {
        TConfigDataModule reader;
        reader.setDatabase(database);
        return bytes(reader.getString("externalStorage", "<none>")) + "|" + bytes(reader.getString("reportPath", "<none>")) +
               "|" + bytes(reader.getString("proxyServer", "<none>")) + "|" +
               std::to_string(reader.getInteger("proxyPort", -1)) + "|" + bytes(reader.getString("noProxy", "<none>"));
    }

    // The proxy settings now in force as one line, such as "cache.example.org:3128
    // [a.com|b.org|c]", with the hosts in their order.
    static std::string handedOver()
    {
        const qor::net::ProxySettings settings = qor::net::proxySettings().get();
        std::string hosts;
        for (uint32_t i = 0; i < settings.noProxy.size(); ++i)
            hosts += (i ? "|" : "") + bytes(settings.noProxy[i]);
        return bytes(settings.proxyServer) + ":" + std::to_string(settings.proxyPort) + " [" + hosts + "]";
    }

    TConfigDataModule config;
    // The same dialog serves each run() of a test, so a later run shows whether the command fills
    // and unlocks the fields anew.
    TConfigForm form;
    TempFolder storage;
};

TEST_P(ConfigureCommand, FillsTheDialogWithTheDefaultsOfMissingEntries)
{
    // Cancel leaves the filled fields in the closed dialog, where they can still be read.
    run(true, [] {}, form.ButtonCancel);
    EXPECT_EQ(form.EditExternalStorage->text().toStdString(), "");
    EXPECT_EQ(form.EditReports->text().toStdString(), "reports/");
    EXPECT_EQ(form.EditProxyServer->text().toStdString(), "");
    EXPECT_EQ(form.EditProxyPort->text().toStdString(), "0");
    EXPECT_EQ(form.MemoNoProxy->toPlainText().toStdString(), "");
}

TEST_P(ConfigureCommand, OkStoresWhatWasTyped)
{
    // A path inside the test's folder that is not created: the setting is stored as typed, yet the
    // storage root stays empty.
    const std::string missing = storage / "missing";
    EXPECT_TRUE(run(true, [&] { typeEverything(missing); }, form.ButtonOk));
    // The report path "r" gets a closing slash and becomes "r/", while the hosts are stored just
    // as typed.
    EXPECT_EQ(stored(), missing + "|r/|cache.example.org|3128|A.com; b.org,,c");
    EXPECT_EQ(bytes(storageRoot()), "") << "the folder does not exist";
    // The handed over hosts are split at ';' and ',', stripped of blanks, put in lower case and
    // rid of empty parts: "A.com; b.org,,c" becomes three hosts.
    EXPECT_EQ(handedOver(), "cache.example.org:3128 [a.com|b.org|c]");

    // Shown again: filled from what is stored; an existing folder, an empty reports
    // folder.
    EXPECT_TRUE(run(
        true,
        [&] {
            EXPECT_EQ(form.EditReports->text().toStdString(), "r/");
            form.EditExternalStorage->setText(QString::fromStdString(storage.root));
            form.EditReports->clear();
        },
        form.ButtonOk));
    // An empty report path stays empty and gets no slash, which would turn it into the root
    // folder.
    EXPECT_EQ(stored(), storage.root + "||cache.example.org|3128|A.com; b.org,,c");
    // The closing slash is added for the storage root in use, not to the stored setting.
    EXPECT_EQ(bytes(storageRoot()), storage.root + "/");
}

TEST_P(ConfigureCommand, CancelStoresNothing)
{
    // The same typing as for OK, with a folder that exists, so the pressed button is what makes
    // the difference.
    EXPECT_FALSE(run(true, [&] { typeEverything(storage.root); }, form.ButtonCancel));
    // All five entries are still missing, not stored as empty texts or zero.
    EXPECT_EQ(stored(), "<none>|<none>|<none>|-1|<none>");
    EXPECT_EQ(bytes(storageRoot()), "");
    EXPECT_EQ(handedOver(), "before:1 [before]");
}

TEST_P(ConfigureCommand, WithoutTheRightTheFieldsAreReadOnlyAndOkStoresNothing)
{
    // OK is pressed, yet the command returns false as it does after Cancel.
    EXPECT_FALSE(run(
        false,
        [&] {
            for (const QLineEdit* edit : {form.EditExternalStorage, form.EditReports, form.EditProxyServer})
                EXPECT_TRUE(edit->isReadOnly());
            EXPECT_TRUE(form.UpDownProxyPort->isReadOnly());
            EXPECT_TRUE(form.MemoNoProxy->isReadOnly());
            EXPECT_FALSE(form.SpeedButtonExternalStorage->isEnabled());
            EXPECT_FALSE(form.SpeedButtonReports->isEnabled());
            // Typing goes on in spite of the locked fields, to show that the keys have no effect.
            typeEverything(storage.root);
            EXPECT_EQ(form.EditExternalStorage->text().toStdString(), "") << "typed into a read-only field";
        },
        form.ButtonOk));
    EXPECT_EQ(stored(), "<none>|<none>|<none>|-1|<none>");
    EXPECT_EQ(handedOver(), "before:1 [before]");

    // The right given again: the fields can be changed again.
    run(true, [&] { EXPECT_FALSE(form.EditExternalStorage->isReadOnly()); }, form.ButtonCancel);
}

// The parameterized tests run once for each engine listed here.
INSTANTIATE_TEST_SUITE_P(SQLite, ConfigureCommand, ::testing::Values(Engine::sqlite), engineName);

} // namespace
