// The target browse dialog offscreen, on both engines, over a small tree: the company
// volume with Projects holding a folder (Sub, with a file three levels down), a task
// list (kind 7, an open container), a file, a leaf, a container that is not offered as a target (Closed, with a
// folder inside) and a folder the user has no right on. The start's path, the children
// each listing lists and in which order, the lazy filling, what OK takes, the start at
// the personal root, the icons of the kinds' pictures, and a dialog wide enough for its
// names at every show.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <string>

#include "Source/Ledra/forms/dialog_services.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/modal_dialogs.h"
#include "frond/screen_fit.h"
#include "tests/Source/Ledra/forms/browse_tree.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;

// A container that is not offered as a target: listed only with showAll.
constexpr int closedContainerKind = 904;

// Runs the dialog modally and gives its result. The user function must end the dialog, or this
// does not return. It can be captured by reference because showModal blocks until the timer's call
// is over.
int showModally(QDialog& form, const std::function<void()>& user)
{
    QTimer::singleShot(0, &form, [&] { user(); });
    return frond::showModal(form);
}

std::string caption(const QTreeWidgetItem* node) { return node->text(0).toStdString(); }

// The captions of the node's children, joined by ",".
std::string childrenOf(const QTreeWidgetItem* node)
{
    // The separator goes before each caption but the first, so a node without children gives an
    // empty string.
    std::string list;
    for (int i = 0; i < node->childCount(); ++i)
        list += (i ? "," : "") + caption(node->child(i));
    return list;
}

// The captions from the top node down to the node, joined by "/".
std::string pathTo(const QTreeWidgetItem* node)
{
    // Climbs until parent() is null, which it is for a top-level node, and puts each caption in
    // front.
    std::string path = caption(node);
    for (node = node->parent(); node; node = node->parent())
        path = caption(node) + "/" + path;
    return path;
}

// The policy is checked, not the children: ShowIndicator draws the expand mark on a node that has
// none yet, which is how the user can open a node that is still unfilled.
bool marked(const QTreeWidgetItem* node) { return node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator; }

// Holds one form for each test and the items the tests look for. The form is built with the
// fixture, before SetUp makes the rows, so a tree over them appears only once a test calls
// setStartItem.
class TargetBrowse : public ItemRows {
protected:
    void SetUp() override
    {
        // When the base skips the test, its return does not end this function, so the check below
        // keeps the items from being made.
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        // The kind has to be known before an item of it is stored. It gets the container flag
        // alone, which makes it a container that a plain listing leaves out.
        standInKind(closedContainerKind, "Closed Container", ItemKindFlags::container);
        company = getCompanyVolume();
        projects = store(ItemKind::folder, "Projects", company->ID);
        // Made out of the child list's order.
        tasks = store(ItemKind::taskList, "Tasks", projects->ID);
        sub = store(ItemKind::folder, "Sub", projects->ID);
        store(testLeafKind, "Notes", projects->ID);
        store(ItemKind::file, "Memo", projects->ID);
        closed = store(closedContainerKind, "Closed", projects->ID);
        inner = store(ItemKind::folder, "Inner", closed->ID);
        const ItemPointer hidden = store(ItemKind::folder, "Hidden", projects->ID);
        dropAcl(hidden->ID);
        addAcl(hidden->ID, 2, ItemPermission::seeContents); // bob's only: alice sees nothing of it
        plan = store(ItemKind::file, "Plan", sub->ID);
        // Taken from the item, so the expected paths do not depend on how the company volume is
        // named.
        companyCaption = company->getDisplayName().getText();
    }

    // The node that carries the id, or null.
    QTreeWidgetItem* nodeOf(int32_t id) const { return nodeCarrying(form.TreeView, id); }
    // Makes the node current, which also selects it. A failed ASSERT leaves only this function;
    // the calling test goes on with the selection it had.
    void select(int32_t id) const
    {
        QTreeWidgetItem* node = nodeOf(id);
        ASSERT_NE(node, nullptr) << id;
        form.TreeView->setCurrentItem(node);
    }

    TTargetBrowseForm form;
    ItemPointer company, projects, tasks, sub, closed, inner, plan;
    std::string companyCaption;
};

