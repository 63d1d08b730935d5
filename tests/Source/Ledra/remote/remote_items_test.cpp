// The remote folders and files against the test service: the sync of a folder's
// children (kinds, rows, the purge that stays local, duplicates, names, two clients at
// once), creation through the factories and the folder's dialog, and the files'
// versions, downloads, diffs and reservations.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSqlQuery>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Source/Ledra/client/remote/remote_folder_create_form.h"
#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/remote/remote_services.h"
#include "Source/Ledra/remote/remote_time.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/dialogs.h"
#include "frond/silent_abort.h"
#include "qor/file.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"
#include "tests/support/item_rows.h"
#include "tests/support/recording_sink.h"
#include "tests/support/installed_server_list.h"
#include "tests/support/remote_server_rows.h"
#include "tests/support/remote_service.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::STRING;
using remote_test::LoggedRequest;
using remote_test::TestService;

// The id under which the test service is entered in the local server list. It is stored as
// remote_server_id in the mirror's rows and is unrelated to the ids the service gives its items.
constexpr int serverId = 7;

// One item of a scripted sGetItemContent answer. The defaults let a case name just the id, type
// and name; a reservedBy of 0 means not reserved.
struct Record {
    int id;
    int type;
    std::string name;
    int modified = 1700000000;
    int reservedBy = 0;
    std::string description = "";
};

// Two clients of one test service. The items under test reach it through the server list, while
// "direct" calls it without touching the local rows and so plays another client. Requests of both
// end up in the service's log, which is why tests call operations() and drop its result before the
// step they measure.
class RemoteItems : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip in the base SetUp returns from that function only, so this one has to stop by
        // itself before it uses the connection.
        if (IsSkipped())
            return;
        servers.emplace(connection(), serverId, service.base());
        direct = std::make_unique<LedraService>(STRING(service.wsdlUrl().c_str()), STRING(), STRING());
        company = getCompanyVolume();
    }
    void TearDown() override
    {
        // The server list was built on the connection that ItemRows provides, so it has to go
        // before the base class is torn down.
        servers.reset();
        ItemRows::TearDown();
    }

    // An item made on the server by another client; its id.
    int serverItem(int parent, int type, const std::string& name)
    {
        // No id is set in the record, which makes sUpdateItem create an item instead of changing
        // one. Its answer is the new id.
        ItemRecord_t record;
        record.parentID = parent;
        record.item_type = type;
        record.name = name.c_str();
        return direct->sUpdateItem(record);
    }
    // Versions are numbered per item from 1 in the order they are added, and the last one added is
    // the current one. Tests rely on this when they ask for version 1 or 2.
    void serverVersion(int item, const std::string& content, int modTime)
    {
        qor::ArrayOfData bytes;
        // Writing to the element at size() extends the array by one, so the bytes are appended in
        // order.
        for (char c : content)
            bytes.elementAt(bytes.size()) = c;
        direct->sAddVersion(item, "text/plain", "", bytes, modTime);
    }
    // The top-level remote folder bound to the server's root folder (id 1), mapped to
    // the directory given.
    ItemPointer topFolder(const std::string& directory = "", int remoteId = 1)
    {
        ItemPointer item = createItemOfType(ItemKind::remoteFolder, 0);
        auto& folder = dynamic_cast<THE_REMOTE_FOLDER&>(*item);
        // The item is bound to the server before save(), so that its row holds the remote id and
        // server id that reread() needs to restore it.
        folder.setup("mirror", "", company.get(), directory.c_str(), remoteId, serverId);
        folder.save();
        return item;
    }
    // The next answer of sGetItemContent holds these records.
    void scriptContent(const std::vector<Record>& records)
    {
        std::string items;
        for (const Record& r : records)
            items += "<lr:item><lr:id>" + std::to_string(r.id) + "</lr:id><lr:parentID>1</lr:parentID><lr:item_type>" +
                     std::to_string(r.type) + "</lr:item_type><lr:name>" + r.name + "</lr:name><lr:description>" +
                     r.description + "</lr:description><lr:ownerUser>1</lr:ownerUser><lr:ownerGroup>0</lr:ownerGroup>"
                     "<lr:mode>0</lr:mode><lr:createBy>1</lr:createBy><lr:createDate>1690000000</lr:createDate>"
                     "<lr:modifiedDate>" + std::to_string(r.modified) + "</lr:modifiedDate><lr:reservedBy>" +
                     std::to_string(r.reservedBy) + "</lr:reservedBy></lr:item>";
        // The body travels as a quoted string inside the script command, so each quote of the XML
        // carries a backslash. The item elements above have no attributes and need none.
        const std::string body = "<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="
                                 "\\\"http://schemas.xmlsoap.org/soap/envelope/\\\" xmlns:lr=\\\"urn:LedraService\\\">"
                                 "<SOAP-ENV:Body><lr:sGetItemContentResponse><lr:items>" + items +
                                 "</lr:items></lr:sGetItemContentResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        service.script("sGetItemContent", "raw", ",\"body\": \"" + body + "\"");
    }
    // The operations the service was asked for since the last call, in order.
    std::vector<std::string> operations()
    {
        // The service's log is never cleared. "seen" remembers how much of it was read, so each
        // call returns only what came after the previous one.
        const std::vector<std::string> all = service.requests();
        std::vector<std::string> names;
        // The first element whose name is a small s followed by a capital is taken as the
        // operation. The envelope's own elements start with a capital S and do not match.
        static const std::regex operation("<(s[A-Z][A-Za-z]+)[ >]");
        for (std::size_t i = seen; i < all.size(); ++i) {
            const LoggedRequest request(all[i]);
            std::smatch found;
            // Downloads are plain GET requests without a SOAP body. "GET /" is 5 characters long,
            // so "GET /viewDoc.php?ID=4 HTTP/1.1" is cut from position 5 to the next space and
            // gives "viewDoc.php?ID=4". Requests that fit neither branch are left out.
            if (request.requestLine.rfind("GET /viewDoc", 0) == 0)
                names.push_back(request.requestLine.substr(5, request.requestLine.find(' ', 5) - 5));
            else if (std::regex_search(request.body, found, operation))
                names.push_back(found[1]);
        }
        seen = all.size();
        return names;
    }
    // The children's rows below the folder: "kind:name:remote_id;" by name.
    std::string rowsBelow(int folder) const
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QStringLiteral("select item_type, name, coalesce(remote_id, 0) from item_tree where parentid = %1 "
                                              "order by name").arg(folder)));
        std::string rows;
        while (query.next())
            rows += query.value(0).toString().toStdString() + ":" + query.value(1).toString().toStdString() + ":" +
                    query.value(2).toString().toStdString() + ";";
        return rows;
    }
    // Emptying the cache first makes loadItem build a new object from the stored row. Objects
    // still held by an earlier ItemPointer live on, so a test can keep two objects for one folder.
    static ItemPointer reread(int id)
    {
        resetItemCache(nullptr);
        return loadItem(id);
    }

    TestService service;
    std::optional<InstalledServerList> servers;
    std::unique_ptr<LedraService> direct;
    ItemPointer company;
    // The number of logged requests that operations() has already reported.
    std::size_t seen = 0;
    TempFolder folder;
};

