// One user's session of the client on a team's database and storage folder, run by
// multi_user_test.cpp in a process of that OS user (never by CTest itself). The main
// window starts as the program starts it (offscreen), then the user works as he would
// through its windows. The test's name says whose session it is:
//   TeamMember.TheAdministratorAddsTheSecondUserAndSharesAFolder
//   TeamMember.TheSecondUserStoresAVersionAndReadsTheFirstUsersOne
// LEDRA_TEAM_PARTNER names the other user; the texts of the two versions are fixed
// here and checked again by the test.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QToolButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/permissions/permissions_form.h"
#include "Source/Ledra/client/ledra_main_form.h"
#include "Source/Ledra/client/program_services.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/user_dialog.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/key_publication.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/file_checksum.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/search/categories_table.h"
#include "Source/Ledra/search/category_editor.h"
#include "frond/application.h"
#include "qor/file.h"
#include "qor/vcl/database.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"
#include "tests/Source/Ledra/multi_user_texts.h"
#include "tests/qor/support.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::STRING;

std::string login() { return bytes(qor::vcl::processLoginName()); }
std::string partner()
{
    const char* name = std::getenv("LEDRA_TEAM_PARTNER");
    return name ? name : "";
}
std::string home() { return std::getenv("HOME"); }

class TeamMember : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(partner().empty()) << "LEDRA_TEAM_PARTNER names the other user";
        // The program's order (main.cpp): the main window, then its services; the
        // script answers in place of the dialogs and records what would be shown.
        window.emplace();
        services.emplace();
        user.emplace();
        ASSERT_EQ(startUp(), 0) << "the start-up ended the program; it showed:\n" << shown();
    }
    void TearDown() override
    {
        EXPECT_EQ(shown(), "") << "nothing but the start-up's messages is shown";
        user.reset();
        services.reset();
        window.reset();
        releaseLoadedItems();
        releaseClientForms();
    }

    // Shows the main window and runs the message loop until its start-up has ended:
    // 0 when the program goes on, else the status it ends with.
    int startUp()
    {
        window->show();
        window->queueStartUp();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (window->ReminderTimer->isActive())
                QCoreApplication::exit(0);
        });
        poll.start(10);
        return QCoreApplication::exec();
    }

    // What the script recorded besides the start-up's messages, a line each.
    std::string shown() const
    {
        std::string lines;
        for (const std::string& line : user->seen)
            if (line.rfind(ScriptedUser::startupMark, 0) != 0)
                lines += line + "\n";
        return lines;
    }

    static std::string publishedKey(const std::string& name)
    {
        return bytes(storageRoot()) + "keys/" + name + ".key_pub";
    }
    static std::string personalPublicKey() { return home() + "/.local/share/.personalRSA.key_pub"; }

    // A new document in the folder, its first version from a local file of the text.
    static qor::SharedObjectPointer<THE_FILE> addDocument(THE_ITEM& folder, const char* name, const std::string& text)
    {
        const std::string source = home() + "/" + name + ".txt";
        writeBytes(source, text);
        const ItemPointer item = createItemOfType(ItemKind::file, 0);
        qor::SharedObjectPointer<THE_FILE> file(dynamic_cast<THE_FILE*>(item.get()));
        EXPECT_TRUE(file);
        if (!file)
            return file;
        file->setName(name);
        file->PARENTID = folder.ID;
        file->sourcePath = source.c_str();
        EXPECT_EQ(outcome([&] { file->save(); }), "ok") << name;
        return file;
    }

    static QSqlDatabase connection() { return qor::vcl::threadConnection(TLedraDataModule::databaseName); }

    // The rows of a query, their columns joined with " ".
    static std::vector<std::string> rows(const std::string& sql)
    {
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QString::fromStdString(sql))) << sql << ": " << query.lastError().text().toStdString();
        std::vector<std::string> found;
        while (query.next()) {
            std::string line;
            for (int column = 0; column < query.record().count(); ++column)
                line += (column ? " " : "") + query.value(column).toString().toStdString();
            found.push_back(line);
        }
        return found;
    }

    // The row of the model whose column holds the text, -1 without one.
    static int rowOf(const QSqlTableModel& model, const char* column, const char* text)
    {
        const int field = model.fieldIndex(QString::fromLatin1(column));
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, field).data().toString() == QString::fromLatin1(text))
                return row;
        return -1;
    }

    std::optional<TLedraMainForm> window;
    std::optional<ProgramServices> services;
    std::optional<ScriptedUser> user;
};

