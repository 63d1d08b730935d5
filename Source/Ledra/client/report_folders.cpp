/*
 * Makes sure of the root XSLT folder by asking for it.
 */
#include "Source/Ledra/client/report_folders.h"

#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"

void createReportFolders() { getVolumeRoot(ItemKind::xsltFolder); }