TEST_P(RemoteItems, TheSyncMakesRowsOfTheThreeKindsWithTheServersIdsAndDates)
{
    const int sub = serverItem(1, 0, "sub");
    const int file = serverItem(1, 1, "a.txt");
    const int secret = serverItem(1, 28, "e.doc");
    ItemPointer mirror = topFolder();
    // Drops the requests made by the preparations, so that the next call shows those of
    // loadChildren alone.
    operations();
    mirror->loadChildren();
    EXPECT_EQ(operations(), std::vector<std::string>{"sGetItemContent"});
    // The service's types 0, 1 and 28 become the local kinds 26, 27 and 29. The expected text is
    // in name order: a.txt, e.doc, sub.
    EXPECT_EQ(rowsBelow(mirror->ID), "27:a.txt:" + std::to_string(file) + ";29:e.doc:" + std::to_string(secret) +
                                         ";26:sub:" + std::to_string(sub) + ";");
    EXPECT_EQ(firstValue(("select remote_server_id from item_tree where name = 'sub'")), std::to_string(serverId));
    EXPECT_EQ(firstValue("select count(*) from item_tree where name = 'mirror' and permission_id = id"), "1")
        << "a folder without a permission item of its own is its own";
    EXPECT_EQ(firstValue("select permission_id from item_tree where name = 'sub'"), std::to_string(mirror->ID))
        << "one below takes its parent's";
    EXPECT_EQ(mirror->children.size(), 3u);

    // Loaded again from the rows, the children match and nothing is written twice.
    const std::string rowsBefore = firstValue("select count(*) from item_tree");
    // A new object has to recognise the stored rows by their remote ids. If it did not, each
    // opening of the folder would add the items once more.
    ItemPointer again = reread(mirror->ID);
    again->loadChildren();
    EXPECT_EQ(again->children.size(), 3u);
    EXPECT_EQ(firstValue("select count(*) from item_tree"), rowsBefore);
}

TEST_P(RemoteItems, WhatTheServiceNoLongerListsLeavesOnlyTheMirror)
{
    const int file = serverItem(1, 1, "a.txt");
    const int sub = serverItem(1, 0, "sub");
    serverItem(sub, 1, "inner.txt");
    ItemPointer mirror = topFolder();
    mirror->loadChildren();
    // The inner folder is loaded as well so that inner.txt gets a row. Otherwise the later check
    // that it is gone would prove nothing.
    dynamic_cast<THE_REMOTE_FOLDER&>(*mirror->findChild("sub")).loadChildren();
    ASSERT_EQ(firstValue("select count(*) from item_tree where name = 'inner.txt'"), "1");
    const std::string stateBefore = service.state();

    // A folder record with the file's id: the file leaves, a folder comes for the id.
    scriptContent({{file, 0, "a.txt"}});
    operations();
    // The answer names the file's id with type 0 and leaves "sub" out. A row has to match in id
    // and in kind, so the file's row is replaced, and "sub" goes together with inner.txt.
    reread(mirror->ID)->loadChildren();
    EXPECT_EQ(operations(), std::vector<std::string>{"sGetItemContent"}) << "no sDeleteItem";
    EXPECT_EQ(rowsBelow(mirror->ID), "26:a.txt:" + std::to_string(file) + ";");
    EXPECT_EQ(firstValue("select count(*) from item_tree where name = 'inner.txt'"), "0")
        << "the folder left with what was below it";
    // The service's whole state is compared, because a purge during a sync that reached the server
    // would destroy the items of all its users.
    EXPECT_EQ(service.state(), stateBefore);

    // An empty list empties the mirror alone.
    scriptContent({});
    reread(mirror->ID)->loadChildren();
    EXPECT_EQ(operations(), std::vector<std::string>{"sGetItemContent"});
    EXPECT_EQ(rowsBelow(mirror->ID), "");
    EXPECT_EQ(service.state(), stateBefore);

    // An answer without a list keeps the stored children.
    reread(mirror->ID)->loadChildren();
    // The scripted empty list is used up, so the load above brought the real items back. Without
    // that refill the comparison below would be between two empty texts.
    const std::string stored = rowsBelow(mirror->ID);
    service.script("sGetItemContent", "empty-answer");
    reread(mirror->ID)->loadChildren();
    EXPECT_EQ(rowsBelow(mirror->ID), stored);
}

