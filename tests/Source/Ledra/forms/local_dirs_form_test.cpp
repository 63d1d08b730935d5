// The list of folders bound to local directories offscreen on both engines: a user's
// own bindings without the box, an administrator's own and everyone's with "All
// Directories", the order by parent id and name; the delete refused while the
// binding's user has a file reserved below the folder on its machine, done without a
// question when his reservations lie elsewhere or on another machine (names compared
// exactly), the next row current then; a folder that does not load.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "Source/Ledra/forms/local_dirs_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using Field = TLocalDirsForm::Field;

class LocalDirs : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        run("delete from i_local_folder"); // the fixture's own binding
        zeta = store(ItemKind::folder, "Zeta");
        alpha = store(ItemKind::folder, "Alpha");
        inner = store(ItemKind::folder, "Inner", zeta->ID);
        other = store(ItemKind::folder, "Other");
        addBinding(10, zeta->ID, 1, "pc1");
        addBinding(11, inner->ID, 1, "pc1");
        addBinding(12, alpha->ID, 1, "pc1");
        addBinding(13, other->ID, 2, "pc2");
    }
    void addBinding(int id, int folder, int user, const std::string& machine) const
    {
        run("insert into i_local_folder ( id, folder_id, user_id, machine, local_path ) values ( " + std::to_string(id) +
            ", " + std::to_string(folder) + ", " + std::to_string(user) + ", '" + machine + "', '/home/" +
            std::to_string(id) + "' )");
    }
    // A file below the folder reserved by the user on the machine.
    void reserved(const char* name, int folder, int user, const std::string& machine) const
    {
        const FilePointer file = newFile(name, folder);
        run("update item_tree set reservedby = " + std::to_string(user) + ", reservedon = '" + machine +
            "' where id = " + std::to_string(file->ID));
        resetItemCache(nullptr);
    }
    void makeAdministrator(int id) const
    {
        run("update user_tab set permissions = " + std::to_string(qor::vcl::loginEnabled | qor::vcl::systemAdministration) +
            " where id = " + std::to_string(id));
        logIn(id);
    }
    // The rows as "path|local path|machine|user".
    static std::vector<std::string> listed(const TLocalDirsForm& form)
    {
        std::vector<std::string> rows;
        for (int row = 0; row < form.QueryLocalDirs->rowCount(); ++row) {
            std::string line;
            for (Field field : {Field::PATH, Field::SHORT_PATH, Field::MACHINE, Field::USERNAME})
                line += (line.empty() ? "" : "|") + form.QueryLocalDirs->index(row, field).data().toString().toStdString();
            rows.push_back(line);
        }
        return rows;
    }
    // Shows the window with the row of that folder current.
    void showAt(const ItemPointer& folder)
    {
        form.show();
        for (int row = 0; row < form.QueryLocalDirs->rowCount(); ++row)
            if (form.QueryLocalDirs->index(row, Field::FOLDER_ID).data().toInt() == folder->ID)
                form.DBGrid1->setCurrentIndex(form.QueryLocalDirs->index(row, Field::PATH));
        ASSERT_EQ(form.QueryLocalDirs->index(form.DBGrid1->currentIndex().row(), Field::FOLDER_ID).data().toInt(),
                  folder->ID);
    }
    std::string currentPath() const
    {
        return form.QueryLocalDirs->index(form.DBGrid1->currentIndex().row(), Field::PATH).data().toString().toStdString();
    }
    std::string bindings() const { return listOf("select id from i_local_folder order by id"); }

    ScriptedUser user;
    TLocalDirsForm form;
    ItemPointer zeta, alpha, inner, other;
};

TEST_P(LocalDirs, AUserSeesHisOwnBindingsByParentThenNameWithoutTheBox)
{
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Local Directories");
    EXPECT_FALSE(form.CheckBoxAllDirectories->isVisible());
    EXPECT_EQ(listed(form), (std::vector<std::string>{"\\Alpha|/home/12|pc1|alice", "\\Zeta|/home/10|pc1|alice",
                                                       "\\Zeta\\Inner|/home/11|pc1|alice"}));
    for (int field = Field::ID; field < Field::fieldCount; ++field)
        EXPECT_TRUE(form.DBGrid1->isColumnHidden(field)) << field;
    form.hide();
    EXPECT_EQ(form.QueryLocalDirs->rowCount(), 0) << "emptied when hidden";
}

TEST_P(LocalDirs, AnAdministratorSeesHisOwnAndEveryonesWithTheBox)
{
    makeAdministrator(2);
    form.show();
    ASSERT_TRUE(form.CheckBoxAllDirectories->isVisible());
    EXPECT_EQ(listed(form), (std::vector<std::string>{"\\Other|/home/13|pc2|bob"}));
    QTest::mouseClick(form.CheckBoxAllDirectories, Qt::LeftButton);
    EXPECT_EQ(listed(form).size(), 4u);
    EXPECT_EQ(listed(form)[0], "\\Alpha|/home/12|pc1|alice");
    // Logged in as someone else, the box goes unticked and hidden again.
    logIn(1);
    form.ReloadQuery();
    EXPECT_FALSE(form.CheckBoxAllDirectories->isChecked());
    EXPECT_FALSE(form.CheckBoxAllDirectories->isVisible());
    EXPECT_EQ(listed(form).size(), 3u);
}

TEST_P(LocalDirs, DeleteIsRefusedWhileTheUserHasAFileReservedBelowTheFolderOnThatMachine)
{
    reserved("plan.txt", inner->ID, 1, "pc1");
    showAt(zeta);
    EXPECT_EQ(outcome([&] { form.SpeedButtonDeleteClick(); }), "ItemError: there are reserved items");
    EXPECT_EQ(bindings(), "10,11,12,13");
    // Through the button the box shows it.
    form.SpeedButtonDelete->click();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(user.seen[0].rfind("box: there are reserved items", 0), 0u) << user.seen[0];
    EXPECT_EQ(bindings(), "10,11,12,13");
}

TEST_P(LocalDirs, DeleteRemovesTheBindingWithoutAQuestionWhenTheReservationsLieElsewhere)
{
    reserved("elsewhere.txt", alpha->ID, 1, "pc1"); // another folder
    reserved("other pc.txt", inner->ID, 1, "PC1");  // another machine: names compare exactly
    reserved("bobs.txt", inner->ID, 2, "pc1");      // another user
    showAt(zeta);
    form.SpeedButtonDelete->click();
    EXPECT_TRUE(user.seen.empty());
    EXPECT_EQ(bindings(), "11,12,13");
    EXPECT_EQ(currentPath(), "\\Zeta\\Inner") << "the row that followed";
    form.SpeedButtonDeleteClick(); // the last row: the one before becomes current
    EXPECT_EQ(bindings(), "12,13");
    EXPECT_EQ(currentPath(), "\\Alpha");
}

TEST_P(LocalDirs, AFolderThatDoesNotLoadIsNotFound)
{
    showAt(alpha);
    run("update item_tree set item_type = 999 where id = " + std::to_string(alpha->ID));
    resetItemCache(nullptr);
    EXPECT_EQ(outcome([&] { form.SpeedButtonDeleteClick(); }), "ItemError: item not found");
    EXPECT_EQ(bindings(), "10,11,12,13");
}

INSTANTIATE_TEST_SUITE_P(Engines, LocalDirs, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
