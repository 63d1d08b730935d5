// The web and menu folders as kinds, on both engines: where each may lie, and a web
// folder made through its dialog with its local path and mapping row.

#include <gtest/gtest.h>

#include <string>

#include "Source/Ledra/web/web_site_folder.h"
#include "tests/support/item_rows.h"
#include "tests/support/typed_create_dialog.h"

namespace {

using namespace qor_test;

// Adds nothing to its base; the type of its own gives these tests their suite name. One test asks
// the kinds themselves which parents they accept, the other creates a web folder through the
// dialog and follows its values into the rows.
class WebKinds : public ItemRows {};

TEST_P(WebKinds, ParentsAcceptedAndRefused)
{
    const TypedCreateDialog dialogs;
    const ItemPointer folder = store(ItemKind::folder, "Public");
    const ItemPointer web = store(ItemKind::webFolder, "Site", folder->ID);
    const ItemPointer inside = store(ItemKind::folder, "Inside", web->ID);
    const ItemPointer menu = store(ItemKind::menuFolder, "Menu", web->ID);
    // Made in memory and not stored, as acceptsParent only needs an object of the kind.
    const ItemPointer root = createItemOfType(ItemKind::virtualRoot, 0);
    const FACTORY_BASE* webKind = findFactory(ItemKind::webFolder);
    const FACTORY_BASE* menuKind = findFactory(ItemKind::menuFolder);
    // Both pointers are dereferenced for every case below.
    ASSERT_TRUE(webKind && menuKind);
    struct Case {
        const char* parent;
        const THE_ITEM* item;
        bool web;
        bool menu;
    };
    // A web folder is accepted in a plain folder, but not once that folder itself lies in a web
    // folder. A menu folder has to lie directly in a web folder or in another menu folder, so the
    // plain folder inside the site is refused.
    for (const Case& c : {Case{"virtual root", root.get(), false, false}, Case{"folder", folder.get(), true, false},
                          Case{"web folder", web.get(), false, true}, Case{"folder in web folder", inside.get(), false, false},
                          Case{"menu folder", menu.get(), false, true}}) {
        SCOPED_TRACE(c.parent);
        EXPECT_EQ(webKind->acceptsParent(c.item), c.web);
        EXPECT_EQ(menuKind->acceptsParent(c.item), c.menu);
    }
    // Read anew, so the class is chosen from the stored kind.
    EXPECT_TRUE(dynamic_cast<THE_WEB_SITE_FOLDER*>(reloadItem(web->ID).get()));
    EXPECT_TRUE(dynamic_cast<THE_MENU_FOLDER*>(reloadItem(menu->ID).get()));
    // Inside a web folder the user makes what the folders take.
    EXPECT_TRUE(reloadItem(web->ID)->canCreate(ItemKind::folder));
}

TEST_P(WebKinds, TheDialogMakesAMappedWebFolder)
{
    TempFolder work;
    const ItemPointer folder = store(ItemKind::folder, "Public");
    // Supplies the name and the description as if typed, for every dialog opened while it lives.
    TypedCreateDialog dialog("Site", "the public site");
    dialog.localPath = (work / "site").c_str();
    const ItemPointer made = findFactory(ItemKind::webFolder)->createWithDialog(folder.get());
    ASSERT_TRUE(made);
    // Has to stay alive as long as web is used, which is a bare pointer into it.
    const ItemPointer read = reloadItem(made->ID);
    auto* web = dynamic_cast<THE_WEB_SITE_FOLDER*>(read.get());
    ASSERT_TRUE(web);
    EXPECT_EQ(bytes(web->NAME), "Site");
    EXPECT_EQ(bytes(web->description), "the public site");
    EXPECT_EQ(web->PARENTID, folder->ID);
    // Typed without a closing slash and stored with one, in the item as in its mapping row.
    EXPECT_EQ(bytes(web->localPath), work / "site/");
    EXPECT_EQ(firstValue(("select local_path from i_local_folder where folder_id = " + std::to_string(web->ID)).c_str()),
              work / "site/");
    // Refused below another web folder, before anything is stored.
    dialog.name = "Inner";
    EXPECT_NE(outcome([&] { findFactory(ItemKind::webFolder)->createWithDialog(web); }), "");
    // No other item has this name, so the count shows that nothing was inserted.
    EXPECT_EQ(firstValue("select count(*) from item_tree where name = 'Inner'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, WebKinds, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