TEST_P(RemoteItems, RecordsAreTakenByIdTypeAndName)
{
    ItemPointer mirror = topFolder();
    // A local item without a remote id inside the mirror. It is in none of the server's lists and
    // still has to survive each sync.
    const ItemPointer plain = store(ItemKind::file, "moved in", mirror->ID);
    // Id 50 comes twice and the later name "y" wins. Type 7 and the name "a/b" are passed over,
    // which leaves 50 and 51 beside the local file.
    scriptContent({{50, 1, "x"}, {50, 1, "y"}, {51, 28, "secret"}, {52, 7, "other"}, {53, 1, "a/b"}});
    mirror->loadChildren();
    EXPECT_EQ(rowsBelow(mirror->ID), "1:moved in:0;29:secret:51;27:y:50;")
        << "the later of two equal ids stays; a type other than 0, 1, 28 and a name with '/' make nothing";

    // A type-28 record leaves a plain file alone; a type-1 record updates an encrypted one.
    scriptContent({{50, 28, "renamed"}, {51, 1, "secret 2"}});
    reread(mirror->ID)->loadChildren();
    // For id 50 the record of type 28 neither renames nor removes the file, so "y" stays. For id
    // 51 the record of type 1 brings the new name, but the row keeps its encrypted kind 29.
    EXPECT_EQ(rowsBelow(mirror->ID), "1:moved in:0;29:secret 2:51;27:y:50;");
}

TEST_P(RemoteItems, ADateOnlyChangeIsNotWrittenAndAClearedReservationIs)
{
    ItemPointer mirror = topFolder();
    scriptContent({{60, 1, "f", 1700000000, 1}});
    mirror->loadChildren();
    // The stored text is compared with itself later, so the test does not depend on the format or
    // time zone of the column.
    const std::string date = firstValue("select modifieddate from item_tree where remote_id = 60");
    // Puts a reservation with a computer name straight into the row, so that the last step has
    // both columns to clear.
    run("update item_tree set reservedby = 1, reservedon = 'elsewhere' where remote_id = 60");

    // The same record with a time one day later: 1700086400 - 1700000000 = 86400 seconds. Nothing
    // else differs, so the sync has no reason to write the row.
    scriptContent({{60, 1, "f", 1700086400, 1}});
    ItemPointer again = reread(mirror->ID);
    again->loadChildren();
    EXPECT_EQ(firstValue("select modifieddate from item_tree where remote_id = 60"), date);
    EXPECT_EQ(again->children[0]->modifiedDate, itemDateOfRemoteSeconds(1700086400)) << "in memory it follows";

    scriptContent({{60, 1, "f", 1700086400, 0}});
    again = reread(mirror->ID);
    again->loadChildren();
    // Clearing the reservation has to empty both columns. The coalesce is needed because joining a
    // null would make the whole result null.
    EXPECT_EQ(firstValue("select reservedby || ':' || coalesce(reservedon, '') from item_tree where remote_id = 60"), "0:");
    EXPECT_EQ(dynamic_cast<THE_FILE_BASE&>(*again->children[0]).localStatus.getText(), std::string("OK"));
}

TEST_P(RemoteItems, TwoClientsOpeningOneFolderEndWithOneRowPerItem)
{
    serverItem(1, 1, "a.txt");
    serverItem(1, 0, "sub");
    ItemPointer mirror = topFolder();
    // This client read the stored children (none) before the other client stored the
    // server's items.
    ItemPointer first = reread(mirror->ID);
    // The qualified call runs the base class's loading, which reads the stored rows and does not
    // ask the service. The object now believes that the folder is empty.
    first->THE_ITEM::loadChildren();
    // Reading the folder again gives a second object, which plays the other client and stores both
    // of the server's items.
    ItemPointer second = reread(mirror->ID);
    second->loadChildren();
    ASSERT_EQ(firstValue(("select count(*) from item_tree where parentid = " + std::to_string(mirror->ID)).c_str()), "2");
    // The first object's list is out of date by now. Its sync has to find the two rows in the
    // database and take them over; inserting from its own empty list would give 4 rows.
    dynamic_cast<THE_REMOTE_FOLDER&>(*first).loadChildren();
    EXPECT_EQ(firstValue(("select count(*) from item_tree where parentid = " + std::to_string(mirror->ID)).c_str()), "2");
    EXPECT_EQ(first->children.size(), 2u);
}

TEST_P(RemoteItems, PurgesOfTopLevelFoldersSendNothingAndBelowThemDelete)
{
    const int sub = serverItem(1, 0, "sub");
    const int file = serverItem(sub, 1, "inner.txt");
    ItemPointer mirror = topFolder();
    mirror->loadChildren();
    // "sub" is the only item below the root on the server, so it is the first child.
    auto& below = dynamic_cast<THE_REMOTE_FOLDER&>(*mirror->children[0]);
    below.loadChildren();
    ASSERT_EQ(below.children.size(), 1u);

    operations();
    below.children[0]->purge();
    EXPECT_EQ(operations(), std::vector<std::string>{"sDeleteItem"}) << "a purge the user asks for deletes";
    // The name is searched for with its quotes, so that a longer name containing it cannot match.
    EXPECT_EQ(service.state().find("\"inner.txt\""), std::string::npos);
    (void)file;

    reread(mirror->ID)->purge();
    // "sub" is purged along with the mirror here, yet no sDeleteItem may go out for it either.
    // What counts is where the purge began.
    EXPECT_EQ(operations(), std::vector<std::string>{}) << "the top-level purge is the mirror's alone";
    EXPECT_NE(service.state().find("\"sub\""), std::string::npos);
    EXPECT_EQ(firstValue("select count(*) from item_tree where remote_id <> 0"), "0");
}

