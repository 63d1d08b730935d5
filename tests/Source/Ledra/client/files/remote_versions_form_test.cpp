// The versions window over a remote file on the test service, offscreen, in New York:
// the service's rows in its order with local times, the controls that only a local
// file has disabled, a double click opening nothing, no answer as "Illegal result"
// and a Fault as "faultstring: detail" over an empty list, an edited row sent on
// post, and deletes, inserts and purges made on the server with the list read again.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/files/versions_form.h"
#include "Source/Ledra/client/files/remote_versions.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/remote/remote_services.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/remote_server_rows.h"
#include "tests/support/remote_service.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using Field = RemoteVersionList::Field;

constexpr int serverId = 7;
constexpr int serviceTime = 1700000000; // 17:13:20 in New York

// The installed source is a lambda without captures, so it finds the fixture's server list through
// this global, which SetUp sets before installing it.
RemoteServerList* testServers = nullptr;

// Runs the versions window against a test service that holds one file with three versions. The
// window reaches the file through a mirrored remote folder, while a second client asks the service
// directly, so a check does not rely on what the window shows.
class RemoteVersionsWindow : public FileRows {
protected:
    // Static, since it is called while the members are being initialised. The fixed time keeps
    // dates independent of when the test runs.
    static remote_test::ServiceOptions fixedClock()
    {
        remote_test::ServiceOptions options;
        options.time = serviceTime;
        return options;
    }
    void SetUp() override
    {
        ::setenv("TZ", "America/New_York", 1);
        ::tzset();
        FileRows::SetUp();
        if (IsSkipped())
            return;
        // The row carries the address the test service listens on, and the mirror below names the
        // same server id to reach it.
        addRemoteServer(connection(), serverId, "main", service.base());
        servers = std::make_unique<RemoteServerList>();
        testServers = servers.get();
        serversInstalled.emplace([]() { return testServers; });
        direct = std::make_unique<LedraService>(qor::STRING(service.wsdlUrl().c_str()), qor::STRING(), qor::STRING());
        ItemRecord_t record;
        record.parentID = 1;
        record.item_type = RemoteItemType::file;
        record.name = "notes.txt";
        record.ownerUser = 1;
        // The id the service gives the new file is kept, because every direct call afterwards
        // addresses the file by it.
        remoteId = direct->sUpdateItem(record);
        for (int i = 1; i <= 3; ++i) {
            const std::string content = "v" + std::to_string(i);
            qor::ArrayOfData data;
            data.addElements(content.data(), static_cast<uint32_t>(content.size()));
            // Each version is an hour older than the one before: version 1 is dated 16:13:20 in
            // New York and version 3 14:13:20. Ids and times thus run in opposite directions, so a
            // list sorted by ascending time would read 3,2,1.
            direct->sAddVersion(remoteId, "text/plain", ("about " + std::to_string(i)).c_str(), data,
                                serviceTime - 3600 * i);
        }
        mirror = createItemOfType(ItemKind::remoteFolder, 0);
        // Ties the folder to the service through the server id. Saving it and loading its children
        // then brings in the remote file that the window is opened on.
        dynamic_cast<THE_REMOTE_FOLDER&>(*mirror).setup("mirror", "", getCompanyVolume().get(), "", 1, serverId);
        mirror->save();
        mirror->loadChildren();
        file = qor::SharedObjectPointer<THE_REMOTE_FILE>(
            dynamic_cast<THE_REMOTE_FILE*>(mirror->findChild("notes.txt").get()));
        // The cast yields null if the child is missing or of another class. A fatal failure in
        // SetUp keeps the test body from running on that null pointer.
        ASSERT_TRUE(file);
    }
    // Runs even when SetUp was skipped, so each step has to cope with members that were never
    // filled.
    void TearDown() override
    {
        // The window lets go of the file first, then the fixture drops its own pointers, and only
        // then is the server source they were reached through uninstalled.
        form.hide();
        form.remoteFile = nullptr;
        file = nullptr;
        mirror = nullptr;
        releaseClientForms();
        serversInstalled.reset();
        FileRows::TearDown();
        ::unsetenv("TZ");
        ::tzset();
    }

