/*
 * Opens an item's web address in the default application and brings up the embedded server first
 * when it is stopped.
 */
#include "Source/Ledra/client/web/browser_action.h"

#include "Source/Ledra/client/web/web_server_form.h"
#include "Source/Ledra/web/ledra_server.h"
#include "frond/open_file.h"

namespace {
ACTION_BROWSER browser;
} // namespace

ACTION_BROWSER& browserAction() { return browser; }

uint8_t ACTION_BROWSER::perform(ItemPointer item)
{
    if (!item)
        return ActionResult::nothing;
    if (!webServer().isRunning()) {
        TWebServerForm& form = webServerForm();
        form.show();
        if (!form.ButtonStartClick())
            return ActionResult::nothing;
    }
    // Reached only with a running server, so the address is asked for after the start.
    openWithDefaultApplication(webServer().addressOf(*item).c_str());
    return ActionResult::nothing;
}