TEST_P(RemoteItems, FoldersMadeThroughTheDialog)
{
    // The form is installed for the factory to find, and the test plays the user: it calls
    // FormShow, fills in the fields and has the factory read them. The optional lets the
    // installation end before the form does.
    TRemoteFolderCreateForm form;
    std::optional<RemoteFolderCreateFormInstaller> installed(std::in_place, &form);
    const FACTORY_BASE* factory = findFactory(ItemKind::remoteFolder);
    ASSERT_NE(factory, nullptr);

    form.theParent = company;
    // The form takes the factory it works for from its Tag, so this has to be set before FormShow.
    form.Tag = factory;
    form.FormShow();
    EXPECT_TRUE(form.ComboBoxRemoteServer->isEnabled());
    EXPECT_EQ(form.ComboBoxRemoteServer->currentText().toStdString(), "main");
    form.EditName->setText("top");
    form.EditRemoteFolderID->setText("");
    operations();
    ItemPointer top = factory->createWithDialog(company.get());
    auto& topFolder = dynamic_cast<THE_REMOTE_FOLDER&>(*top);
    // An empty id field is kept as -1, which means bound to no folder of the server.
    EXPECT_EQ(topFolder.record.id, -1);
    EXPECT_EQ(topFolder.remoteServerId, serverId);
    EXPECT_EQ(operations(), std::vector<std::string>{}) << "a top-level folder is never sent";
    form.FormClose();

    // Below it, with a typed id: the folder is made on the service.
    topFolder.record.id = 1;
    // Mode 5 and group 3 are values a new folder would not have by itself. Finding them in the
    // request below shows that they were taken from the parent.
    topFolder.record.mode = 5;
    topFolder.record.ownerGroup = 3;
    form.theParent = top;
    form.FormShow();
    // Below a remote folder the server is the parent's, so the box shows it but cannot be changed.
    EXPECT_FALSE(form.ComboBoxRemoteServer->isEnabled());
    EXPECT_EQ(form.ComboBoxRemoteServer->currentText().toStdString(), "main");
    form.EditName->setText("made here");
    ItemPointer made = factory->createWithDialog(top.get());
    const std::vector<std::string> sent = operations();
    // The dialog's proposed name read the parent's children first.
    EXPECT_EQ(sent, (std::vector<std::string>{"sGetItemContent", "sUpdateItem"}));
    // The log's last entry is the sUpdateItem just checked. An id of 0 in it asks the service for
    // a new item, and parent 1 is the id set on the top folder above.
    const std::string request = service.requests().back();
    for (const char* part : {"<id>0</id>", "<parentID>1</parentID>", "<item_type>0</item_type>", "<name>made here</name>",
                             "<ownerGroup>3</ownerGroup>", "<mode>5</mode>"})
        EXPECT_NE(request.find(part), std::string::npos) << part << " in " << request;
    // Id 1 is the server's root, so a larger one shows that the service's answer was stored in the
    // new folder.
    EXPECT_GT(dynamic_cast<THE_REMOTE_FOLDER&>(*made).record.id, 1);
    form.FormClose();
    installed.reset();

    FactoryList kinds;
    top->getCreatableFactories(kinds);
    // Only the three remote kinds can be made below a remote folder.
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0]->getItemType(), 26);
    EXPECT_EQ(kinds[1]->getItemType(), 27);
    EXPECT_EQ(kinds[2]->getItemType(), 29);
    EXPECT_EQ(top->getColumnCount(), 7);
}

// These tests run once on SQLite and once on PostgreSQL, as the rows they check are written by
// SQL. The RemoteFiles tests further down run on SQLite alone.
INSTANTIATE_TEST_SUITE_P(Engines, RemoteItems, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace

namespace {

// A remote file with versions on the server, below a top-level folder mapped to a
// directory of the test.
class RemoteFiles : public RemoteItems {
protected:
    // After this the server holds version 1 ("first") and version 2 ("second", the current one),
    // and the mirror is mapped to the temporary folder with no copy on disk yet. The two version
    // times lie 100 seconds apart, well beyond the tolerance used when copies are compared.
    void SetUp() override
    {
        RemoteItems::SetUp();
        if (IsSkipped())
            return;
        remoteId = serverItem(1, 1, "notes.txt");
        serverVersion(remoteId, "first\nsame\n", versionTime - 100);
        serverVersion(remoteId, "second\nsame\n", versionTime);
        mirror = topFolder(folder.root);
        mirror->loadChildren();
        // A plain pointer to a child that belongs to the mirror. It stays valid because the
        // "mirror" member keeps the folder and its children for the whole test.
        file = dynamic_cast<THE_REMOTE_FILE*>(mirror->findChild("notes.txt").get());
        ASSERT_NE(file, nullptr);
        copy = folder.root + "/notes.txt";
    }
    // The file is made writable first, since an earlier download may have left it read-only. The
    // time is set after the writing, which would otherwise replace it with the present time, and
    // the final mode comes last.
    void writeCopy(const std::string& text, int64_t mtime, bool writable = true)
    {
        ::chmod(copy.c_str(), 0644);
        writeBytes(copy, text);
        const int64_t times[2] = {mtime, mtime};
        qor::setFileTimes(STRING(copy.c_str()), times);
        ::chmod(copy.c_str(), writable ? 0644 : 0444);
    }
    // Gives -1 for a missing file, which equals no real mode.
    int modeOf(const std::string& path) const
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    }
    int64_t mtimeOf(const std::string& path) const
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? info.st_mtim.tv_sec : -1;
    }
    // The local reservation, its computer and the server's reservation in one text: "1/host/1"
    // when reserved here, "0//0" when free. Checks that cut it to two characters look at the local
    // user alone.
    std::string fields() const
    {
        return std::to_string(file->reservedBy) + "/" + bytes(file->reservedOn) + "/" +
               std::to_string(file->record.reservedBy);
    }

    // The time of the current version. The copies written by the tests are placed relative to it.
    static constexpr int64_t versionTime = 1700000000;
    int remoteId = 0;
    ItemPointer mirror;
    THE_REMOTE_FILE* file = nullptr;
    std::string copy;
};

