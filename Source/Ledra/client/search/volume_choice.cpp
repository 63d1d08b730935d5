/*
 * Maps the checked button to its volume's root item.
 */
#include "Source/Ledra/client/search/volume_choice.h"

#include <QRadioButton>

#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"

ItemPointer chosenVolumeRoot(const QRadioButton& company, const QRadioButton& personal, const QRadioButton& archive)
{
    if (company.isChecked())
        return getCompanyVolume();
    if (archive.isChecked())
        return getArchiveVolume();
    // Asked for only when checked, because this call can create the folder; no checked button
    // gives null.
    if (personal.isChecked())
        return getPersonalRoot(ItemKind::personalFolder);
    return nullptr;
}