TEST_P(TargetBrowse, TheStartsPathIsExpandedAndTheStartSelected)
{
    EXPECT_EQ(form.windowTitle().toStdString(), "Select Target");
    EXPECT_EQ(form.TreeView->indentation(), 19);
    EXPECT_EQ(form.Panel1->height(), 41);
    EXPECT_EQ(form.Button1->text().toStdString(), "OK");
    EXPECT_TRUE(form.Button1->isDefault());
    EXPECT_EQ(form.Button2->text().toStdString(), "Cancel");

    // Both starts lie below something a plain listing leaves out: Plan is a file, and Closed is
    // not offered. The path must still reach them.
    const struct {
        const char* name;
        ItemPointer start;
        const char* path; // below the company volume
        const char* projectsChildren;
        ItemPointer addedOnThePath; // not listed, so added without the expand mark
    } cases[] = {
        {"a file three levels down", plan, "Projects/Sub/Plan", "Sub,Tasks", plan},
        {"below a container not offered: shown on the path only", inner, "Projects/Closed/Inner", "Sub,Tasks,Closed",
         closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start is loaded by its ID, as an item found in the repository, not passed as the
        // object SetUp made. The -1 means no particular kind is wanted.
        form.setStartItem(loadItem(c.start->ID), false, -1);
        EXPECT_FALSE(form.showAll);
        EXPECT_EQ(form.wantedKind, -1);
        const QTreeWidgetItem* start = form.selectedNode();
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(TTargetBrowseForm::nodeId(start), c.start->ID);
        EXPECT_EQ(pathTo(start), "<root>/" + companyCaption + "/" + c.path);
        // Nodes from a listing carry the mark, nodes added only to complete the path do not. In
        // the second case Closed has Inner below it and still has no mark.
        EXPECT_FALSE(marked(nodeOf(c.addedOnThePath->ID)));
        // Begins at the parent: the nodes above the start must be open, the start itself need not
        // be.
        for (const QTreeWidgetItem* node = start->parent(); node; node = node->parent())
            EXPECT_TRUE(node->isExpanded()) << caption(node);
        // The single top node is the virtual root with ID -1. In the second round the count shows
        // that a new start replaces the tree instead of adding to it.
        EXPECT_EQ(TTargetBrowseForm::nodeId(form.TreeView->topLevelItem(0)), -1);
        EXPECT_EQ(form.TreeView->topLevelItemCount(), 1);
        // An added node comes after the listed ones, hence "Sub,Tasks,Closed" although Closed is
        // first by name.
        EXPECT_EQ(childrenOf(nodeOf(projects->ID)), c.projectsChildren);
    }
}

TEST_P(TargetBrowse, AListingTakesTheWantedKindAndTheOpenContainersInTheChildListsOrder)
{
    // The child list is in name order, the rows were made in another.
    const struct {
        // Hidden is missing from each expected list, even with all set, because the user has no
        // right on it. In the last case the wanted kind does not narrow what all shows.
        const char* name;
        bool all;
        int8_t kind;
        const char* children;
    } cases[] = {
        {"open containers only", false, -1, "Sub,Tasks"},
        {"and the wanted kind", false, ItemKind::file, "Memo,Sub,Tasks"},
        {"everything the user may see", true, -1, "Closed,Memo,Notes,Sub,Tasks"},
        {"everything, whatever kind is wanted", true, ItemKind::taskList, "Closed,Memo,Notes,Sub,Tasks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start's own children are there at once, without the user expanding it; their
        // children are not.
        form.setStartItem(projects, c.all, c.kind);
        EXPECT_EQ(form.showAll, c.all);
        EXPECT_EQ(form.wantedKind, c.kind);
        const QTreeWidgetItem* node = nodeOf(projects->ID);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(childrenOf(node), c.children);
        // This holds for Memo and Notes too: whether a node has something below it is not looked
        // up until it is expanded.
        for (int i = 0; i < node->childCount(); ++i)
            EXPECT_TRUE(marked(node->child(i))) << "a listed child shows its expand mark before it is filled";
    }
}

TEST_P(TargetBrowse, ANodeIsFilledWhenFirstExpandedAndLosesItsMarkWhenNothingIsListed)
{
    // Sub holds only the file Plan. Without all and with no wanted kind that is not listed, so
    // opening Sub finds nothing.
    const struct {
        const char* name;
        bool all;
        const char* children;
        bool opens;
    } cases[] = {
        {"nothing listed", false, "", false},
        {"something listed", true, "Plan", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.setStartItem(projects, c.all, -1);
        // Fetched after setStartItem, which builds the tree anew, so a node from the round before
        // is not used.
        QTreeWidgetItem* node = nodeOf(sub->ID);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->childCount(), 0) << "not filled before it is expanded";
        ASSERT_TRUE(marked(node));
        // The node is filled during this call, so the children can be checked directly after it.
        // With nothing to list it ends up closed and without its mark.
        node->setExpanded(true);
        EXPECT_EQ(childrenOf(node), c.children);
        EXPECT_EQ(node->isExpanded(), c.opens);
        EXPECT_EQ(marked(node), c.opens);
    }
}

TEST_P(TargetBrowse, AFilledNodeIsNotReadAgainUntilTheNextStart)
{
    form.setStartItem(projects, true, -1);
    nodeOf(sub->ID)->setExpanded(true);
    EXPECT_EQ(childrenOf(nodeOf(sub->ID)), "Plan");

    store(testLeafKind, "Extra", sub->ID);
    // With the cache emptied, reading Sub again would find Extra. That the node still shows only
    // Plan is thus due to the node being filled already, not to cached items.
    resetItemCache(nullptr); // as the main window does when it shows its view again
    nodeOf(sub->ID)->setExpanded(false);
    nodeOf(sub->ID)->setExpanded(true);
    EXPECT_EQ(childrenOf(nodeOf(sub->ID)), "Plan");

    // The new start drops the filled nodes, so expanding Sub reads its children again, now with
    // Extra in its place by name.
    form.setStartItem(projects, true, -1);
    nodeOf(sub->ID)->setExpanded(true);
    EXPECT_EQ(childrenOf(nodeOf(sub->ID)), "Extra,Plan");
}

TEST_P(TargetBrowse, OkTakesOnlyANodeOfTheWantedKind)
{
    form.setStartItem(projects, false, ItemKind::taskList);
    const int result = showModally(form, [&] {
        // Clearing the selection leaves the tree's current item as it is, so OK must go by the
        // selection.
        form.TreeView->clearSelection();
        form.Button1->click();
        EXPECT_TRUE(form.isVisible()) << "no selection";
        // Sub is in the tree because open containers are listed to lead to a target, but being
        // listed does not make it one.
        select(sub->ID);
        form.Button1->click();
        EXPECT_TRUE(form.isVisible()) << "a folder is not a task list";
        select(tasks->ID);
        form.Button1->click();
    });
    EXPECT_EQ(result, frond::mrOk);
    ASSERT_TRUE(form.selectedItem());
    EXPECT_EQ(form.selectedItem()->ID, tasks->ID);

    // Any kind: the top node too, which gives the virtual root.
    form.setStartItem(projects, false, -1);
    const int top = showModally(form, [&] {
        select(-1);
        form.Button1->click();
    });
    EXPECT_EQ(top, frond::mrOk);
    // The top node stands for no stored row below it; OK still gives an item for it, with ID -1
    // and the kind virtualRoot.
    const ItemPointer root = form.selectedItem();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->ID, -1);
    EXPECT_EQ(root->getKind(), ItemKind::virtualRoot);

    const struct {
        // Each way out is run after a fresh start. Closing a QDialog rejects it, so the close box
        // must give the same result as the button.
        const char* name;
        std::function<void()> end;
    } cancels[] = {
        {"Cancel", [&] { form.Button2->click(); }},
        {"the close box", [&] { form.close(); }},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        form.setStartItem(projects, false, -1);
        EXPECT_EQ(showModally(form, c.end), frond::mrCancel);
    }
}

TEST_P(TargetBrowse, WithoutAStartTheTreeOpensAtThePersonalRootMadeWhenMissing)
{
    const char* personalRoots = "select count(*) from item_tree where item_type = 5";
    EXPECT_EQ(firstValue(personalRoots), "0");
    // A null start makes the personal root when there is none: the count of such rows goes from 0
    // to 1.
    form.setStartItem(nullptr, false, -1);
    EXPECT_EQ(firstValue(personalRoots), "1");
    const QTreeWidgetItem* start = form.selectedNode();
    ASSERT_NE(start, nullptr);
    // Asked only after the count was checked, since the point is that setStartItem made the row
    // and not this call. The equal IDs show that it is the same one.
    const ItemPointer personal = getPersonalRoot(ItemKind::personalFolder);
    EXPECT_EQ(TTargetBrowseForm::nodeId(start), personal->ID);
    // The personal folder hangs directly below the top node, not below the company volume.
    EXPECT_EQ(pathTo(start), "<root>/Personal Folder of alice");
}

TEST_P(TargetBrowse, KindsSharingAPictureShareOneIcon)
{
    // Static, so that the lambda below can return its address without capturing anything, and so
    // that the picture outlives the installer that hands it out.
    static const QImage folderPicture = [] {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::yellow);
        return image;
    }();
    static const QImage filePicture = [] {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::white);
        return image;
    }();
    // Only two icons have a picture for as long as this object lives; the null pointer for the
    // others leads to the index -1 checked below.
    const ItemIconPicturesInstaller pictures([](ItemIcon icon) -> const QImage* {
        if (icon == ItemIcon::folder)
            return &folderPicture;
        return icon == ItemIcon::file ? &filePicture : nullptr;
    });
    const ItemPointer file = createItemOfType(ItemKind::file, 0);
    const ItemPointer reference = createItemOfType(ItemKind::fileReference, 0);
    const ItemPointer folder = createItemOfType(ItemKind::folder, 0);
    const ItemPointer leaf = createItemOfType(testLeafKind, 0);
    const int fileIcon = TTargetBrowseForm::getImageIndex(*file);
    EXPECT_GE(fileIcon, 0);
    // The index goes with the picture, not with the kind: two kinds that draw the same picture get
    // the same number.
    EXPECT_EQ(TTargetBrowseForm::getImageIndex(*reference), fileIcon) << "both kinds draw the file's picture";
    const int folderIcon = TTargetBrowseForm::getImageIndex(*folder);
    EXPECT_GE(folderIcon, 0);
    EXPECT_NE(folderIcon, fileIcon);
    EXPECT_EQ(TTargetBrowseForm::getImageIndex(*leaf), -1) << "no picture, no icon";
    EXPECT_EQ(TTargetBrowseForm::getImageIndex(*createItemOfType(ItemKind::companyFolder, 0)), -1);
    // -1 is accepted and gives a null icon, so the result of getImageIndex can be passed on
    // unchecked.
    EXPECT_TRUE(TTargetBrowseForm::imageAt(-1).isNull());

    form.setStartItem(plan, false, -1);
    // Equal cache keys mean the node uses the very icon from the shared list, not a copy that
    // merely looks the same.
    EXPECT_EQ(form.selectedNode()->icon(0).cacheKey(), TTargetBrowseForm::imageAt(fileIcon).cacheKey());
    EXPECT_EQ(nodeOf(sub->ID)->icon(0).cacheKey(), TTargetBrowseForm::imageAt(folderIcon).cacheKey());
    EXPECT_TRUE(nodeOf(company->ID)->icon(0).isNull());
}