TEST_P(RemoteFiles, ACopyIsUnchangedWithinThreeSecondsOfTheVersion)
{
    // The limit is inclusive on both sides: 3 seconds off still counts as unchanged, 4 seconds
    // does not. The copy holds "x", which is no version's text, so the time alone decides.
    const struct {
        int64_t offset;
        bool changed;
    } cases[] = {{0, false}, {3, false}, {-3, false}, {4, true}, {-4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        writeCopy("x", versionTime + c.offset);
        EXPECT_EQ(file->compareWithLocalFile(copy.c_str(), nullptr, nullptr), c.changed);
    }
    std::filesystem::remove(copy);
    EXPECT_TRUE(file->compareWithLocalFile(copy.c_str(), nullptr, nullptr)) << "a missing copy differs";
}

TEST_P(RemoteFiles, DownloadsAreWholeOrLeaveTheOldCopy)
{
    // A fixed umask makes the modes checked below independent of the caller's: a writable download
    // ends as 0666 & ~022 = 0644. The old mask is put back at the end.
    const ::mode_t mask = ::umask(022);
    operations();
    // Version 0 is the current one, true leaves the copy read-only, and an empty target means the
    // file's place in the mapped directory.
    EXPECT_EQ(bytes(file->writeVersionToFile(0, true, STRING())), copy);
    EXPECT_EQ(contentOf(copy).value_or("none"), "second\nsame\n");
    EXPECT_EQ(modeOf(copy), 0444);
    EXPECT_EQ(mtimeOf(copy), versionTime) << "the version's time";
    // Other operations may come before the download, so only the last request is compared.
    const std::vector<std::string> asked = operations();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "viewDoc.php?ID=" + std::to_string(remoteId));
    EXPECT_EQ(bytes(file->writeVersionToFile(0, true, STRING())), copy);
    // The first download gave the copy the version's time, and that is how the second call knows
    // it is up to date without asking the service.
    EXPECT_EQ(operations(), std::vector<std::string>{}) << "an unchanged copy is not fetched again";

    // A time 60 seconds off marks the copy as changed, so the call cannot be satisfied by the file
    // that is already there.
    writeCopy("mine", versionTime + 60);
    const std::string versionUrl = "viewDoc.php?ID=" + std::to_string(remoteId) + "&versionID=1";
    const struct {
        const char* name;
        const char* action;
        const char* fields;
        const char* failure;
    } cases[] = {
        {"not found", "status", ",\"status\": 404", "Download failed: 404 Not Found"},
        {"cut short", "cut", "", "Download failed: Incomplete Answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each script spoils one download. The first case fails by its status, the second by an
        // answer that ends too early.
        service.script("viewDoc", c.action, c.fields);
        EXPECT_EQ(outcome([&] { file->writeVersionToFile(1, false, copy.c_str()); }), std::string("LibraryException: ") + c.failure);
        EXPECT_EQ(contentOf(copy).value_or("none"), "mine");
        // One single request per failure: a failed download is not tried again.
        EXPECT_EQ(operations(), std::vector<std::string>{versionUrl});
    }
    // The default iterator is the end of the directory, so this counts entries. The old copy has
    // to be the only one, with no partly written file next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.root), {}), 1) << "nothing left beside it";
    // The scripts are used up and the same call now succeeds. A target given by name is replaced
    // although its content was changed.
    file->writeVersionToFile(1, false, copy.c_str());
    EXPECT_EQ(contentOf(copy).value_or("none"), "first\nsame\n");
    EXPECT_EQ(modeOf(copy), 0644);
    ::umask(mask);
}

// A figure of this process from /proc/self/status, in KiB; -1 without it.
int64_t statusKiB(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    // A line reads like "VmHWM:   12345 kB". The colon in the comparison keeps a longer name from
    // matching, substr(6) drops "VmHWM:", and stoll skips the blanks and stops before the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0)
            return std::stoll(line.substr(name.size() + 1));
    return -1;
}

// A version far larger than what the client keeps in memory goes to its file as it
// arrives: the process's peak grows by a fraction of it.
TEST_P(RemoteFiles, ALargeVersionStreamsToItsFile)
{
    // 1 GiB, sixteen times the growth of 64 MiB that the test allows.
    constexpr uint64_t size = uint64_t{1} << 30;
    constexpr uint64_t mib = 1 << 20;
    const std::string target = folder.root + "/large.bin";
    service.script("viewDoc", "large", ",\"size\": " + std::to_string(size));
    // The peak starts again from the present size where the kernel lets it.
    const bool peakReset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
    // After a reset the peak starts at the resident size, so that is the base. Without one the old
    // peak is the base, and only growth beyond it is seen.
    const int64_t before = statusKiB(peakReset ? "VmRSS" : "VmHWM");
    ASSERT_GT(before, 0);
    EXPECT_EQ(bytes(file->writeVersionToFile(1, false, target.c_str())), target);
    EXPECT_LT(statusKiB("VmHWM") - before, 64 * 1024) << "KiB more at the peak";
    ASSERT_EQ(std::filesystem::file_size(target), size);
    std::ifstream written(target, std::ios::binary);
    for (const uint64_t at : {uint64_t{0}, 3 * mib + 5, size - 1}) {
        written.seekg(static_cast<std::streamoff>(at));
        // Each byte of the scripted version is the number of its MiB modulo 256. The three places
        // expect 0, 3 and 1023 % 256 = 255, so a piece that was lost or written at the wrong
        // offset shows. At the end of the file get() gives -1, which matches none of them.
        EXPECT_EQ(written.get(), static_cast<int>((at / mib) % 256)) << at;
    }
    std::filesystem::remove(target);
}

TEST_P(RemoteFiles, DiffsUseFreshFilesThatGoAfterwards)
{
    const std::string temp = bytes(getTempDirectory());
    // Counts the entries of the temporary directory at the time of the call, for a comparison
    // before and after the diffs.
    const auto entries = [&] { return std::distance(std::filesystem::directory_iterator(temp), {}); };
    const auto before = entries();
    EXPECT_EQ(bytes(file->diffVersions(1, 2)), "-<first\n+>second\n  same\n");
    writeCopy("first\nsame\n", versionTime + 60);
    // -1 stands for the local copy. It holds the text of version 1, so the result has to equal
    // that of the first diff.
    EXPECT_EQ(bytes(file->diffVersions(-1, 2)), "-<first\n+>second\n  same\n");
    EXPECT_EQ(entries(), before) << "no file stays behind";
}

TEST_P(RemoteFiles, ReserveAsksOnlyForAWritableChangedCopyAndTheServerComesFirst)
{
    // Records each question in "seen" and answers with answerYes, which is No until the test sets
    // it.
    ScriptedUser user;
    // Missing: replaced unasked, writable.
    file->reserve(0);
    EXPECT_EQ(fields(), "1/" + bytes(getComputerName()) + "/1");
    EXPECT_EQ(contentOf(copy).value_or("none"), "second\nsame\n");
    // Only the owner's write bit is looked at, so the check holds under any usual umask.
    EXPECT_EQ(modeOf(copy) & 0200, 0200);
    EXPECT_TRUE(user.seen.empty());

    // Unchanged: only sUnreserve, and the copy read-only.
    operations();
    // The copy still has the time of the version, so the check-in has nothing to upload and only
    // releases the reservation.
    file->checkIn(false, "", STRING(), true);
    std::vector<std::string> sent = operations();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "sAddVersion"), 0);
    EXPECT_EQ(sent.back(), "sUnreserve");
    EXPECT_EQ(modeOf(copy) & 0200, 0);
    EXPECT_EQ(fields(), "0//0");

    // Writable and changed: asked; No keeps it and still reserves.
    writeCopy("my work", versionTime + 3600);
    file->reserve(0);
    ASSERT_EQ(user.seen.size(), 1u);
    // The paths in the middle differ from run to run, so the question's start and end are compared
    // and the middle only by its label.
    EXPECT_EQ(user.seen[0].rfind("question: File is writable and changed.\nRepository: ", 0), 0u) << user.seen[0];
    EXPECT_NE(user.seen[0].find("\nLocal: "), std::string::npos);
    // The expected ending is 19 characters long, counting its line break. It is compared letter
    // for letter, so a change to the program's message has to be made here as well.
    EXPECT_EQ(user.seen[0].substr(user.seen[0].size() - 19), "\nOverwirte? [Ledra]");
    EXPECT_EQ(contentOf(copy).value_or("none"), "my work");
    EXPECT_EQ(fields().substr(0, 2), "1/");
    operations();
    EXPECT_EQ(bytes(file->writeVersionToFile(0, true, STRING())), copy);
    // The copy is changed and the call asks for the current version, but the reservation on this
    // computer protects it from being overwritten.
    EXPECT_EQ(contentOf(copy).value_or("none"), "my work") << "the working copy of a file reserved here is the user's";
    const std::vector<std::string> fetched = operations();
    // Other operations may be sent; what must not appear is a download.
    EXPECT_EQ(std::count_if(fetched.begin(), fetched.end(), [](const std::string& op) { return op.rfind("viewDoc", 0) == 0; }), 0);

    // A refused release leaves the reservation here and on the server.
    service.script("sUnreserve", "fault", ",\"faultstring\": \"busy\"");
    user.answerYes = true;
    // The server is asked first. Had the local fields or the copy been restored before the
    // refusal, the user's work would be lost while the file was still reserved.
    EXPECT_EQ(outcome([&] { file->cancelReservation(); }), "DatabaseError: busy");
    EXPECT_EQ(fields().substr(0, 2), "1/");
    EXPECT_EQ(contentOf(copy).value_or("none"), "my work") << "nothing restored before the server agreed";
    direct->sReserve(remoteId); // the scripted fault came after the service had released it

    // Cancel of a missing copy: No changes nothing, Yes puts the version back read-only.
    std::filesystem::remove(copy);
    user.answerYes = false;
    // Forgets the earlier questions, so that the next one is at index 0.
    user.seen.clear();
    // A missing copy counts as changed, so the question comes here too. No ends the action with
    // SilentAbort before anything is sent or written.
    EXPECT_THROW(file->cancelReservation(), frond::SilentAbort);
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0].rfind("question: You have made changes. They will be lost.\n", 0), 0u);
    EXPECT_EQ(fields().substr(0, 2), "1/");
    user.answerYes = true;
    file->cancelReservation();
    EXPECT_EQ(fields(), "0//0");
    EXPECT_EQ(contentOf(copy).value_or("none"), "second\nsame\n");
    EXPECT_EQ(modeOf(copy) & 0200, 0);

    // A fault of sReserve leaves the fields unset.
    service.script("sReserve", "fault", ",\"faultstring\": \"taken\"");
    // reserve takes over the reservation only after the service has agreed, so a fault leaves both
    // the local fields and the server's record as they were.
    EXPECT_EQ(outcome([&] { file->reserve(0); }), "DatabaseError: taken");
    EXPECT_EQ(fields(), "0//0");
}

