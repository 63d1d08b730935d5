// The dialog of a new name and a destination offscreen, on both engines: its controls,
// what preparing it shows, Browse with OK on a node, on the top node and with Cancel,
// and that a path typed into the destination changes nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <string>

#include "Source/Ledra/forms/copy_move_link_form.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/modal_dialogs.h"
#include "tests/Source/Ledra/forms/browse_tree.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;

std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }

class CopyMoveLinkDialog : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        company = getCompanyVolume();
        projects = store(ItemKind::folder, "Projects", company->ID);
        sub = store(ItemKind::folder, "Sub", projects->ID);
    }

    // Clicks Browse; once the target browse dialog shows, the user does what the test
    // says there, which must end it.
    void browse(const std::function<void()>& user)
    {
        QTimer::singleShot(0, &browser, [&] { user(); });
        form.ButtonBrowse->click();
    }
    QTreeWidgetItem* nodeOf(int32_t id) const { return nodeCarrying(browser.TreeView, id); }

    TTargetBrowseForm browser;
    TCopyMoveLinkForm form{browser};
    ItemPointer company;
    ItemPointer projects;
    ItemPointer sub;
};

TEST_P(CopyMoveLinkDialog, PreparingShowsTheNameTheTargetsPathAndTheCaption)
{
    EXPECT_EQ(form.Label1->text().toStdString(), "New Name:");
    EXPECT_EQ(form.Destination->text().toStdString(), "Destination");
    EXPECT_EQ(form.ButtonBrowse->text().toStdString(), "Browse");
    EXPECT_TRUE(form.ButtonOK->isDefault());
    EXPECT_FALSE(form.theTarget);

    form.prepare(sub, "Offer.doc", QStringLiteral("Restore"));
    EXPECT_EQ(form.windowTitle().toStdString(), "Restore");
    EXPECT_EQ(text(form.EditName), "Offer.doc");
    EXPECT_EQ(text(form.EditTarget), "\\" + bytes(company->NAME) + "\\Projects\\Sub");
    EXPECT_EQ(form.theTarget.get(), sub.get());

    form.prepare(nullptr, "Gone.doc", QStringLiteral("Restore"));
    EXPECT_EQ(text(form.EditTarget), "") << "no target";
    EXPECT_FALSE(form.theTarget);

    // Shown, the name has the focus; OK and Cancel end the dialog as they say.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.focusWidget(), form.EditName);
        form.ButtonOK->click();
    });
    EXPECT_EQ(frond::showModal(form), frond::mrOk);
    QTimer::singleShot(0, &form, [&] { form.ButtonCancel->click(); });
    EXPECT_EQ(frond::showModal(form), frond::mrCancel);
}

TEST_P(CopyMoveLinkDialog, BrowseTakesTheChosenNodeOnlyOnOk)
{
    form.prepare(sub, "Offer.doc", QStringLiteral("Move Item"));
    browse([&] {
        EXPECT_EQ(browser.selectedItem()->ID, sub->ID) << "opened at the target";
        browser.TreeView->setCurrentItem(nodeOf(projects->ID));
        browser.Button1->click();
    });
    EXPECT_EQ(form.theTarget->ID, projects->ID);
    EXPECT_EQ(text(form.EditTarget), "\\" + bytes(company->NAME) + "\\Projects");

    browse([&] {
        browser.TreeView->setCurrentItem(nodeOf(sub->ID));
        browser.Button2->click();
    });
    EXPECT_EQ(form.theTarget->ID, projects->ID) << "Cancel changes nothing";
    EXPECT_EQ(text(form.EditTarget), "\\" + bytes(company->NAME) + "\\Projects");

    browse([&] {
        browser.TreeView->setCurrentItem(browser.TreeView->topLevelItem(0));
        browser.Button1->click();
    });
    ASSERT_TRUE(form.theTarget);
    EXPECT_EQ(form.theTarget->ID, ItemKind::virtualRoot);
    EXPECT_EQ(text(form.EditTarget), "<root>");

    // Without a target the browser opens at the personal folder.
    form.prepare(nullptr, "x", QStringLiteral("Move Item"));
    browse([&] {
        EXPECT_EQ(browser.selectedItem()->ID, getPersonalRoot(ItemKind::personalFolder)->ID);
        browser.Button2->click();
    });
    EXPECT_FALSE(form.theTarget);
}

TEST_P(CopyMoveLinkDialog, ATypedDestinationChangesNothing)
{
    form.prepare(sub, "Offer.doc", QStringLiteral("Copy Item"));
    form.EditTarget->setText(QStringLiteral("\\Elsewhere"));
    EXPECT_EQ(form.theTarget.get(), sub.get());
}

INSTANTIATE_TEST_SUITE_P(Engines, CopyMoveLinkDialog, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
