/*
 * Keeps the installed window in a slot of the repository services, not here.
 */
#include "Source/Ledra/repository/items/item_window.h"

#include "Source/Ledra/repository/repository_services.h"

ItemWindow* installItemWindow(ItemWindow* window) { return services::itemWindow().install(window); }

ItemWindow* itemWindow() { return services::itemWindow().get(); }