TEST_P(RemoteFiles, PurgeVersionsKeepsTheNewestAndTheCurrent)
{
    serverVersion(remoteId, "third\n", versionTime + 100); // version 3, the current one
    // With the remembered id cleared, getVersions has to fetch the current version again;
    // otherwise it could still answer with version 2 from the set-up.
    file->currentVersion.id = 0;
    ASSERT_EQ(file->getVersions().id, 3);
    // The server's list in an order of its own; by createDate version 1 is the newest.
    std::string versions;
    // The dates contradict both the order of the list and the order of the ids. Keeping one
    // version by date keeps 1 (created at 300), and 3 stays as the current one, so 2 is the only
    // one to go. Choosing by list order or by id would leave a different set.
    for (const auto& [id, created] : std::vector<std::pair<int, int>>{{2, 100}, {1, 300}, {3, 200}})
        versions += "<lr:version><lr:id>" + std::to_string(id) + "</lr:id><lr:itemID>" + std::to_string(remoteId) +
                    "</lr:itemID><lr:createBy>1</lr:createBy><lr:mimeType>text/plain</lr:mimeType><lr:description>"
                    "</lr:description><lr:createDate>" + std::to_string(created) + "</lr:createDate><lr:modifiedDate>"
                    "0</lr:modifiedDate></lr:version>";
    service.script("sGetVersions", "raw",
                   ",\"body\": \"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\\\"http://schemas.xmlsoap.org/soap/envelope/\\\" "
                   "xmlns:lr=\\\"urn:LedraService\\\"><SOAP-ENV:Body><lr:sGetVersionsResponse><lr:versions>" +
                       versions + "</lr:versions></lr:sGetVersionsResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>\"");
    operations();
    file->purgeVersions(1);
    const std::vector<std::string> sent = operations();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "sDeleteVersion"), 1);
    const std::string state = service.state();
    // The state shows contents with escaped line breaks, hence the backslash and n in the text
    // searched for.
    EXPECT_EQ(state.find("\"second\\n"), std::string::npos);
    EXPECT_EQ(firstValue("select 1"), "1");
    const std::string request = service.requests().back();
    // The deletion is the last request sent, and its version number shows which one was chosen.
    EXPECT_NE(request.find("<versionID>2</versionID>"), std::string::npos) << request;
}

