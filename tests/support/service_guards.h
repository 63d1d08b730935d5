#pragma once
// What the tests put in place of the program's services for their run, each put back
// when it goes (the installers of repository_services.h serve the rest): the storage
// root as the configuration sets it, and the main window as the items see it,
// recording what it was asked to show.

#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/folder_settings.h"

namespace qor_test {

// setStorageRoot of the configured folder for the guard's lifetime; the root before
// it comes back at the end.
class ScopedStorageRoot {
public:
    explicit ScopedStorageRoot(const qor::STRING& configured) { setStorageRoot(configured); }

private:
    const StorageRootInstaller previous{services::storageRoot().get()};
};

// The items' main window: each item shown as "<id> <select id>", with " history" when
// it goes on the Back history.
class RecordingItemWindow : public ItemWindow {
public:
    void showItem(THE_ITEM* item, int32_t selectId, bool recordHistory) override
    {
        shown.push_back(std::to_string(item->ID) + " " + std::to_string(selectId) + (recordHistory ? " history" : ""));
    }
    std::vector<std::string> shown;

private:
    const ItemWindowInstaller installed{this};
};

} // namespace qor_test
