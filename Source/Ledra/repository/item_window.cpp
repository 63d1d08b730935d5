#include "Source/Ledra/repository/item_window.h"

#include <atomic>

namespace {

std::atomic<ItemWindow*> installed{nullptr};
std::atomic<BrowserFrameProvider> frameProvider{nullptr};

} // namespace

ItemWindow* installItemWindow(ItemWindow* window) { return installed.exchange(window); }

ItemWindow* itemWindow() { return installed.load(); }

BrowserFrameProvider installBrowserFrameProvider(BrowserFrameProvider provider)
{
    return frameProvider.exchange(provider);
}

TBrowserFrame* sharedBrowserFrame()
{
    const BrowserFrameProvider provider = frameProvider.load();
    return provider ? provider() : nullptr;
}