TEST_P(RemoteFiles, AFileWhoseServerIsGoneSaysSo)
{
    run("delete from remote_server");
    (*servers)->loadServerList();
    // The server is looked up by the id kept with the file, and the message names that id.
    EXPECT_EQ(outcome([&] { file->canReserve(); }), "LibraryException: Remote server not found: 7");
}

TEST_P(RemoteFiles, RefreshWritesTheFilesNotOkAndNeedsAConnection)
{
    // A second file, so that a stopped run has something left to do.
    const int other = serverItem(1, 1, "other.txt");
    serverVersion(other, "other\n", versionTime);
    (*servers)->loadServerList(); // the services dropped: not connected
    ItemPointer fresh = reread(mirror->ID);
    operations();
    EXPECT_EQ(outcome([&] { dynamic_cast<THE_REMOTE_FOLDER&>(*fresh).refreshFiles(true); }),
              "LibraryException: Not connected!");
    // The connection is checked before the folder is loaded, so the failure costs no request.
    EXPECT_EQ(operations(), std::vector<std::string>{}) << "nothing loaded";

    (*servers)->getService(serverId)->sGetItemContent(1);
    {
        // A stop at the second file leaves it and the rest.
        RecordingSink sink;
        sink.stopAt = 3;
        dynamic_cast<THE_REMOTE_FOLDER&>(*fresh).refreshFiles(true);
        EXPECT_EQ(contentOf(copy).value_or("none"), "second\nsame\n");
        EXPECT_FALSE(onDisk(folder / "other.txt"));
    }
    // Running it again after a stop finishes the work: the first file stays as it is and the
    // second is written.
    dynamic_cast<THE_REMOTE_FOLDER&>(*fresh).refreshFiles(true);
    EXPECT_EQ(contentOf(copy).value_or("none"), "second\nsame\n");
    EXPECT_EQ(contentOf(folder.root + "/other.txt").value_or("none"), "other\n");
    EXPECT_EQ(modeOf(copy) & 0200, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteFiles, ::testing::Values(Engine::sqlite), engineName);

} // namespace

