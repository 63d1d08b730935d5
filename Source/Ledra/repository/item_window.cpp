#include "Source/Ledra/repository/item_window.h"

#include <atomic>

namespace {

std::atomic<ItemWindow*> installed{nullptr};

} // namespace

ItemWindow* installItemWindow(ItemWindow* window) { return installed.exchange(window); }

ItemWindow* itemWindow() { return installed.load(); }
