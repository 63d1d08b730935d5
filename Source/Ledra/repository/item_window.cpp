/*
 * Gives access to the main window, kept by the repository services, and to the shared browser
 * frame, fetched through a provider held here.
 */
#include "Source/Ledra/repository/item_window.h"

#include <atomic>

#include "Source/Ledra/repository/repository_services.h"

namespace {

std::atomic<BrowserFrameProvider> frameProvider{nullptr};

} // namespace

ItemWindow* installItemWindow(ItemWindow* window) { return services::itemWindow().install(window); }

ItemWindow* itemWindow() { return services::itemWindow().get(); }

BrowserFrameProvider installBrowserFrameProvider(BrowserFrameProvider provider)
{
    return frameProvider.exchange(provider);
}

TBrowserFrame* sharedBrowserFrame()
{
    // Loaded once, so the pointer tested is the pointer called even when another thread exchanges
    // it.
    const BrowserFrameProvider provider = frameProvider.load();
    return provider ? provider() : nullptr;
}