TEST_P(TargetBrowse, TheDialogShowsItsNamesWholeAtEveryShowAndWhenTheUserOpensANode)
{
    const frond::ScreenFitting fitting; // as the program's application fits its windows
    // Seventy wide letters, so that the dialog has to grow when this name comes into view.
    const std::string longName(70, 'N');
    const ItemPointer longer = store(ItemKind::folder, longName.c_str(), projects->ID);
    // The long folder is in Projects during all three shows, but in the first one Projects stays
    // closed, so the name is not in view. One form goes through them in turn, so a width fitted at
    // an earlier show is not enough.
    const struct {
        const char* name;
        ItemPointer start;
        ItemPointer expanded; // by the user once the dialog shows
    } shows[] = {
        {"short names: the start not open", projects, nullptr},
        {"a long name the user opens", projects, projects},
        {"a long name at the start", longer, nullptr},
    };
    for (const auto& show : shows) {
        SCOPED_TRACE(show.name);
        form.setStartItem(loadItem(show.start->ID), false, -1);
        form.show();
        // Lets the pending layout and resize events run before the widths are measured; the same
        // is needed after the node is expanded.
        QCoreApplication::processEvents();
        if (show.expanded) {
            nodeOf(show.expanded->ID)->setExpanded(true);
            QCoreApplication::processEvents();
        }
        // The widest name at its indentation, in the column that fills the tree.
        const int names = static_cast<QAbstractItemView*>(form.TreeView)->sizeHintForColumn(0);
        // The viewport is the part without frame and scroll bar. Both it and the column must hold
        // the widest name, or the name would be cut off or need scrolling.
        EXPECT_GE(form.TreeView->viewport()->width(), names);
        EXPECT_GE(form.TreeView->columnWidth(0), names);
        // Hidden so that the next round is a real showing with its own fitting.
        form.hide();
    }
}

// Runs each TEST_P above once for SQLite and once for PostgreSQL, with the engine's name in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, TargetBrowse, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