    void show()
    {
        // The file has to be set before the window is shown, because showing it is what reads the
        // versions from the service.
        form.remoteFile = file;
        form.show();
    }
    const QAbstractItemModel& rows() const { return *form.DBGridVersions->model(); }
    // The shown rows' ids, top down.
    std::string shownIds() const
    {
        std::string list;
        // Joins the ids in the order of the rows, so a comparison checks the order as well as the
        // content.
        for (int row = 0; row < rows().rowCount(); ++row)
            list += (list.empty() ? "" : ",") + rows().index(row, Field::ID).data().toString().toStdString();
        return list;
    }
    std::string at(int row, Field field) const { return rows().index(row, field).data().toString().toStdString(); }
    // The server's versions of the file by id.
    std::string serverIds() const
    {
        qor::Array<VersionRecord_t> records;
        // The -1 asks for all versions of the file, where a version id asks for that one only.
        LedraService::readVersionRecords(records, direct->sGetVersions(remoteId, -1));
        std::string list;
        for (uint32_t i = 0; i < records.size(); ++i)
            list += (list.empty() ? "" : ",") + std::to_string(records[i].id);
        return list;
    }
    // Selects by a column that stays visible, as ID, itemID and DESCRIPTION are hidden in the
    // grid.
    void goToRow(int row) { form.DBGridVersions->setCurrentIndex(rows().index(row, Field::mimeType)); }

    // Declared first, and the form last. Members are destroyed in reverse, so the window goes
    // before the clients and the service outlives them all.
    remote_test::TestService service{fixedClock()};
    std::unique_ptr<RemoteServerList> servers;
    std::unique_ptr<LedraService> direct;
    // Optional, so that it can be installed in SetUp once the list exists and taken out at a
    // chosen point in TearDown.
    std::optional<RemoteServerSourceInstaller> serversInstalled;
    int remoteId = 0;
    ItemPointer mirror;
    qor::SharedObjectPointer<THE_REMOTE_FILE> file;
    ScriptedUser user;
    TVersionsForm form;
};

TEST_P(RemoteVersionsWindow, ShowsTheServicesRowsWithLocalTimesAndOnlyTheRemoteControls)
{
    THE_ITEM& item = *file;
    EXPECT_TRUE(registeredAction("Versions...").acceptItem(item));
    std::vector<std::string> opened;
    // Records the paths instead of opening files, so that the double click at the end can be shown
    // to open nothing.
    openFileInstalled.emplace(OpenFileHook{[&](const qor::STRING& path) { opened.push_back(bytes(path)); }});
    show();
    EXPECT_TRUE(user.seen.empty()) << user.seen.at(0);
    EXPECT_EQ(form.windowTitle().toStdString(), "Versions of notes.txt");
    EXPECT_EQ(shownIds(), "1,2,3") << "the answer's order";
    EXPECT_EQ(at(0, Field::DESCRIPTION), "about 1");
    // The third version was stored three hours before 17:13:20 New York time, so it has to show
    // 14:13:20. This fails if the window prints the time in UTC.
    EXPECT_EQ(at(2, Field::modifiedDate), bytes(itemDateText(itemDateOf({2023, 11, 14, 14, 13, 20, 0}))));
    for (QWidget* control : std::vector<QWidget*>{form.ButtonExif, form.ButtonAttributes, form.SpeedButtonLock,
                                                 form.SpeedButtonUnlock, form.SpeedButtonMakeCurrent})
        EXPECT_FALSE(control->isEnabled()) << control->toolTip().toStdString() << control->objectName().toStdString();
    EXPECT_FALSE(form.DBNavigator->ButtonRefresh->isVisibleTo(form.DBNavigator));
    EXPECT_TRUE(form.DBNavigator->ButtonInsert->isVisibleTo(form.DBNavigator)) << "the service lets him add";
    // The navigator shrinks to nine buttons, leaving no gap where the hidden Refresh button would
    // be.
    EXPECT_EQ(form.DBNavigator->width(), 9 * TVersionsForm::navigatorButtonWidth);
    EXPECT_EQ(form.DBMemoDescription->toPlainText().toStdString(), "about 1");
    for (int column : {int(Field::ID), int(Field::itemID), int(Field::DESCRIPTION)})
        EXPECT_TRUE(form.DBGridVersions->isColumnHidden(column)) << column;

    goToRow(1);
    // The memo follows the current row, which is how the hidden description column is read and
    // edited.
    EXPECT_EQ(form.DBMemoDescription->toPlainText().toStdString(), "about 2");
    form.DBGridVersionsDblClick();
    EXPECT_TRUE(opened.empty());
}