TEST_F(TeamMember, TheAdministratorAddsTheSecondUserAndSharesAFolder)
{
    // On an empty user table the administrator is the first user, with every right.
    const qor::vcl::UserOrGroup* me = &qor::vcl::currentUser;
    ASSERT_NE(me->id, 0) << "logged in";
    EXPECT_EQ(bytes(me->userName), login());
    EXPECT_EQ(me->id, 1);
    EXPECT_EQ(me->permissions, -1);
    EXPECT_EQ(readBytes(publishedKey(login())), readBytes(personalPublicKey()));

    // The second user, as User and Groups adds him: his login name, Login checked.
    {
        TUserDialog dialog;
        dialog.bindDataSets(TLedraDataModule::databaseName);
        dialog.show();
        dialog.DBNavigatorUser->ButtonInsert->click();
        QTest::keyClicks(dialog.DBEditUsername, QString::fromStdString(partner()));
        dialog.CheckBoxLogin->click();
        dialog.DBNavigatorUser->ButtonPost->click();
        dialog.close();
    }
    qor::vcl::UserOrGroup second;
    qor::vcl::loadUserByName(TLedraDataModule::databaseName, partner().c_str(), second);
    ASSERT_NE(second.id, 0) << "the second user was not added";
    EXPECT_EQ(second.permissions, qor::vcl::loginEnabled);

    // A folder of the company for both, with an entry for the second user (what the
    // permissions of the item grant him), and a document in it.
    const ItemPointer company = getCompanyVolume();
    ASSERT_TRUE(company);
    const ItemPointer folder = createItemOfType(ItemKind::folder, 0);
    folder->setName(teamFolderName);
    folder->PARENTID = company->ID;
    folder->acl.elementAt(0) = AclEntry{me->id, ItemPermission::all};
    folder->acl.elementAt(1) = AclEntry{second.id, ItemPermission::all};
    folder->aclModified = true;
    ASSERT_EQ(outcome([&] { folder->save(); }), "ok");
    const auto plan = addDocument(*folder, firstDocumentName, firstDocumentText);
    ASSERT_TRUE(plan);
    plan->loadCurrentVersion();
    EXPECT_EQ(plan->currentVersion->version, 1);

    // What the administrator keeps up through the Categories window: two categories
    // posted through its table, a definition saved in two versions and the first one
    // purged, the second category deleted with its definition.
    {
        std::unique_ptr<QSqlTableModel> categories = makeCategoriesTable(connection());
        ASSERT_TRUE(categories->select());
        for (const char* name : {"Paint", "Scratch"}) {
            const int row = categories->rowCount();
            ASSERT_TRUE(categories->insertRow(row));
            categories->setData(categories->index(row, categories->fieldIndex(QStringLiteral("NAME"))),
                                QString::fromLatin1(name));
            categories->setData(categories->index(row, categories->fieldIndex(QStringLiteral("MAX_ATTR_ID"))), 0);
        }
        ASSERT_TRUE(categories->submitAll()) << categories->lastError().text().toStdString();
        CategoryEditor editor;
        for (const auto& [category, names] : {std::pair{"Scratch", std::vector<const char*>{"Size"}},
                                              std::pair{"Paint", std::vector<const char*>{"Colour", "Hue"}}}) {
            const int row = rowOf(*categories, "NAME", category);
            ASSERT_GE(row, 0) << category;
            editor.showCategory(categories->record(row).value(QStringLiteral("ID")).toInt());
            for (const char* name : names) {
                editor.setName(0, name);
                ASSERT_EQ(outcome([&] { editor.save(); }), "ok") << category << " " << name;
            }
        }
        ASSERT_EQ(editor.versions(), (std::vector<int32_t>{2, 1}));
        ASSERT_EQ(editor.chosenVersion(), 0);
        ASSERT_EQ(outcome([&] { editor.purgeVersions(); }), "ok");
        ASSERT_TRUE(categories->removeRow(rowOf(*categories, "NAME", "Scratch")));
        ASSERT_TRUE(categories->submitAll()) << categories->lastError().text().toStdString();
        EXPECT_EQ(rows("select c.NAME, d.CATEGORY_VERSION, d.ATTR_ID, d.NAME from categories c left join c_attr_defs d "
                       "on d.CATEGORY_ID = c.ID order by c.NAME, d.CATEGORY_VERSION"),
                  std::vector<std::string>{"Paint 2 1 Hue"});
        EXPECT_EQ(rows("select count(*) from c_attr_defs"), std::vector<std::string>{"1"});
    }

    // The Task Types and Task Status windows: two rows added to each table (a state's
    // ID typed, a type's drawn), the first one changed, the second deleted.
    for (const auto& [table, nameColumn, sqlTable, typedId] :
         {std::tuple{&TLedraDataModule::TableTaskTypes, "TASK_TYPE", "i_task_types", false},
          std::tuple{&TLedraDataModule::TableTaskStatus, "TASK_STATUS", "i_task_status", true}}) {
        QSqlTableModel& model = (ledraDataModule().*table)();
        ASSERT_TRUE(model.select()) << sqlTable;
        int id = 0;
        for (const char* name : {"Review", "Scratch"}) {
            const int row = model.rowCount();
            ASSERT_TRUE(model.insertRow(row)) << sqlTable;
            if (typedId)
                model.setData(model.index(row, model.fieldIndex(QStringLiteral("ID"))), ++id);
            model.setData(model.index(row, model.fieldIndex(QString::fromLatin1(nameColumn))),
                          QString::fromLatin1(name));
        }
        ASSERT_TRUE(model.submitAll()) << sqlTable << ": " << model.lastError().text().toStdString();
        model.setData(model.index(rowOf(model, nameColumn, "Review"), model.fieldIndex(QStringLiteral("DESCRIPTION"))),
                      QStringLiteral("read again"));
        ASSERT_TRUE(model.removeRow(rowOf(model, nameColumn, "Scratch"))) << sqlTable;
        ASSERT_TRUE(model.submitAll()) << sqlTable << ": " << model.lastError().text().toStdString();
        EXPECT_EQ(rows(std::string("select ID, ") + nameColumn + ", DESCRIPTION from " + sqlTable),
                  std::vector<std::string>{"1 Review read again"})
            << sqlTable;
    }

    // A document's versions locked and unlocked again.
    const std::string locked = "select locked from i_file_vers where file_id = " + std::to_string(plan->fileId);
    EXPECT_EQ(outcome([&] { plan->lockVersions(); }), "ok");
    EXPECT_EQ(rows(locked), std::vector<std::string>{"1"});
    EXPECT_EQ(outcome([&] { plan->unlockVersions(); }), "ok");
    EXPECT_EQ(rows(locked), std::vector<std::string>{"0"});

    // A document deleted and purged from the trash: its record goes with its last link.
    {
        const auto draft = addDocument(*folder, "Draft", "to be purged");
        ASSERT_TRUE(draft);
        const int32_t fileId = draft->fileId;
        ASSERT_EQ(outcome([&] { draft->deleteItem(); }), "ok");
        const ItemPointer trashed = reloadItem(draft->ID);
        ASSERT_TRUE(trashed);
        EXPECT_EQ(outcome([&] { trashed->purge(); }), "ok");
        EXPECT_EQ(rows("select count(*) from i_files where id = " + std::to_string(fileId)),
                  std::vector<std::string>{"0"});
    }

    // In the folder's Permissions dialog his own row loses Delete: the row posted
    // holds the bits of the boxes.
    {
        const ItemPointer shared = reloadItem(folder->ID);
        TPermissionsForm& form = permissionsForm();
        form.theItem = shared.get();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        for (int row = 0; row < form.TableACLs->rowCount(); ++row) {
            form.TableACLs->moveTo(row);
            if (form.TableACLs->field("USER_ID").toInt() == me->id)
                break;
        }
        ASSERT_EQ(form.TableACLs->field("USER_ID").toInt(), me->id);
        form.CheckBoxDelete->click();
        form.DBNavigator->ButtonPost->click();
        form.close();
        form.theItem = nullptr;
        EXPECT_EQ(rows("select permissions from i_acls where item_id = " + std::to_string(folder->ID) +
                       " and user_id = " + std::to_string(me->id)),
                  std::vector<std::string>{std::to_string(
                      ItemPermission::seeContents | ItemPermission::modify | ItemPermission::move |
                      ItemPermission::addVersion | ItemPermission::addItems | ItemPermission::editPermissions |
                      ItemPermission::deleteVersion | ItemPermission::completeTask)})
            << "the boxes' bits";
    }
}

