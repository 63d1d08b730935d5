/*
 * Carries out three commands on a file item: saving its current version elsewhere, separating it
 * from its links and exporting it as a web page. Each perform checks the type again through
 * asFile, and only a confirmed branch asks for a reload.
 */
#include "Source/Ledra/client/files/file_actions.h"

#include <QString>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/web_file_page.h"
#include "frond/dialogs.h"
#include "qor/vcl/qt_text.h"

namespace {

// In the order the unit registers them.
ACTION_DOWNLOAD download;
// Objects of one unit are constructed in the order of their definitions, so moving these lines
// changes the registration order.
ACTION_BRANCH_FILE branchFile;
ACTION_GENERATE generate;

constexpr const char* branchQuestion = "This will disconnect the file from its links.\nThis cannot be undone. Continue?";
constexpr const char* branchCaption = "Branch";

THE_FILE* asFile(THE_ITEM* item) { return dynamic_cast<THE_FILE*>(item); }

} // namespace

ACTION_DOWNLOAD& downloadAction() { return download; }
ACTION_BRANCH_FILE& branchFileAction() { return branchFile; }
ACTION_GENERATE& generateAction() { return generate; }

bool ACTION_DOWNLOAD::acceptItem(THE_ITEM& item) { return asFile(&item) != nullptr; }

uint8_t ACTION_DOWNLOAD::perform(ItemPointer item)
{
    THE_FILE* file = asFile(item.get());
    if (!file)
        return ActionResult::nothing;
    QString chosen;
    if (frond::selectSaveFile(nullptr, QString(), qor::vcl::toQString(file->getDisplayName()), chosen))
        file->writeVersionToFile(0, false, qor::vcl::fromQString(chosen));
    return ActionResult::nothing;
}

bool ACTION_BRANCH_FILE::acceptItem(THE_ITEM& item)
{
    // With a count of 1 there is no other link to separate from; branching starts at 2.
    return asFile(&item) && item.NUM_LINKS > 1 && (item.permissions & ItemPermission::modify) != 0 &&
           ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_BRANCH_FILE::perform(ItemPointer item)
{
    THE_FILE* file = asFile(item.get());
    // The type test comes first, so the question is never put for an item that cannot be branched.
    if (!file ||
        !frond::askYesNo(QString::fromLatin1(branchQuestion), QString::fromLatin1(branchCaption), frond::BoxIcon::question))
        return ActionResult::nothing;
    file->branch();
    return ActionResult::reload;
}

bool ACTION_GENERATE::acceptItem(THE_ITEM& item)
{
    // The search for a web folder runs only for files, and the default test only once one is
    // found.
    return asFile(&item) && findWebFolderAbove(item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_GENERATE::perform(ItemPointer item)
{
    if (THE_FILE* file = asFile(item.get())) {
        qor::STRING mimeType;
        generateWebFilePage(*file, false, mimeType);
    }
    return ActionResult::nothing;
}