TEST_P(RemoteVersionsWindow, NoAnswerOrAFaultIsShownOverAnEmptyList)
{
    // The fault's two fields are joined as "denied: no rights", while an empty answer has no text
    // of its own and gets the fixed message.
    const struct {
        const char* answer;
        const char* fields;
        const char* shown;
    } cases[] = {
        {"empty-answer", "", "box: Illegal result [Error]"},
        {"fault", ", \"faultstring\": \"denied\", \"detail\": \"no rights\"", "box: denied: no rights [Error]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        user.seen.clear();
        // The window is still open from the case before, and showing a visible window again would
        // not read the versions anew.
        form.hide();
        // The answer has to be scripted before the window is shown, since that is when the request
        // is sent.
        service.script("sGetVersions", c.answer, c.fields);
        show();
        // Fatal, because the next line reads the first entry, which does not exist if nothing was
        // reported.
        ASSERT_EQ(user.seen.size(), 1u);
        EXPECT_EQ(user.seen[0], c.shown);
        EXPECT_EQ(rows().rowCount(), 0);
        EXPECT_TRUE(form.isVisible()) << "the window stays open";
        EXPECT_EQ(form.windowTitle().toStdString(), "Versions of notes.txt");
    }
}

TEST_P(RemoteVersionsWindow, AnEditedRowGoesToTheServiceOnPost)
{
    show();
    goToRow(1);
    EXPECT_FALSE(form.DBNavigator->ButtonPost->isEnabled());
    // The helper hands the model out as const for reading. The grid's own model is not const, so
    // writing through the cast is allowed.
    auto& model = const_cast<QAbstractItemModel&>(rows());
    model.setData(model.index(1, Field::mimeType), QStringLiteral("text/csv"));
    // The MIME type is edited in the grid's model and the description in the memo, and one post
    // has to carry both.
    form.DBMemoDescription->setPlainText(QStringLiteral("edited"));
    ASSERT_TRUE(form.DBNavigator->ButtonPost->isEnabled());
    form.DBNavigator->ButtonPost->click();
    EXPECT_TRUE(user.seen.empty()) << user.seen.at(0);
    qor::Array<VersionRecord_t> records;
    // Row 1 holds the version with id 2, and the direct client asks the service for it, so the
    // check does not rely on what the grid shows.
    LedraService::readVersionRecords(records, direct->sGetVersions(remoteId, 2));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(bytes(records[0].mimeType), "text/csv");
    EXPECT_EQ(bytes(records[0].description), "edited");

    // Moving to another row posts too.
    form.DBMemoDescription->setPlainText(QStringLiteral("again"));
    // No button is pressed here: leaving the row sends the pending edit by itself, and without a
    // message.
    goToRow(0);
    EXPECT_TRUE(user.seen.empty()) << user.seen.at(0);
    qor::Array<VersionRecord_t> after;
    LedraService::readVersionRecords(after, direct->sGetVersions(remoteId, 2));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(bytes(after[0].description), "again");

    // So does closing the window.
    goToRow(1);
    form.DBMemoDescription->setPlainText(QStringLiteral("on close"));
    // Closing with an edit still pending does not discard it, although reject is the way a dialog
    // is usually cancelled.
    form.reject();
    qor::Array<VersionRecord_t> closed;
    LedraService::readVersionRecords(closed, direct->sGetVersions(remoteId, 2));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(bytes(closed[0].description), "on close");
}

TEST_P(RemoteVersionsWindow, DeletesInsertsAndPurgesHappenOnTheServerAndReadTheListAgain)
{
    show();
    goToRow(1);
    // Row 1 is the version with id 2, so ids 1 and 3 remain. Comparing both lists shows that the
    // window read the service again.
    form.DBNavigator->ButtonDelete->click();
    EXPECT_TRUE(user.seen.empty()) << user.seen.at(0);
    EXPECT_EQ(serverIds(), "1,3");
    EXPECT_EQ(shownIds(), "1,3");

    // Insert: Cancel adds nothing, OK the dialog's file.
    const std::string path = source("new.txt", "v4");
    for (bool ok : {false, true}) {
        // Scheduled before the click, as the insert button waits for the dialog to end. The loop
        // variable is captured by value, while the path is taken by reference and outlives both
        // rounds.
        QTimer::singleShot(0, [&, ok] {
            TVersionCreateForm& dialog = versionCreateForm();
            dialog.EditFilePath->setText(QString::fromStdString(path));
            dialog.MemoDescription->setPlainText(QStringLiteral("fourth"));
            ok ? dialog.accept() : dialog.reject();
        });
        form.DBNavigator->ButtonInsert->click();
    }
    EXPECT_TRUE(user.seen.empty()) << user.seen.at(0);
    // Only the accepted round added a version. It gets id 4, as the id of the deleted version is
    // not given out again.
    EXPECT_EQ(serverIds(), "1,3,4");
    EXPECT_EQ(shownIds(), "1,3,4");

    // Purge with "1": the first row of the list stays.
    form.EditNumVersions->setText(QStringLiteral("1"));
    form.ButtonPurgeVersions->click();
    EXPECT_EQ(serverIds(), "1");
    EXPECT_EQ(shownIds(), "1");

    // The last version stays, without a word.
    user.seen.clear();
    // One row is left, and deleting it is refused silently: no message appears and the service
    // still has the version.
    form.DBNavigator->ButtonDelete->click();
    EXPECT_TRUE(user.seen.empty());
    EXPECT_EQ(serverIds(), "1");
}

// Runs on one engine only, unlike the tests of the local file actions.
INSTANTIATE_TEST_SUITE_P(Engines, RemoteVersionsWindow, ::testing::Values(Engine::sqlite), engineName);

} // namespace