namespace {

// The service's seconds in local time, on the days the clocks change.
TEST(RemoteTimes, TheServicesSecondsAreLocalTimeOnTheDaysTheClocksChange)
{
    // Pairs of moments around a clock change. In Berlin one second leads from 01:59:59 to 03:00:00
    // in spring and from 02:59:59 back to 02:00:00 in autumn. The last two rows for New York lie
    // 3600 seconds apart and give the same local time, so a local time cannot always be turned
    // back into seconds.
    const struct {
        const char* zone;
        int64_t seconds;
        qor::vcl::LocalDateTime local;
    } cases[] = {
        {"Europe/Berlin", 1711846799, {2024, 3, 31, 1, 59, 59, 0}},
        {"Europe/Berlin", 1711846800, {2024, 3, 31, 3, 0, 0, 0}},
        {"Europe/Berlin", 1729990799, {2024, 10, 27, 2, 59, 59, 0}},
        {"Europe/Berlin", 1729990800, {2024, 10, 27, 2, 0, 0, 0}},
        {"America/New_York", 1710053999, {2024, 3, 10, 1, 59, 59, 0}},
        {"America/New_York", 1710054000, {2024, 3, 10, 3, 0, 0, 0}},
        {"America/New_York", 1730613600, {2024, 11, 3, 1, 0, 0, 0}},
        {"America/New_York", 1730610000, {2024, 11, 3, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        // Restored at the end of each round. The C library keeps its zone data until tzset is
        // called, hence the call after each change and once more after the loop.
        ScopedEnvironment zone("TZ", c.zone);
        ::tzset();
        EXPECT_EQ(localTimeOfRemoteSeconds(c.seconds), c.local);
        EXPECT_EQ(itemDateOfRemoteSeconds(c.seconds), itemDateOf(c.local));
    }
    ::tzset();
}

// Belongs to the RemoteFiles suite although it stands after the INSTANTIATE line. GoogleTest
// combines tests and parameters when it starts, so the order in the source does not matter.
TEST_P(RemoteFiles, FilesMadeThroughTheDialogAreUploadedAndReserved)
{
    // Stands in for the user's dialog with fixed answers. Name, path and reservation are plain
    // members, so the test can change them between two creations.
    struct Dialog : FileCreateDialog {
        STRING getName() const override { return name.c_str(); }
        STRING getDescription() const override { return "typed"; }
        STRING getFilePath() const override { return path.c_str(); }
        ItemPointer getTemplate() const override { return nullptr; }
        bool getReserve() const override { return reserve; }
        std::string name = "made.txt";
        std::string path;
        bool reserve = false;
    } dialog;
    dialog.path = folder / "source.txt";
    writeBytes(dialog.path, "made\n");
    // The source file's time has to reach the service as the version's modTime, so it is set to a
    // known value.
    const int64_t times[2] = {versionTime, versionTime};
    qor::setFileTimes(STRING(dialog.path.c_str()), times);
    const FileCreateFormInstaller installed(&dialog);
    const FACTORY_BASE* factory = findFactory(ItemKind::remoteFile);
    ASSERT_TRUE(factory->acceptsParent(mirror.get()));
    // A volume is refused because a remote file needs a remote folder above it to give it a
    // server.
    EXPECT_FALSE(factory->acceptsParent(company.get()));

    operations();
    ItemPointer made = factory->createWithDialog(mirror.get());
    // The order matters: sUpdateItem creates the item and returns the id that sAddVersion needs
    // for the content.
    EXPECT_EQ(operations(), (std::vector<std::string>{"sUpdateItem", "sAddVersion"}));
    auto& madeFile = dynamic_cast<THE_REMOTE_FILE&>(*made);
    // The source path is cleared once the content has been uploaded.
    EXPECT_TRUE(madeFile.sourcePath.isEmpty());
    EXPECT_EQ(firstValue(("select remote_id from item_tree where id = " + std::to_string(made->ID)).c_str()),
              std::to_string(madeFile.record.id));
    const std::string upload = service.requests().back();
    // The five bytes of "made\n" in Base64. The content travels inside the SOAP request in this
    // form.
    EXPECT_NE(upload.find("<encodedData>bWFkZQo=</encodedData>"), std::string::npos) << upload;
    EXPECT_NE(upload.find("<modTime>" + std::to_string(versionTime) + "</modTime>"), std::string::npos);

    dialog.reserve = true;
    dialog.name = "reserved.txt";
    // The temporary ItemPointer lives until the end of the full expression, so the folder exists
    // for the whole call.
    ItemPointer reserved = factory->createWithDialog(reread(mirror->ID).get());
    const std::vector<std::string> sent = operations();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "sReserve"), sent.end());
    EXPECT_EQ(dynamic_cast<THE_REMOTE_FILE&>(*reserved).record.reservedBy, 1);
}

TEST_P(RemoteFiles, ImportsAddVersionsMakeTreesAndFollowNoLinks)
{
    // Differs from the existing notes.txt only in case. The import treats them as one file, so it
    // adds a version and the folder keeps its single row.
    writeBytes(folder / "NOTES.TXT", "imported\n");
    operations();
    mirror->importFile((folder / "NOTES.TXT").c_str());
    std::vector<std::string> sent = operations();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "sAddVersion"), sent.end()) << "a version of notes.txt";
    EXPECT_EQ(rowsBelow(mirror->ID), "27:notes.txt:" + std::to_string(remoteId) + ";");
    // A path without a slash is ignored without an error or a request.
    mirror->importFile("no-slash.txt");
    EXPECT_EQ(operations(), std::vector<std::string>{});

    // A folder apart from the mapped one, so that the imported tree does not mix with the working
    // copies.
    TempFolder tree;
    std::filesystem::create_directories(tree / "top/inner");
    writeBytes(tree / "top/one.txt", "1\n");
    writeBytes(tree / "top/inner/two.txt", "2\n");
    // The link points to a directory above itself, so an import that followed it would go round in
    // a loop.
    std::filesystem::create_directory_symlink(tree / "top", tree / "top/inner/loop");
    mirror->importDirectory((tree / "top").c_str());
    const std::string state = service.state();
    for (const char* name : {"\"top\"", "\"inner\"", "\"one.txt\"", "\"two.txt\""})
        EXPECT_NE(state.find(name), std::string::npos) << name;
    EXPECT_EQ(state.find("\"loop\""), std::string::npos) << "a link to a directory is not entered";
}

TEST_P(RemoteFiles, TheStatusColumnPutsFilesNotOkFirst)
{
    const int other = serverItem(1, 1, "a-other.txt");
    serverVersion(other, "x", versionTime);
    ItemPointer fresh = reread(mirror->ID);
    fresh->loadChildren();
    // The states are set by hand against the order of the names: "a-other.txt" is OK and
    // "notes.txt" is missing. A sort by name would put "a-other.txt" first, so the first check can
    // pass only if the status was used.
    for (uint32_t i = 0; i < fresh->children.size(); ++i) {
        auto& child = dynamic_cast<THE_FILE_BASE&>(*fresh->children[i]);
        child.localStatus = child.getDisplayName() == STRING("notes.txt") ? "missing" : "OK";
    }
    fresh->sortColumn = 6;
    fresh->sortChildren();
    EXPECT_EQ(bytes(fresh->children[0]->getDisplayName()), "notes.txt");
    // The sign of sortColumn gives the direction: 6 puts files that are not OK first, -6 puts them
    // last.
    fresh->sortColumn = -6;
    fresh->sortChildren();
    EXPECT_EQ(bytes(fresh->children[0]->getDisplayName()), "a-other.txt");
}

} // namespace