TEST_F(TeamMember, TheSecondUserStoresAVersionAndReadsTheFirstUsersOne)
{
    const qor::vcl::UserOrGroup* me = &qor::vcl::currentUser;
    ASSERT_NE(me->id, 0) << "logged in";
    EXPECT_EQ(bytes(me->userName), login());
    EXPECT_EQ(me->permissions, qor::vcl::loginEnabled);
    // His start published his key beside the first user's.
    EXPECT_EQ(readBytes(publishedKey(login())), readBytes(personalPublicKey()));

    const ItemPointer company = getCompanyVolume();
    ASSERT_TRUE(company);
    const ItemPointer folder = company->findChild(teamFolderName);
    ASSERT_TRUE(folder) << "the shared folder is not seen";

    // A version of his own.
    const auto notes = addDocument(*folder, secondDocumentName, secondDocumentText);
    ASSERT_TRUE(notes);
    notes->loadCurrentVersion();
    EXPECT_EQ(notes->currentVersion->version, 1);

    // The first user's version: read, checked against its row, copied out.
    const ItemPointer planItem = folder->findChild(firstDocumentName);
    auto* plan = dynamic_cast<THE_FILE*>(planItem.get());
    ASSERT_NE(plan, nullptr);
    const std::string copy = home() + "/plan-copy.txt";
    EXPECT_EQ(outcome([&] { plan->writeVersionToFile(0, false, copy.c_str()); }), "ok");
    EXPECT_EQ(contentOf(copy), std::optional<std::string>(firstDocumentText));
    qor::vcl::Query row(TLedraDataModule::databaseName, "select md5_checksum from i_storage where id = :id");
    row.setInteger("id", plan->currentVersion->storageId);
    row.open();
    ASSERT_TRUE(row.next());
    EXPECT_EQ(bytes(computeFileMd5(getStoragePath(*plan, 0))), bytes(row.getText(0)));

    // His own key he may publish again (a newer key file time), in the sticky keys/.
    const struct timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, personalPublicKey().c_str(), later, 0), 0);
    EXPECT_EQ(outcome([&] { EXPECT_TRUE(publishPublicKey(storageRoot(), login().c_str())); }), "ok");

    // The first user's key he can neither replace nor remove.
    const std::string theirs = publishedKey(partner());
    const std::string before = readBytes(theirs);
    user->answerYes = true; // "Another public key is published for ...": Yes
    EXPECT_EQ(outcome([&] { publishPublicKey(storageRoot(), partner().c_str()); }).rfind("OpenWriteError: ", 0), 0u);
    user->seen.clear(); // the question was expected
    EXPECT_NE(::unlink(theirs.c_str()), 0);
    EXPECT_EQ(errno, EPERM);
    const std::string mine = publishedKey(login());
    EXPECT_NE(::rename(mine.c_str(), theirs.c_str()), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_LT(::open(theirs.c_str(), O_WRONLY | O_CLOEXEC), 0);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(readBytes(theirs), before);

    // The database holds his own role to his rights, whatever a client sends: the
    // first user's trash is not among the rows he reads, and every right for
    // everybody changes no row.
    EXPECT_EQ(rows("select count(*) from item_tree where item_type = 6 and createdby <> " + std::to_string(me->id)),
              std::vector<std::string>{"0"});
    qor::vcl::Query everything(TLedraDataModule::databaseName, "update user_tab set permissions = -1");
    EXPECT_EQ(everything.execute(), 0);
    EXPECT_EQ(rows("select count(*) from user_tab where permissions = -1"), std::vector<std::string>{"1"});
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    frond::GuardedApplication application(argc, argv); // as the program makes it
    QCoreApplication::setApplicationName(QStringLiteral("Ledra Manager"));
    return RUN_ALL_TESTS();
}
